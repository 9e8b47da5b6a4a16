/*
 * Provides the test bed for plug-in windows: a document fixture whose window host is a real
 * PluginWindows in place of the fixture's own f.windows. install puts that host on a document and
 * uninstall takes it off, so a test can move the rig to another document or install again after
 * setting commands. The add methods return nodes owned by the graph, and the zam lookups yield
 * nothing when the plug-in is absent, so tests can skip that part.
 */
#pragma once

#include "app/lv2/Lv2PluginFormat.h"
#include "document/DocumentFixture.h"
#include "ui/windows/EditorTestProcessor.h"
#include "document/GraphTestHelpers.h"
#include "ui/windows/PluginWindows.h"
#include "support/Display.h"

namespace deduvave::test
{

/** A document whose editors open in real windows (PluginWindows), with ways to add the kinds
    of node a project holds: blocks, hosted plug-ins (the fake format, and a zam-plugins VST3
    when installed) and test processors. */
struct PluginWindowRig
{
    PluginWindowRig()
    {
        install (*f.doc);
    }

    ~PluginWindowRig()
    {
        uninstall();
    }

    void install (GraphHolderDocument& doc)
    {
        // Takes the previous host off first, so the rig has one PluginWindows at a time.
        uninstall();
        installedOn = &doc;
        windows = std::make_unique<PluginWindows> (doc, f.settings, commands);
        doc.setPluginWindowHost (windows.get());
    }

    void uninstall()
    {
        if (windows == nullptr)
            return;

        // The order matters: the windows close while their host still exists, then the document
        // gets the fixture's host back, and the PluginWindows is deleted last, so the document is
        // not left pointing at it. installedOn is used here, so that document must still be alive.
        windows->closeAnyOpenPluginWindows (false);
        installedOn->setPluginWindowHost (&f.windows);
        windows.reset();
    }

    GraphNode& add (const juce::PluginDescription& description, juce::Point<int> position = { 10, 10 })
    {
        juce::String error;
        auto instance = f.formats.createPluginInstance (description, 48000.0, 256, error);
        EXPECT_NE (instance, nullptr) << description.name << ": " << error;
        NodeID id;
        EXPECT_TRUE (f.doc->addFilterCallback (std::move (instance), error, position, id));
        return *f.doc->getGraph().getNodeForId (id);
    }

    GraphNode& addBlock (const juce::String& type)            { return add (blockTypeNamed (f.formats, type)); }
    GraphNode& addFake (const juce::String& name)             { return add (f.fake->describe (name)); }

    template <typename Processor>
    std::pair<GraphNode*, Processor*> addProcessor (std::unique_ptr<Processor> processor)
    {
        // Taken before the move, which leaves processor empty. The graph's node owns the object
        // from then on.
        auto* raw = processor.get();
        auto node = f.doc->getGraph().addNode (std::move (processor));
        return { node.get(), raw };
    }

    /** A zam-plugins VST3 (installed by the Debian package), or none. */
    std::optional<juce::PluginDescription> zamPlugin (const juce::String& name)
    {
        if (vst3 == nullptr)
        {
            // Made on the first request and then reused. The format manager owns the format; vst3
            // is just a way back to it.
            vst3 = new juce::VST3PluginFormat();
            f.formats.addFormat (vst3);
        }

        const auto bundle = juce::File ("/usr/lib/vst3").getChildFile (name + ".vst3");
        juce::OwnedArray<juce::PluginDescription> found;

        if (bundle.exists())
            vst3->findAllTypesForFile (found, bundle.getFullPathName());

        // The description is copied out, because found deletes its own entries on return.
        return found.isEmpty() ? std::nullopt : std::optional<juce::PluginDescription> (*found[0]);
    }

    /** The same plug-in as an LV2, or none. */
    std::optional<juce::PluginDescription> zamLv2Plugin (const juce::String& name)
    {
        if (lv2 == nullptr)
        {
            lv2 = new Lv2PluginFormat();
            f.formats.addFormat (lv2);
        }

        juce::OwnedArray<juce::PluginDescription> found;

        // A URI matches by its last part after a colon or slash, so the name must be complete:
        // "Comp" does not match "urn:zamaudio:ZamComp".
        for (auto& uri : lv2->searchPathsForPlugins (lv2->getDefaultLocationsToSearch(), false, false))
            if (uri.endsWith (":" + name) || uri.endsWith ("/" + name))   // "urn:zamaudio:ZamComp"
                lv2->findAllTypesForFile (found, uri);

        return found.isEmpty() ? std::nullopt : std::optional<juce::PluginDescription> (*found[0]);
    }

    // Declared first, so it is destroyed last, after the members that point into it.
    DocumentFixture f;
    // Handed over when install makes the PluginWindows, so a test that sets it must install again.
    juce::ApplicationCommandManager* commands = nullptr;
    std::unique_ptr<PluginWindows> windows;
    GraphHolderDocument* installedOn = nullptr;
    juce::VST3PluginFormat* vst3 = nullptr;
    Lv2PluginFormat* lv2 = nullptr;
};

} // namespace deduvave::test
