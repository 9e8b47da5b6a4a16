// The MIDI player, keyboard and SysEx operator through the family rig: every sample rate,
// callback size (split callbacks included) and sample precision.
#include "blocks/timing/MIDIPlayer.h"
#include "blocks/timing/MIDISysEx.h"
#include "blocks/timing/MidiTestFiles.h"
#include "support/FamilyRig.h"

#include <algorithm>

namespace deduvave::test
{
namespace
{

// Repeats one scenario for each setup in the matrix and expects the same events at the same
// moments whatever the callback size, rate or precision. Positions are derived from seconds
// through the setup, so each setup computes its own sample numbers. The player is compared with
// the event list an independent writer made for the same file; the keyboard and the SysEx operator
// are compared with the events sent into them. Each setup gets a fresh rig, so no state carries
// over.
TEST (TimingMatrix, PlayerPutsEveryEventOfARealFileOnItsSample)
{
    MidiTestFiles files;
    const auto expectedEvents = files.events ("type1");
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& setup)
    {
        FamilyRig rig ("MIDI Player", setup);
        rig.throughPlayer = true;   // a play head at 120 BPM, the file's own tempo at first
        auto& player = rig.blockAs<MIDIPlayer>();
        ASSERT_TRUE (player.loadMIDIFile (files.file ("type1")).wasOk());
        player.play();
        // One-sample callbacks cost the most per second of sound, so those setups render a shorter
        // stretch.
        const double seconds = setup.callback == 1 ? 0.3 : 1.9;   // before the file slows down
        // Renders 50 ms past the compared stretch, so that an event due just before its end is not
        // missing.
        rig.render (setup.samples (seconds + 0.05));

        // Each event on the sample nearest its moment; a moment half way between two samples
        // may take either.
        std::vector<std::pair<double, std::vector<juce::uint8>>> expected;
        for (auto& e : expectedEvents)
            if (e.seconds < seconds)
                expected.push_back ({ e.seconds * setup.sampleRate, e.bytes });
        Events got;
        // Leaves out controllers 120, 121 and 123 (all sound off, reset controllers, all notes
        // off), which are not in the expected list. The test looks at the second byte whatever the
        // status, so a note 120 in the file would be dropped here too and the counts would differ.
        for (auto& e : rig.midiOut (0))
            if (e.time < (double) setup.samples (seconds) && ! (e.bytes.size() == 3 && (e.bytes[1] == 120 || e.bytes[1] == 121 || e.bytes[1] == 123)))
                got.push_back (e);
        // Both sorts are stable, so events at the same time keep their order and can be compared
        // pair by pair.
        std::stable_sort (expected.begin(), expected.end(), [] (auto& a, auto& b) { return a.first < b.first; });
        std::stable_sort (got.begin(), got.end(), [] (auto& a, auto& b) { return a.time < b.time; });
        ASSERT_FALSE (expected.empty());
        ASSERT_EQ (got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            // Half a sample is the furthest that rounding to the nearest can move an event; the
            // small extra allows for floating-point error.
            EXPECT_NEAR (got[i].time, expected[i].first, 0.5 + 1.0e-6) << "event " << i;
            EXPECT_EQ (got[i].bytes, expected[i].second) << "event " << i;
        }
    });
}

TEST (TimingMatrix, KeyboardAndSysExPassTheirInputAndSendAtTheTrigger)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        const auto at = setup.samples (0.01), later = setup.samples (0.02);
        {
            FamilyRig rig ("MIDI Keyboard", setup);
            rig.sendMidi (0, { 0x92, 60, 100 }, at);
            rig.sendMidi (0, { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 0xf7 }, later);
            rig.render (setup.samples (0.03));
            // Input reaches the thru output at its own time, and output 0 stays empty because no
            // key is played.
            EXPECT_EVENTS ((Events { event ((double) at, { 0x92, 60, 100 }), event ((double) later, { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 0xf7 }) }), rig.midiOut (1));
            EXPECT_TRUE (rig.midiOut (0).empty());
        }
        {
            FamilyRig rig ("MIDI SysEx Operator", setup);
            rig.blockAs<MIDISysEx>().setSysEx ("F0 7E 7F 06 01 F7 \n90 3C 64 \n");
            rig.sendMidi (1, { 0xf8 }, at);
            // Goes to the thru input while the trigger goes to input 1, so each output must show
            // its own events and nothing of the other path.
            rig.sendMidi (0, { 0x80, 60, 0 }, later);
            rig.render (setup.samples (0.03));
            EXPECT_EVENTS ((Events { event ((double) at, { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }), event ((double) at, { 0x90, 0x3c, 0x64 }) }), rig.midiOut (0));
            EXPECT_EVENTS ((Events { event ((double) later, { 0x80, 60, 0 }) }), rig.midiOut (1));
        }
    });
}

} // namespace
} // namespace deduvave::test
