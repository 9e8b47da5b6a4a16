#pragma once
// A large project for the benchmarks: N blocks and 2N wires, saved once.

#include "catalogue/IOPluginFormat.h"
#include "catalogue/InternalPluginFormat.h"
#include "document/GraphHolderDocument.h"

namespace deduvave::bench
{

/** A document on the block formats with settings in a temporary folder. */
struct BenchProject
{
    explicit BenchProject (int numBlocks)
    {
        folder.createDirectory();
        juce::PropertiesFile::Options options;
        options.applicationName = "BenchProject";
        options.filenameSuffix = "settings";
        options.folderName = folder.getFullPathName();
        settings.setStorageParameters (options);
        formats.addFormat (new InternalPluginFormat (&settings));
        formats.addFormat (new IOPluginFormat (&settings));
        doc = std::make_unique<GraphHolderDocument> (formats, nullptr, settings);
        build (numBlocks);
        file = folder.getChildFile ("big.ndg");
        doc->saveDocument (file);
    }

    ~BenchProject()
    {
        doc.reset();
        settings.closeFiles();
        folder.deleteRecursively();
    }

    /** Adds a "MIDI Merger 4x1" as the canvas does; its id, 0 when it could not be made. */
    GraphNodeID addMerger (juce::Point<int> position)
    {
        if (merger.name.isEmpty())
        {
            juce::Array<juce::PluginDescription> types;
            dynamic_cast<InternalPluginFormat*> (formats.getFormat (0))->getAllTypes (types);
            for (auto& d : types)
                if (d.name == "MIDI Merger 4x1")
                    merger = d;
        }

        juce::String error;
        GraphNodeID id;
        doc->addFilterCallback (formats.createPluginInstance (merger, 48000.0, 256, error), error, position, id);
        return id;
    }

    // Mergers with four MIDI inputs: block i feeds blocks i + 1 and i + 2 (and, for the
    // first three, i + 3), so N blocks carry 2N wires.
    void build (int numBlocks)
    {
        juce::Array<GraphNodeID> ids;
        for (int i = 0; i < numBlocks; ++i)
            ids.add (addMerger ({ (i % 20) * 120, (i / 20) * 80 }));

        auto& graph = doc->getGraph();
        const auto wire = [&] (int from, int to, int input)
        {
            if (to < numBlocks)
                graph.addConnection (GraphConnection ({ ids[from], 4096 }, { ids[to], 4096 + input }));
        };

        for (int i = 0; i < numBlocks; ++i)
        {
            wire (i, i + 1, 0);
            wire (i, i + 2, 1);
            if (i < 3)
                wire (i, i + 3, 2);
        }
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("deduvave-bench", "", false);
    juce::ApplicationProperties settings;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<GraphHolderDocument> doc;
    juce::File file;
    juce::PluginDescription merger;
};

} // namespace deduvave::bench
