/*
 * Runs the "Gate", "Switch 1->2" and "Switch 2->1" blocks on timed MIDI and compares what leaves
 * each output, event by event. Most tests describe a case as settings plus events, which runWith
 * turns into a rig rendered in callbacks of 256 samples. Both kinds of block decide once per audio
 * block: a gate passes the whole block if a matching message is anywhere in it, and a switch moves
 * by the last control message and then holds its position. Tests over the whole setup matrix
 * therefore keep a control message and the signal it affects at one sample position.
 */
#include "support/FamilyRig.h"

#include "blocks/midi/MidiSwitch.h"

namespace deduvave::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;

struct Setting { const char* parameter; float value; };

// The time counts samples from the start of the run, so with 256-sample callbacks 256 + 5 is the
// sixth sample of the second block.
struct Timed { int input; juce::int64 time; Bytes bytes; };

void sendAll (FamilyRig& rig, const std::vector<Timed>& events)
{
    for (auto& e : events)
        rig.sendMidi (e.input, e.bytes, e.time);
}

/** A block of the type with the settings, fed the events and run for the blocks. */
std::unique_ptr<FamilyRig> runWith (const char* type, const std::vector<Setting>& settings,
                                    const std::vector<Timed>& events, int numBlocks)
{
    auto rig = std::make_unique<FamilyRig> (type);   // 256-sample callbacks
    // The settings go in before the first callback, so even the first block is judged by them.
    for (auto& s : settings)
        rig->set (s.parameter, s.value);
    sendAll (*rig, events);
    rig->render (numBlocks * 256);
    return rig;
}

//==============================================================================
TEST (Gate, OpensForExactlyTheAudioBlocksThatCarryItsControlMessage)
{
    const Bytes note { 0x90, 60, 100 }, noteOff { 0x80, 60, 0 }, cc64 { 0xB0, 64, 127 }, cc65 { 0xB0, 65, 127 };
    const Bytes clock { 0xF8 }, sysEx { 0xF0, 0x7D, 0x01, 0xF7 };

    struct Case { const char* why; std::vector<Setting> settings; std::vector<Timed> in; Events out; };
    // With the defaults, any control change on channel 1 opens the gate. Status holds the upper
    // nibble of the status byte: 12 is 0xC0, program change, and 13 is 0xD0, channel pressure. In
    // the program change case Data2Min is 127, which would shut out a message without a second
    // data byte if that range were tested.
    const Case cases[] {
        { "no matching message: a block full of MIDI gives nothing", {},
          { { 0, 1, note }, { 0, 2, { 0xB1, 7, 100 } }, { 0, 3, noteOff }, { 0, 4, clock } }, {} },
        { "one match passes the whole block, what came before it too, at unchanged times", {},
          { { 0, 3, note }, { 0, 40, cc64 }, { 0, 200, noteOff } },
          { event (3, note), event (40, cc64), event (200, noteOff) } },
        { "two matches pass every event once", {},
          { { 0, 3, cc64 }, { 0, 9, note }, { 0, 90, cc65 } },
          { event (3, cc64), event (9, note), event (90, cc65) } },
        { "the gate does not stay open: the next block passes nothing", {},
          { { 0, 10, cc64 }, { 0, 256 + 10, note } }, { event (10, cc64) } },
        { "program change tests the first data byte only", { { "Status", 12 }, { "Data1Min", 5 }, { "Data1Max", 5 }, { "Data2Min", 127 } },
          { { 0, 1, note }, { 0, 2, { 0xC0, 5 } }, { 0, 256 + 2, { 0xC0, 6 } }, { 0, 256 + 3, note } },
          { event (1, note), event (2, { 0xC0, 5 }) } },
        { "channel pressure tests the first data byte only", { { "Status", 13 }, { "Data2Max", 0 } },
          { { 0, 2, { 0xD0, 100 } }, { 0, 3, note } }, { event (2, { 0xD0, 100 }), event (3, note) } },
        { "bounds are inclusive: only controller 64", { { "Data1Min", 64 }, { "Data1Max", 64 } },
          { { 0, 1, cc65 }, { 0, 2, note }, { 0, 256 + 1, cc64 }, { 0, 256 + 2, note } },
          { event (256 + 1, cc64), event (256 + 2, note) } },
        { "the second data range is tested for control changes", { { "Data2Max", 126 } },
          { { 0, 1, cc64 }, { 0, 2, note } }, {} },
        { "a matching kind on another channel stays shut; channel 1 is nibble 0", { { "Channel", 2 } },
          { { 0, 1, cc64 }, { 0, 2, note }, { 0, 256 + 1, { 0xB1, 64, 0 } } }, { event (256 + 1, { 0xB1, 64, 0 }) } },
        { "system messages never open it but pass when it is open", {},
          { { 0, 1, sysEx }, { 0, 2, clock }, { 0, 256 + 1, clock }, { 0, 256 + 2, cc64 }, { 0, 256 + 3, sysEx } },
          { event (256 + 1, clock), event (256 + 2, cc64), event (256 + 3, sysEx) } },
        { "a minimum above its maximum never opens", { { "Data1Min", 100 }, { "Data1Max", 20 } },
          { { 0, 1, cc64 }, { 0, 2, { 0xB0, 10, 1 } }, { 0, 3, { 0xB0, 110, 1 } } }, {} },
        { "a control change cut to two bytes has no second data byte and does not match", {},
          { { 0, 1, { 0xB0, 64 } }, { 0, 2, note } }, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Three blocks are run though the events lie in the first two, so anything held back and
        // released late would show as an extra event.
        EXPECT_EQ (runWith ("Gate", c.settings, c.in, 3)->midiOut (0), c.out);
    }
}

// Everything of one audio block lies at one position here, so no block size or split can
// part a control message from the events it opens the gate for.
TEST (Gate, BehavesAlikeAtEveryRateBlockSizeSplitAndPrecision)
{
    const Bytes note { 0x90, 60, 100 }, cc { 0xB0, 1, 2 }, other { 0xB2, 1, 2 };
    // At 10 the control change opens the gate for the note queued ahead of it. At 2010 the control
    // change is on channel 3 and at 4010 there is none, so both notes are dropped. At 6010 the
    // clock passes along with the control change.
    const std::vector<Timed> in { { 0, 10, note }, { 0, 10, cc }, { 0, 2010, note }, { 0, 2010, other }, { 0, 4010, note },
                                  { 0, 6010, cc }, { 0, 6010, { 0xF8 } } };
    const Events expected { event (10, note), event (10, cc), event (6010, cc), event (6010, { 0xF8 }) };

    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& setup)
    {
        FamilyRig rig ("Gate", setup);
        sendAll (rig, in);
        rig.render (7000);
        EXPECT_EVENTS (expected, rig.midiOut (0));
    });
}

