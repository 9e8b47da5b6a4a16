// A hosted plug-in the known list blacklists is never made, whatever brings it in: an open, an
// undo step, a preset, a paste or the block menu. The rest of the project opens and plays, and
// the refusal says why in the scan's words.
#include "document/DocumentFixture.h"
#include "engine/threads/ThreadChecks.h"

#include <cmath>

using namespace deduvave;
using namespace deduvave::test;

namespace blacklisted_plugins_test
{

namespace
{
// The reason the fixture's callback gives for Crashy. refusal() builds on the same text, so the
// tests can compare whole messages.
const char* const crashReason = "crashed (SIGSEGV) while processing audio and MIDI";

// The uid of each FILTER element is the number wire() refers to: 1 for this input, 4 for the
// output, with Gain as 2 and Crashy as 3 between them.
const juce::String audioInput =
    "<FILTER xAsInt=\"0\" yAsInt=\"0\" bypassed=\"0\" uid=\"1\" parentMacro=\"0\" compactView=\"0\" uuid=\"c3cc2282b86140d18595271468805cc9\">"
    "<PLUGIN name=\"Audio Input\" format=\"I/O\" category=\"Audio Input\" manufacturer=\"Deduvave\" version=\"1.5.3\" file=\"\" uniqueId=\"731c4800\""
    " isInstrument=\"0\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"0\" numOutputs=\"2\" isShell=\"0\" hasARAExtension=\"0\" uid=\"731c4800\"/></FILTER>";
const juce::String audioOutput =
    "<FILTER xAsInt=\"600\" yAsInt=\"0\" bypassed=\"0\" uid=\"4\" parentMacro=\"0\" compactView=\"0\" uuid=\"9ddd7763ed5e463f9b832896473893f2\">"
    "<PLUGIN name=\"Audio Output\" format=\"I/O\" category=\"Audio Output\" manufacturer=\"Deduvave\" version=\"1.5.3\" file=\"\" uniqueId=\"8d3eb916\""
    " isInstrument=\"0\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"2\" numOutputs=\"0\" isShell=\"0\" hasARAExtension=\"0\" uid=\"8d3eb916\"/></FILTER>";

juce::String wire (int src, int srcChannel, int dst, int dstChannel)
{
    return "<CONNECTION srcFilter=\"" + juce::String (src) + "\" srcChannel=\"" + juce::String (srcChannel)
         + "\" dstFilter=\"" + juce::String (dst) + "\" dstChannel=\"" + juce::String (dstChannel) + "\"/>";
}

/** A document whose known list blacklists the fake "Crashy" with the scan's reason. */
struct BlacklistFixture : DocumentFixture
{
    // Only the document the base fixture made is attached here; a test that makes another one has
    // to call attach() on it as well.
    BlacklistFixture()
    {
        list.addToBlacklist (crashyFile());
        attach (*doc);
    }

    // Gives the document the known list and a callback that supplies the reason for a refusal. The
    // callback notes each file it is asked about in `asked` and returns an empty string for a file
    // other than Crashy's. It captures this fixture, so it must not be called once the fixture is
    // gone.
    void attach (GraphHolderDocument& d)
    {
        d.setKnownPluginList (&list, [this] (const juce::String& blacklisted)
        {
            asked.add (blacklisted);
            return blacklisted == crashyFile() ? juce::String (crashReason) : juce::String();
        });
    }

    juce::String crashyFile() const    { return fake->describe ("Crashy").fileOrIdentifier; }

    // The full line expected in the load report. The block menu's alert carries the same text
    // after a prefix of its own.
    juce::String refusal() const
    {
        return "Refused plug-in: Crashy (" + crashyFile() + "): blacklisted by the plug-in scan, " + crashReason
             + "; clear it from the blacklist in \"Available Plugins\" to try it again";
    }

    /** Audio Input -> Gain (halves) -> Audio Output on channel 0; Crashy on channel 1. */
    juce::String project() const
    {
        // The order of the elements matters: OpenProject takes Crashy's element by its index, 2.
        // The wires run 1 -> 2 -> 4 on channel 0 and 1 -> 3 -> 4 on channel 1, so leaving Crashy
        // out silences channel 1 alone.
        return "<FILTERGRAPH>" + audioInput + fakeFilter ("Gain", 2, "g") + fakeFilter ("Crashy", 3, "c")
             + audioOutput + wire (1, 0, 2, 0) + wire (2, 0, 4, 0) + wire (1, 1, 3, 1) + wire (3, 1, 4, 1)
             + "</FILTERGRAPH>";
    }

