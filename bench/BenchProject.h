#pragma once
// A large project for the benchmarks: N blocks and 2N wires, saved once; or any project a
// builder makes by block name, as the canvas does.

#include "catalogue/IOPluginFormat.h"
#include "catalogue/InternalPluginFormat.h"
#include "document/GraphHolderDocument.h"
#include "engine/graph/MacroPins.h"
#include "engine/properties/NodeProperties.h"

#include <functional>
#include <memory>

namespace deduvave::bench
{

/** A document on the block formats with settings in a temporary folder. */
struct BenchProject
{
    explicit BenchProject (int numBlocks) : BenchProject ([numBlocks] (BenchProject& p) { p.build (numBlocks); })
    {
    }

    /** The builder adds the blocks and wires; the device names are those the MIDI ports offer. */
    explicit BenchProject (const std::function<void (BenchProject&)>& builder,
                           const juce::StringArray& midiInputNames = {}, const juce::StringArray& midiOutputNames = {})
    {
        folder.createDirectory();
        juce::PropertiesFile::Options options;
        options.applicationName = "BenchProject";
        options.filenameSuffix = "settings";
        options.folderName = folder.getFullPathName();
        settings.setStorageParameters (options);
        formats.addFormat (new InternalPluginFormat (&settings));
        auto* devices = new IOPluginFormat (&settings);
        devices->setDevicePlugins (midiInputNames, midiOutputNames);
        formats.addFormat (devices);
        doc = std::make_unique<GraphHolderDocument> (formats, nullptr, settings);
        builder (*this);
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
    NodeID addMerger (juce::Point<int> position)
    {
        if (merger.name.isEmpty())
            merger = describe ("MIDI Merger 4x1");

        return add (merger, position);
    }

    /** Adds a block of the type (or the device node) the formats list under that name and, when
        given, that category; its id, 0 when there is no such type or it could not be made. */
    NodeID addBlock (const juce::String& name, juce::Point<int> position, const juce::String& category = {})
    {
        return add (describe (name, category), position);
    }

    juce::PluginDescription describe (const juce::String& name, const juce::String& category = {})
    {
        for (int f = 0; f < formats.getNumFormats(); ++f)
        {
            juce::Array<juce::PluginDescription> types;
            dynamic_cast<InternalPluginFormat*> (formats.getFormat (f))->getAllTypes (types);
            for (auto& d : types)
                if (d.name == name && (category.isEmpty() || d.category == category))
                    return d;
        }
        return {};
    }

    NodeID add (const juce::PluginDescription& description, juce::Point<int> position)
    {
        juce::String error;
        NodeID id;
        if (description.name.isNotEmpty())
            doc->addFilterCallback (formats.createPluginInstance (description, 48000.0, 256, error), error, position, id);
        return id;
    }

    /** Adds the audio chain "Audio Input" -> "Gain" at the level -> "Audio Output" below the
        blocks, on a graph prepared for two channels at the rate and block size. */
    void addGainChain (double level, double sampleRate, int blockSize)
    {
        auto& graph = doc->getGraph();
        const auto in = addBlock ("Audio Input", { 0, 2200 });
        const auto gain = addBlock ("Gain", { 100, 2200 });
        const auto out = addBlock ("Audio Output", { 200, 2200 });
        if (auto* node = graph.getNodeForId (gain))
            node->setProperty ("Level", level, true);
        graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        graph.rebuildNow();
        graph.addConnection ({ { in, 0 }, { gain, 0 } });
        graph.addConnection ({ { gain, 0 }, { out, 0 } });
    }

    /** N "Constant" blocks on a grid of 100 a row. */
    void addConstants (int numBlocks)
    {
        const auto constant = describe ("Constant");
        for (int i = 0; i < numBlocks; ++i)
            add (constant, { (i % 100) * 90, (i / 100) * 60 });
    }

    /** N "MIDI Merger 4x1" blocks, each feeding two inputs of every later one: N (N - 1) wires. */
    void addDenseMergers (int numBlocks)
    {
        juce::Array<NodeID> ids;
        for (int i = 0; i < numBlocks; ++i)
            ids.add (addMerger ({ (i % 20) * 120, (i / 20) * 80 }));

        for (int i = 0; i < numBlocks; ++i)
            for (int j = i + 1; j < numBlocks; ++j)
                for (int input = 0; input < 2; ++input)
                    doc->getGraph().addConnection (GraphConnection ({ ids[i], (int) midiSignal }, { ids[j], (int) midiSignal + input }));
    }

    /** A macro of N value input ports, each fed through the Macro block's pin by one Constant
        outside: N wires the canvas draws to one block of N pins. */
    void addMacroOfPorts (int numPorts)
    {
        auto& graph = doc->getGraph();
        const auto macro = add (describe ("Macro"), { 400, 100 });
        const auto source = add (describe ("Constant"), { 100, 100 });
        const auto port = describe ("Macro Input (Value)");

        for (int i = 0; i < numPorts; ++i)
            graph.getNodeForId (add (port, { (i % 100) * 90, (i / 100) * 60 }))
                ->setProperty (NodeProperties::parentMacro, juce::String (macro.uid), false);

        for (const auto& pin : MacroPins::update (graph, macro))
            graph.addConnection (GraphConnection ({ source, (int) valueSignal }, pin.end));
    }

    // Mergers with four MIDI inputs: block i feeds blocks i + 1 and i + 2 (and, for the
    // first three, i + 3), so N blocks carry 2N wires.
    void build (int numBlocks)
    {
        juce::Array<NodeID> ids;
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

/** Delivers every message posted so far, and those they post before it: what an edit or an
    open leaves for the message loop is part of it, as the user waits for it too. */
inline void deliverPosted()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    while (! *delivered)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}

} // namespace deduvave::bench
