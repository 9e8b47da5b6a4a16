// A project whose blocks need more memory than the machine has: the open stops and says so, and
// the project that was open stays as it was, and plays on.

#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "document/RecentProjects.h"
#include "support/GraphHarness.h"

#include <cmath>

namespace deduvave::test::open_out_of_memory_test
{

// Takes the type's real description from the fixture's formats. It is written without an XML
// header because it is nested inside the project text.
juce::String block (DocumentFixture& f, const juce::String& type, int uid)
{
    const auto plugin = blockTypeNamed (f.formats, type).createXml();
    return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"u" + juce::String (uid) + "\">"
         + plugin->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()) + "</FILTER>";
}

// Both ends are given by the uid of a block, so the blocks with these uids must be in the same
// graph text.
juce::String wire (int src, int srcChannel, int dst, int dstChannel)
{
    return "<CONNECTION srcFilter=\"" + juce::String (src) + "\" srcChannel=\"" + juce::String (srcChannel)
         + "\" dstFilter=\"" + juce::String (dst) + "\" dstChannel=\"" + juce::String (dstChannel) + "\"/>";
}

// The Uuid is derived from the name, so two presets in one project need different names. Name and
// graph go in unescaped and must be valid XML already.
juce::String preset (const juce::String& name, const juce::String& graph, bool preload)
{
    return "<FilterPreset FilterPresetName=\"" + name + "\" WithPreload=\"" + (preload ? "1" : "0")
         + "\" WithStatePreload=\"" + (preload ? "1" : "0") + "\" Uuid=\"p-" + name + "\" PlayingStatus=\"0\">"
         + "<FILTERGRAPH>" + graph + "</FILTERGRAPH></FilterPreset>";
}

/** How far the graph's audio output follows half its input (the gain of the fake plug-in
    between them) over some blocks of a sine: the largest difference. */