    /** A sine into both inputs: the RMS of each output over the last half of 40 blocks. */
    std::pair<double, double> play (double& inputRms)
    {
        auto& graph = prepareGraph (2, 2, 48000.0, 256);
        graph.rebuildNow();
        juce::AudioBuffer<float> audio (2, 256);
        double sums[2] {}, in = 0.0;
        juce::int64 sample = 0;

        for (int block = 0; block < 40; ++block)
        {
            // processBlock leaves its output in the same buffer, so the sine is written afresh for
            // each block. `sample` runs on across blocks, which keeps the phase continuous.
            for (int i = 0; i < 256; ++i, ++sample)
                for (int ch = 0; ch < 2; ++ch)
                    audio.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) sample / 48000.0));

            // The input is measured before processBlock overwrites it. Blocks 20 to 39 count,
            // after 20 blocks for the graph to settle, hence the division by 20 at the end.
            if (block >= 20)
                in += audio.getRMSLevel (0, 0, 256);

            juce::MidiBuffer midi;
            {
                const ScopedAudioThread audioThread;
                graph.processBlock (audio, midi);
            }

            if (block >= 20)
                for (int ch = 0; ch < 2; ++ch)
                    sums[ch] += audio.getRMSLevel (ch, 0, 256);
        }

        inputRms = in / 20.0;
        return { sums[0] / 20.0, sums[1] / 20.0 };
    }

    juce::KnownPluginList list;
    // The files the callback was asked about, in order and with repeats.
    juce::StringArray asked;
};
}