//==============================================================================
// Condition A: controller 0..63 on channel 1; B: controller 64..127 (the defaults make A and B
// the same: any controller on channel 1).
const std::vector<Setting> aLowBHigh { { "Data1MaxA", 63 }, { "Data1MinB", 64 } };

TEST (Switches, TheLastControlMessageOfABlockMovesTheWholeBlock)
{
    // With aLowBHigh, controller 1 meets only condition A, which selects position 0, and
    // controller 100 meets only B, which selects position 1. Status 0xB5 is channel 6, so it meets
    // neither.
    const Bytes a { 0xB0, 1, 0 }, b { 0xB0, 100, 0 }, neither { 0xB5, 1, 0 }, note { 0x90, 60, 1 };

    // Switch 1->2 with its control input 1; outputs are (position 0) "Output 1" and (1) "Output 2".
    struct Case { const char* why; std::vector<Setting> settings; std::vector<Timed> in; Events out1, out2; };
    // In the first case a control change meets both conditions and so toggles. Block 0 moves to
    // position 1 and its note at 50 leaves on Output 2; block 1 moves back, taking its note at 5
    // to Output 1 although the toggle comes later, at 7; block 2 has no control message and stays
    // there.
    const Case cases[] {
        { "with the defaults a control change toggles, and toggles back in the next block", {},
          { { 1, 100, a }, { 0, 50, note }, { 0, 256 + 5, note }, { 1, 256 + 7, a }, { 0, 512 + 1, note } },
          { event (256 + 5, note), event (512 + 1, note) }, { event (50, note) } },
        { "A then a message matching neither leaves the position", aLowBHigh,
          { { 1, 5, b }, { 0, 6, note }, { 1, 256 + 5, a }, { 1, 256 + 6, neither }, { 0, 256 + 9, note } },
          {}, { event (6, note), event (256 + 9, note) } },
        { "B then A in one block gives position 0", aLowBHigh,
          { { 1, 5, b }, { 1, 6, a }, { 0, 7, note } }, { event (7, note) }, {} },
        { "signal before the switching message goes to the new position", aLowBHigh,
          { { 0, 1, note }, { 1, 200, b } }, {}, { event (1, note) } },
        { "the position holds through blocks without control messages", aLowBHigh,
          { { 1, 0, b }, { 0, 3 * 256 + 1, note }, { 0, 5 * 256 + 1, note } }, {},
          { event (3 * 256 + 1, note), event (5 * 256 + 1, note) } },
        { "program change conditions test the first data byte only",
          { { "StatusB", 12 }, { "Data1MinB", 7 }, { "Data1MaxB", 7 }, { "Data2MaxB", 0 } },
          { { 1, 1, { 0xC0, 7 } }, { 0, 2, note } }, {}, { event (2, note) } },
        { "a system message as the last control message changes nothing", aLowBHigh,
          { { 1, 1, b }, { 1, 256 + 1, a }, { 1, 256 + 2, { 0xF8 } }, { 0, 256 + 3, note } }, {}, { event (256 + 3, note) } },
        { "control messages never leave on Output 2, which shares their buffer", {},
          { { 1, 1, a }, { 1, 2, { 0xF8 } }, { 1, 256 + 1, a } }, {}, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Eight blocks cover the longest case, whose last note is at 5 * 256 + 1 = 1281.
        const auto rig = runWith ("Switch 1->2", c.settings, c.in, 8);
        EXPECT_EQ (rig->midiOut (0), c.out1);
        EXPECT_EQ (rig->midiOut (1), c.out2);
    }
}

TEST (Switches, TwoToOnePassesTheSelectedInputAndDropsTheOther)
{
    const Bytes a { 0xB0, 1, 0 }, b { 0xB0, 100, 0 }, one { 0x90, 1, 1 }, two { 0x90, 2, 1 };
    // Input 2 is the control here. The two signals differ in note number, so the output tells
    // which input was passed: in block 1 only the note from input 1 arrives, at 258, and the one
    // from input 0 at 257 is lost.
    const auto rig = runWith ("Switch 2->1", aLowBHigh,
                              { { 0, 1, one }, { 1, 2, two },                              // position 0: input 1
                                { 2, 256, b }, { 0, 256 + 1, one }, { 1, 256 + 2, two },   // B: input 2
                                { 2, 512, a }, { 0, 512 + 3, one } }, 3);                  // A: back to input 1
    EXPECT_EQ (rig->midiOut (0), (Events { event (1, one), event (256 + 2, two), event (512 + 3, one) }))
        << "what the unselected input carried is gone, not delivered when the switch moves";
}

TEST (Switches, ANewOrRestoredSwitchStartsAtPositionZero)
{
    for (auto* type : { "Switch 1->2", "Switch 2->1" })
    {
        SCOPED_TRACE (type);
        FamilyRig rig (type);
        // The control is the last MIDI input: 1 on "Switch 1->2", which has two inputs, and 2 on
        // "Switch 2->1". The count of inputs also picks the cast below.
        const int control = rig.block->getNumMidiIns() - 1;
        rig.sendMidi (control, { 0xB0, 1, 0 }, 1);   // defaults: toggles to 1
        rig.render (256);
        ASSERT_EQ (rig.block->getNumMidiIns() == 2 ? dynamic_cast<Switch1_2*> (rig.block)->getPosition()
                                                   : dynamic_cast<Switch2_1*> (rig.block)->getPosition(), 1);

        // The state is taken while the switch stands at position 1, so a position carried over by
        // restoring would be noticed.
        juce::MemoryBlock state;
        rig.block->getStateInformation (state);

        FamilyRig restored (type);
        restored.block->setStateInformation (state.getData(), (int) state.getSize());
        restored.sendMidi (0, { 0x90, 60, 1 }, 3);
        restored.render (256);
        EXPECT_EQ (restored.outputsUsed(), std::vector<int> { 0 });
        // "Switch 2->1" has one output whatever its position; for it the proof is that the note
        // from input 0 gets through at all.
        EXPECT_EQ (restored.midiOut (0), (Events { event (3, { 0x90, 60, 1 }) }));
    }
}

TEST (Switches, ARestoredSwitchKeepsItsConditions)
{
    // A controller 1 on channel 1: condition A alone with the saved settings (position 0), both
    // conditions with the defaults (a toggle to position 1).
    const std::vector<Timed> in { { 1, 5, { 0xB0, 1, 0 } }, { 0, 6, { 0x90, 60, 1 } } };
    juce::MemoryBlock state;
    // The run has no events: it only applies the settings so that the state holds them.
    runWith ("Switch 1->2", aLowBHigh, {}, 1)->block->getStateInformation (state);

    FamilyRig restored ("Switch 1->2");
    restored.block->setStateInformation (state.getData(), (int) state.getSize());
    sendAll (restored, in);
    restored.render (256);
    EXPECT_EQ (restored.outputsUsed(), std::vector<int> { 0 });
    // The same events through an unrestored switch end on the other output, which shows that the
    // check above depends on the saved conditions.
    EXPECT_EQ (runWith ("Switch 1->2", {}, in, 1)->outputsUsed(), std::vector<int> { 1 }) << "the defaults would switch";
}

TEST (Switches, BehaveAlikeAtEveryRateBlockSizeSplitAndPrecision)
{
    // Control groups 2000 samples apart: no block of up to 1000 samples holds two of them.
    const Bytes a { 0xB0, 1, 0 }, b { 0xB0, 100, 0 }, note { 0x90, 60, 1 };
    // The note at 10 meets the starting position 0. Controller 100 at 2010 moves to position 1,
    // which still holds at 3000; controller 1 at 4010 moves back, and the clock at 6010 changes
    // nothing.
    const std::vector<Timed> in { { 0, 10, note }, { 1, 2010, b }, { 0, 2010, note }, { 0, 3000, note },
                                  { 1, 4010, a }, { 0, 4010, note }, { 1, 6010, { 0xF8 } }, { 0, 6010, note } };

    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& setup)
    {
        FamilyRig rig ("Switch 1->2", setup);
        for (auto& s : aLowBHigh)
            rig.set (s.parameter, s.value);
        sendAll (rig, in);
        rig.render (7000);
        EXPECT_EVENTS ((Events { event (10, note), event (4010, note), event (6010, note) }), rig.midiOut (0));
        EXPECT_EVENTS ((Events { event (2010, note), event (3000, note) }), rig.midiOut (1));
    });
}

} // namespace
} // namespace deduvave::test
