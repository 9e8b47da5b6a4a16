#pragma once

#include "document/GraphHolderDocument.h"
#include "document/FakeHostedFormat.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

/** A recording stand-in for the plug-in windows: it opens a plain component per
    request and remembers every call the document makes. */
class RecordingWindowHost : public PluginWindowHost
{
public:
    struct Call { juce::String what; juce::uint32 node; int type; };

    juce::Component* getOrCreateWindowFor (GraphNode& node, PluginGUIType type) override
    {
        calls.push_back ({ "open", node.nodeID.uid, (int) type });
        auto* window = windows.add (new juce::Component());
        window->setSize (300, 200);
        return window;
    }

    void removePluginEditor (NodeID id) override              { calls.push_back ({ "remove", id.uid, -1 }); }
    bool closeAnyOpenPluginWindows (bool) override                 { calls.push_back ({ "closeAll", 0, -1 }); return false; }
    void closeNormalOrGenericWindowOf (NodeID id) override    { calls.push_back ({ "closeNormalOrGeneric", id.uid, -1 }); }
    void showAlert (const juce::String& title, const juce::String& message) override  { alerts.add (title + ": " + message); }
    void askToTrustScripts (const juce::String& fileName, std::function<void (bool)>) override { trustAsked.add (fileName); }

    int count (const juce::String& what) const
    {
        return (int) std::count_if (calls.begin(), calls.end(), [&] (const Call& c) { return c.what == what; });
    }

    std::vector<Call> calls;
    juce::OwnedArray<juce::Component> windows;
    juce::StringArray alerts, trustAsked;   // what reached the host, not the document's hooks
};

/** A document on a format manager with the block formats and a fake hosted format,
    settings in a temporary folder, and a window host that records its calls. */
struct DocumentFixture
{
    DocumentFixture();
    ~DocumentFixture();

    /** A fresh document on the same formats and settings. */
    std::unique_ptr<GraphHolderDocument> makeDocument();

    juce::File writeFile (const juce::String& name, const juce::String& text) const;

    /** Prepares the document's graph as a device start would, so that it renders. */
    AudioProcessorGraph& prepareGraph (int numInputs, int numOutputs, double sampleRate, int blockSize);
    /** Opens the file as the window does (loadFrom, then load()): the first failure, if any. */
    juce::Result open (GraphHolderDocument& doc, const juce::File& file);

    /** The text a project's "STATE" holds for a block state written by hand as XML. */
    static juce::String stateText (const juce::String& xml);

    /** A built-in block's "FILTER" element, with its state written by hand as XML (none when
        empty). */
    static juce::String blockFilter (int uid, const juce::String& uuid, const juce::String& type,
                                     const juce::String& category, const juce::String& stateXml = {});

    /** The graph's blocks by name, in node order: "[A], [B]". */
    static juce::String nodeNames (const AudioProcessorGraph& graph);

    /** The graph as the project file holds it, without what a description says about the
        time it was made. */
    static juce::String graphText (GraphHolderDocument& doc);

    /** A hosted "FILTER" element of the fake format. */
    juce::String fakeFilter (const juce::String& name, int uid, const juce::String& uuid,
                             const juce::String& extraAttributes = {}, const juce::String& state = {}) const;

    juce::File folder;
    juce::ApplicationProperties settings;
    juce::AudioPluginFormatManager formats;
    FakeHostedFormat* fake = nullptr;
    RecordingWindowHost windows;
    juce::StringArray alerts;
    /** Files whose held scripts the document asked about (never trusted here). */
    juce::StringArray trustAsked;
    std::unique_ptr<GraphHolderDocument> doc;
};

} // namespace deduvave::test
