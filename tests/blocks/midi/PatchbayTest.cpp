/*
 * Tests how the MIDI patchbays route messages from inputs to outputs through a grid of on/off
 * crosspoint parameters. Each test builds a rig, sets crosspoints, queues notes that identify
 * their input, renders, and compares the complete event list of an output. Crosspoint names count
 * inputs and outputs from 1, while the rig's ports and the note helpers count from 0, so I1O3
 * joins port 0 to port 2.
 */
#include "support/FamilyRig.h"

namespace deduvave::test
{
namespace
{


juce::String crosspoint (int input, int output)   // counted from 1
{
    return "I" + juce::String (input) + "O" + juce::String (output);
}

void setAll (FamilyRig& rig, int n, bool on)
{
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            rig.set (crosspoint (a, b), on ? 1.0f : 0.0f);
}

// Input k (from 0) sends a note numbered 60 + k at position 10 + k.
void sendOnEveryInput (FamilyRig& rig, int n)
{
    for (int k = 0; k < n; ++k)
        rig.sendMidi (k, { 0x90, (juce::uint8) (60 + k), 1 }, 10 + k);
}

// Must mirror sendOnEveryInput: input 2 gives note 62 at position 12. The velocity is 1 because a
// note-on with velocity 0 means note-off.
Event noteFrom (int input)   // from 0
{
    return event (10 + input, { 0x90, (juce::uint8) (60 + input), 1 });
}

TEST (Patchbays, ANewPatchbayConnectsEachInputToItsOwnOutputOnly)
{
    for (int n : { 4, 8 })
    {
        SCOPED_TRACE (n);
        FamilyRig rig (n == 4 ? "MIDI Patchbay 4x4" : "MIDI Patchbay 8x8");
        // There is one parameter for each pair of input and output: 16 for the 4x4 and 64 for the
        // 8x8.
        ASSERT_EQ (rig.block->getParameters().size(), n * n);
        sendOnEveryInput (rig, n);
        rig.render (256);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ (rig.midiOut (k), (Events { noteFrom (k) })) << "output " << k;
    }
}

TEST (Patchbays, CrosspointsFanOutAndMergeInTimeOrder)
{
    // The pairs in "on" count from 1, while "out" is indexed by output from 0.
    struct Case { const char* why; std::vector<std::pair<int, int>> on; std::vector<Events> out; };
    const Case cases[] {
        { "every crosspoint off: every output empty", {}, { {}, {}, {}, {} } },
        { "input 1 to every output", { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 } },
          { { noteFrom (0) }, { noteFrom (0) }, { noteFrom (0) }, { noteFrom (0) } } },
        { "every input into output 2, by position", { { 4, 2 }, { 2, 2 }, { 1, 2 }, { 3, 2 } },
          { {}, { noteFrom (0), noteFrom (1), noteFrom (2), noteFrom (3) }, {}, {} } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        FamilyRig rig ("MIDI Patchbay 4x4");
        // A new patchbay has its diagonal on, so without clearing it the other outputs would still
        // carry their own inputs.
        setAll (rig, 4, false);
        for (auto [a, b] : c.on)
            rig.set (crosspoint (a, b), 1.0f);
        sendOnEveryInput (rig, 4);
        rig.render (256);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ (rig.midiOut (b), c.out[(size_t) b]) << "output " << b;
    }
}

TEST (Patchbays, EqualPositionsKeepInputOrderAndTwoRoutesCarryAMessageTwice)
{
    FamilyRig rig ("MIDI Patchbay 8x8");
    setAll (rig, 8, false);
    // Crosspoints are set and notes sent with the second input first, so the expected order, note
    // 1 before note 2 at position 30, can come from neither.
    rig.set ("I2O1", 1.0f);
    rig.set ("I1O1", 1.0f);
    const std::vector<juce::uint8> shared { 0xB0, 7, 100 };
    rig.sendMidi (1, { 0x90, 2, 1 }, 30);
    rig.sendMidi (0, { 0x90, 1, 1 }, 30);
    rig.sendMidi (0, shared, 40);
    rig.sendMidi (1, shared, 40);
    // Position 255 is the last sample of the 256 rendered.
    rig.sendMidi (1, { 0x90, 3, 1 }, 255);
    rig.render (256);
    EXPECT_EQ (rig.midiOut (0), (Events { event (30, { 0x90, 1, 1 }), event (30, { 0x90, 2, 1 }),
                                      event (40, shared), event (40, shared), event (255, { 0x90, 3, 1 }) }));
}

TEST (Patchbays, ACrosspointAtExactlyOneHalfIsOn)
{
    FamilyRig rig ("MIDI Patchbay 4x4");
    // Parameters run through the outputs of input 1 first, so index 2 is I1O3 and index 0 is I1O1.
    // The raw setValue puts the normalised value right at the threshold.
    auto* i1o3 = rig.block->getParameters()[2];
    i1o3->setValue (0.5f);
    auto* i1o1 = rig.block->getParameters()[0];
    i1o1->setValue (0.49f);
    sendOnEveryInput (rig, 4);
    rig.render (256);
    // Output 3 also keeps its default crosspoint from input 3, hence the second note.
    EXPECT_EQ (rig.midiOut (2), (Events { noteFrom (0), noteFrom (2) }));
    EXPECT_EQ (rig.midiOut (0), Events {});
}

TEST (Patchbays, BehaveAlikeAtEveryRateBlockSizeSplitAndPrecision)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        FamilyRig rig ("MIDI Patchbay 4x4", setup);
        // Output 2 now takes inputs 1 and 3 instead of its own, while the other outputs keep their
        // defaults and so get one message for each of the seven positions.
        rig.set ("I1O2", 1.0f);
        rig.set ("I3O2", 1.0f);
        rig.set ("I2O2", 0.0f);
        // Several positions lie right beside 64 and 1000, so an event shifted by one sample, or
        // lost there, shows in the comparison.
        for (juce::int64 t : { 0, 63, 64, 999, 1000, 1001, 2500 })
            for (int k = 0; k < 4; ++k)
                rig.sendMidi (k, { 0x90, (juce::uint8) k, 1 }, t);
        rig.render (3000);

        Events out2;
        for (juce::int64 t : { 0, 63, 64, 999, 1000, 1001, 2500 })
            for (int k : { 0, 2 })
                out2.push_back (event (t, { 0x90, (juce::uint8) k, 1 }));
        EXPECT_EQ (rig.midiOut (1), out2);
        EXPECT_EQ (rig.midiOut (3).size(), 7u);
        EXPECT_TRUE (rig.midiOut (2).size() == 7u && rig.midiOut (0).size() == 7u);
    });
}

} // namespace
} // namespace deduvave::test