TEST (BlacklistedPlugins, AProjectOpensWithoutTheBlacklistedBlockSaysWhyAndPlays)
{
    BlacklistFixture f;
    const auto file = f.writeFile ("blacklisted.ndg", f.project());

    ASSERT_TRUE (f.open (*f.doc, file).wasOk());
    // The fake format does not count the two I/O blocks, so a project with Gain alone gives 1.
    EXPECT_EQ (f.fake->instancesCreated, 1) << "only Gain is made";
    EXPECT_EQ (f.doc->getLastLoadProblems().joinIntoString ("\n"), f.refusal());
    // A single entry shows that the reason was looked up once, for Crashy, and not for Gain.
    EXPECT_EQ (f.asked.joinIntoString ("\n"), f.crashyFile());
    EXPECT_EQ (DocumentFixture::nodeNames (f.doc->getGraph()), "[Audio Input], [Gain], [Audio Output]");

    double input = 0.0;
    const auto [gained, refusedChannel] = f.play (input);
    // A sine of amplitude 0.5 has an RMS of about 0.35. Without this check a silent input would
    // make the comparison below pass on zeros.
    EXPECT_GT (input, 0.1);
    EXPECT_NEAR (gained, 0.5 * input, 0.02 * input) << "the rest of the project plays";
    EXPECT_EQ (refusedChannel, 0.0) << "nothing stands in for the refused block";
    f.doc->getGraph().releaseResources();

    // Taken off the blacklist, the same file opens whole.
    f.list.removeFromBlacklist (f.crashyFile());
    // The new document knows nothing of the list until it is attached. The fake's counter carries
    // on from the first open: 1, then Gain and Crashy, makes 3.
    f.doc = f.makeDocument();
    f.attach (*f.doc);
    ASSERT_TRUE (f.open (*f.doc, file).wasOk());
    EXPECT_EQ (f.fake->instancesCreated, 3);
    EXPECT_TRUE (f.doc->getLastLoadProblems().isEmpty()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    EXPECT_EQ (DocumentFixture::nodeNames (f.doc->getGraph()), "[Audio Input], [Gain], [Crashy], [Audio Output]");
    const auto [gainedAgain, crashyChannel] = f.play (input);
    EXPECT_NEAR (gainedAgain, 0.5 * input, 0.02 * input);
    EXPECT_NEAR (crashyChannel, 0.5 * input, 0.02 * input) << "Crashy plays once allowed";
    f.doc->getGraph().releaseResources();
}

TEST (BlacklistedPlugins, NoOtherWayMakesABlacklistedPlugin)
{
    /** The project open with Crashy allowed, Crashy's block deleted (the undo step that brings it
        back is `snapshot`), then the scan blacklisted it. */
    struct OpenProject : BlacklistFixture
    {
        OpenProject()
        {
            // The base constructor has already blacklisted Crashy, so the list is cleared first to
            // let the project open whole, with two hosted instances.
            list.clearBlacklistedFiles();
            EXPECT_TRUE (open (*doc, writeFile ("open.ndg", project())).wasOk());
            EXPECT_EQ (fake->instancesCreated, 2);
            // Taken before the block is deleted, so that restoring it asks for Crashy again.
            snapshot = doc->createXml();
            // Child 2 follows Audio Input and Gain. It is copied so that it can be handed over
            // apart from the snapshot, and the uuid check confirms that it is the right element.
            crashyElement = std::make_unique<juce::XmlElement> (*snapshot->getChildElement (2));
            EXPECT_EQ (crashyElement->getStringAttribute ("uuid"), "c");
            doc->getGraph().removeNode (doc->getGraph().getNodeForUuid ("c", false, false, {})->nodeID);
            list.addToBlacklist (crashyFile());
        }

        /** Crashy's nodes, live, offline or in the preset's pool. */
        int crashyNodes()
        {
            int n = 0;
            const auto count = [&n] (const auto& nodes)
            {
                for (auto* node : nodes)
                    n += node->getProcessor()->getName() == "Crashy" ? 1 : 0;
            };
            auto& graph = doc->getGraph();
            count (graph.getNodes());
            count (graph.getOfflineNodes());
            // "P" is the pool the preset path below preloads into, so a node parked there would be
            // counted too.
            count (graph.getPool ("P"));
            return n;
        }

        std::unique_ptr<juce::XmlElement> snapshot, crashyElement;
    };

    struct Path { const char* what; std::function<void (OpenProject&)> make; };
    const Path paths[] = {
        { "an undo step that brings the deleted block back", [] (OpenProject& f)
          {
              // Gain is still in the graph and has to be kept, not made again; a second Gain would
              // also raise the instance count above 2.
              f.doc->restoreFromXmlPreserving (*f.snapshot, {});
              EXPECT_NE (f.doc->getGraph().getNodeForUuid ("g", false, false, {}), nullptr) << "the rest is kept";
          } },
        { "a paste", [] (OpenProject& f) { EXPECT_FALSE (f.doc->createNodeFromXml (*f.crashyElement, false, false, {}).isValid()); } },
        { "a preset's preloaded block", [] (OpenProject& f)
          {
              EXPECT_EQ (f.doc->createNodeFromXmlForNode (*f.crashyElement, true, true, "P"), nullptr);
          } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.what);
        // Each path gets a fresh project, so neither the instance count nor the load report
        // carries over from the path before.
        OpenProject f;
        // The report has to start empty, so that the refusal found below can only come from the
        // path just taken.
        ASSERT_TRUE (f.doc->getLastLoadProblems().isEmpty());
        path.make (f);
        deliverPendingMessages();
        EXPECT_EQ (f.fake->instancesCreated, 2) << "nothing made";
        EXPECT_EQ (f.crashyNodes(), 0);
        EXPECT_EQ (f.doc->getLastLoadProblems().joinIntoString ("\n"), f.refusal());
    }

    // The block menu's entry, offered since before the scan, is refused with the same words.
    OpenProject f;
    bool added = false;
    // This way in reports through an alert instead of the load report, and the completion callback
    // must not run.
    f.doc->addPlugin (f.fake->describe ("Crashy"), { 100, 100 }, {}, [&added] (NodeID) { added = true; });
    deliverPendingMessages();
    EXPECT_FALSE (added);
    EXPECT_EQ (f.fake->instancesCreated, 2);
    EXPECT_EQ (f.crashyNodes(), 0);
    EXPECT_EQ (f.alerts.joinIntoString ("\n"), "Couldn't create filter: " + f.refusal());

    // Other hosted plug-ins are made as before.
    f.doc->addPlugin (f.fake->describe ("Other"), { 100, 100 }, {}, [&added] (NodeID) { added = true; });
    deliverPendingMessages();
    EXPECT_TRUE (added);
    // The two instances from opening the project plus Other make 3; the refused Crashy added none.
    EXPECT_EQ (f.fake->instancesCreated, 3);
}

} // namespace blacklisted_plugins_test