float largestDifferenceFromHalfTheInput (AudioProcessorGraph& graph)
{
    // Pending work is delivered and the graph rebuilt first, so the render hears the graph as it
    // is now and not one still waiting for a change.
    deliverPendingMessages();
    graph.rebuildNow();
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    float largest = 0.0f, heard = 0.0f;

    // The sine runs on across the blocks, since its phase counts from the first pass: 8 passes of
    // 256 make 2048 samples without a jump.
    for (int pass = 0; pass < 8; ++pass)
    {
        juce::AudioBuffer<float> input (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                input.setSample (ch, i, 0.8f * std::sin (0.05f * (float) (pass * 256 + i)));

        // Rendering replaces the buffer's contents with the output, so the input is kept apart for
        // the comparison.
        audio.makeCopyOf (input);
        midi.clear();
        GraphHarness::render (graph, audio, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                // An input peak of 0.8 should come out as 0.4, well above the 0.1 that counts as
                // heard. A period is about 126 samples, so every block contains peaks.
                largest = juce::jmax (largest, std::abs (audio.getSample (ch, i) - 0.5f * input.getSample (ch, i)));
                heard = juce::jmax (heard, std::abs (audio.getSample (ch, i)));
            }
    }

    // Silence would follow half of nothing too.
    return heard > 0.1f ? largest : 1.0f;
}

// Each case plays a first project, opens a second that asks for too much, and checks that
// document, file, report and sound are those of the first. The cases put the demand at different
// stages: among the blocks, at the very first block, and in a preset loaded after all blocks and
// wires.
TEST (OpenOutOfMemory, TheProjectThatWasOpenStaysWholeAndPlaysOn)
{
    // The demand travels as text in the plug-in's state. The cast comes before the multiplication,
    // so four times the machine is worked out in 64 bits.
    const auto hungry = [] (DocumentFixture& f, int uid)
    {
        return f.fakeFilter ("Sampler Bank", uid, "hungry" + juce::String (uid), {},
                             "needs " + juce::String ((juce::int64) FakeFormatInstance::machineBytes * 4));
    };

    // The body is a function because the block descriptions come from a fixture, and each case
    // makes its own inside the loop.
    struct Case { const char* name; std::function<juce::String (DocumentFixture&)> body; };
    const Case cases[] {
        { "a plug-in among the blocks whose state needs four times the machine",
          [&] (DocumentFixture& f) { return block (f, "Audio Input", 1) + block (f, "Constant", 2) + hungry (f, 3)
                                          + block (f, "Audio Output", 4) + wire (1, 0, 4, 0); } },
        { "the first block",
          [&] (DocumentFixture& f) { return hungry (f, 1) + block (f, "Audio Output", 2) + block (f, "Audio Input", 3); } },
        { "a plug-in a preset loads ahead, after all blocks and wires",
          [&] (DocumentFixture& f) { return block (f, "Audio Input", 1) + block (f, "Audio Output", 2) + wire (1, 0, 2, 0)
                                          + "<FilterPresets>" + preset ("Bank", hungry (f, 7), true) + "</FilterPresets>"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new fixture for each case keeps the plug-in count and the recent list free of the case
        // before.
        DocumentFixture f;
        auto& graph = f.prepareGraph (2, 2, 48000.0, 256);

        // Audio through a plug-in at half gain, a preset, and edits not yet saved.
        const auto first = f.writeFile ("first.ndg", "<FILTERGRAPH processingEnabled=\"1\" BPM=\"97.0\">"
                                            + block (f, "Audio Input", 2) + f.fakeFilter ("Gain", 1, "gain1", {}, "kept")
                                            + block (f, "Audio Output", 3) + block (f, "Constant", 4)
                                            + wire (2, 0, 1, 0) + wire (2, 1, 1, 1) + wire (1, 0, 3, 0) + wire (1, 1, 3, 1)
                                            + "<FilterPresets>" + preset ("Verse", block (f, "Constant", 9), false)
                                            + "</FilterPresets></FILTERGRAPH>");
        ASSERT_TRUE (f.open (*f.doc, first).wasOk()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
        // The mark must survive the failed open; a document that had been reset or reloaded on the
        // way would lose it.
        f.doc->setChangedFlag (true);
        const auto before = DocumentFixture::graphText (*f.doc);
        // Four blocks: the preset's Constant is not part of the graph.
        ASSERT_EQ (f.doc->getGraph().getNumNodes(), 4);
        ASSERT_LT (largestDifferenceFromHalfTheInput (graph), 1.0e-5f) << "the first project does not play";

        // The tempo differs from the first project's 97, so a property taken over before the open
        // stopped would show below.
        const auto second = f.writeFile ("second.ndg", "<FILTERGRAPH processingEnabled=\"1\" BPM=\"140.0\">" + c.body (f)
                                                      + "</FILTERGRAPH>");
        const auto result = f.open (*f.doc, second);

        EXPECT_EQ (result.getErrorMessage(), GraphHolderDocument::needsMoreMemoryText);
        EXPECT_EQ (DocumentFixture::graphText (*f.doc), before);
        EXPECT_EQ (f.doc->getFile(), first);
        EXPECT_TRUE (f.doc->hasChangedSinceSaved());
        EXPECT_EQ ((double) f.doc->properties.getWithDefault ("bpm", 0.0), 97.0);
        ASSERT_EQ (f.doc->presets.elements.size(), 1);
        EXPECT_EQ (f.doc->presets.elements[0]->name, "Verse");
        // A file that did not open must not move to the top of the recent list.
        EXPECT_EQ (RecentProjects::read (*f.settings.getUserSettings())[0], first.getFullPathName());
        EXPECT_TRUE (f.doc->getLastLoadProblems().isEmpty()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
        // The one left is the first project's Gain; the built-in blocks are not in this count, and
        // a higher number means a plug-in of the second project is still held.
        EXPECT_EQ (f.fake->instancesAlive, 1) << "the new project's plug-ins outlived the open";
        // A graph left suspended after the open stopped would hold the same blocks and still be
        // silent, so this is checked apart from the text.
        EXPECT_FALSE (graph.isSuspended());
        EXPECT_LT (largestDifferenceFromHalfTheInput (graph), 1.0e-5f) << "the project that stayed does not play";

        // The document opens the next file as any other.
        const auto third = f.writeFile ("third.ndg", "<FILTERGRAPH>" + block (f, "Constant", 1) + "</FILTERGRAPH>");
        // Nothing of the stopped open may stand in the way of the next one, so the same document
        // is used again.
        EXPECT_TRUE (f.open (*f.doc, third).wasOk());
        EXPECT_EQ (f.doc->getGraph().getNumNodes(), 1);
        EXPECT_EQ (f.doc->getFile(), third);
    }
}

} // namespace deduvave::test::open_out_of_memory_test
