// The random message generator and the time display.
#include "blocks/timing/MIDIRandomGenerator.h"
#include "blocks/timing/TimeDisplay.h"
#include "blocks/timing/TimingRig.h"
#include "engine/threads/ThreadChecks.h"
#include "support/MessagePump.h"

#include <set>
#include <thread>

namespace deduvave::test
{
namespace
{

// Tests the random generator and the time display, both run in the timing rig or called directly.
// The generator gets a fixed seed, so its runs can be repeated, and the tests check what holds for
// any draw: the kind on each output, message sizes, channel and position. The display is tested in
// three stages: the formatting of a position, the editor that shows what processBlock published,
// and reading those positions from a second thread.
struct RandomRig : TimingRig
{
    explicit RandomRig (Setup s = TimingSetup()) : TimingRig ("MIDI Random Generator", s)
    {
        as<MIDIRandomGenerator>().setSeed (1234);
    }
};

TEST (MIDIRandomGeneratorBlock, EachTriggerMakesOneMessagePerOutput)
{
    RandomRig rig;
    rig.send (0, { 0xb3, 7, 9 }, 40);
    rig.send (0, { 0xf8 }, 41);   // a system message: no kind to clone
    rig.run();

    // The status expected on outputs 0 to 6, by output number.
    const int kinds[] { 0x90, 0x80, 0xb0, 0xc0, 0xd0, 0xa0, 0xe0 };
    for (int j = 0; j < 7; ++j)
    {
        const auto out = rig.out (j);
        // Two triggers, so two messages, the system message counting as a trigger too.
        ASSERT_EQ (out.size(), 2u) << j;
        for (auto& e : out)
        {
            EXPECT_EQ (e.bytes[0] & 0xf0, kinds[j]) << j;
            // Program change and channel pressure carry one data byte, the other kinds two.
            EXPECT_EQ (e.bytes.size(), (kinds[j] == 0xc0 || kinds[j] == 0xd0) ? 2u : 3u);
            EXPECT_LT (e.time, 511) << "never the block's last sample";
        }
    }
    // Output 7 repeats the kind of its trigger, so only the controller message at 40 yields one.
    ASSERT_EQ (rig.out (7).size(), 1u);
    EXPECT_EQ (rig.out (7)[0].bytes[0] & 0xf0, 0xb0);
    EXPECT_EQ (rig.out (8).size(), 2u);
}

TEST (MIDIRandomGeneratorBlock, ManualFieldsAreCopiedOrFixed)
{
    // Trigger mode with manual fields: copied from the trigger; a system trigger counts as channel 1.
    RandomRig rig;
    for (auto id : { "isChanRand", "isData1Rand", "isData2Rand" })
        rig.set (id, 0);
    rig.send (0, { 0x95, 11, 22 }, 3);
    rig.send (0, { 0xf8 }, 4);
    rig.run();
    const auto notes = rig.out (0);
    ASSERT_EQ (notes.size(), 2u);
    // A set, because the two messages may come out in either order.
    std::set<std::vector<juce::uint8>> seen;
    for (auto& e : notes)
        seen.insert (e.bytes);
    // The first is the trigger's channel and data copied; the second comes from the system
    // message, which has no data to copy and gives zeros.
    EXPECT_EQ (seen, (std::set<std::vector<juce::uint8>> { { 0x95, 11, 22 }, { 0x90, 0, 0 } }));

    // Free mode with manual fields: every output the same channel and data; output 8 empty.
    RandomRig free;
    for (auto id : { "isChanRand", "isData1Rand", "isData2Rand", "useInputAsClock" })
        free.set (id, 0);
    free.set ("chanNum", 4);
    free.set ("data1Num", 50);
    free.set ("data2Num", 60);
    free.set ("probability", 1.0f);
    free.send (0, { 0x90, 1, 1 }, 0);
    // 2000 blocks of 512 are 1,024,000 samples, or 21.3 s at 48 kHz.
    free.run (2000);   // about 21 s: fires about 21 times
    EXPECT_TRUE (free.out (7).empty());
    ASSERT_FALSE (free.out (0).empty());
    // Outputs 3 and 4 are left out: their messages have one data byte and cannot equal the pair.
    for (int j : { 0, 1, 2, 5, 6 })
        for (auto& e : free.out (j))
            EXPECT_EQ (std::vector<juce::uint8> (e.bytes.begin() + 1, e.bytes.end()), (std::vector<juce::uint8> { 50, 60 })) << j;
    for (auto& e : free.out (8))
        EXPECT_EQ (e.bytes[0] & 0x0f, 3);
}

TEST (MIDIRandomGeneratorBlock, ProbabilityZeroNeverFiresAndOneSampleBlocksUseZero)
{
    RandomRig rig;
    rig.set ("useInputAsClock", 0);
    rig.set ("probability", 0.0f);
    rig.run (1000);
    for (int j = 0; j < 9; ++j)
        EXPECT_TRUE (rig.out (j).empty());

    RandomRig tiny;
    tiny.send (0, { 0x90, 1, 1 }, 5);
    // Ten blocks of one sample. The only sample is also the last, so the rule that keeps messages
    // off the last sample cannot apply: the trigger at 5 must answer at offset 0 of its own block.
    tiny.run (10, 1);
    for (int j = 0; j < 7; ++j)
    {
        ASSERT_EQ (tiny.out (j).size(), 1u);
        EXPECT_EQ (tiny.out (j)[0].time, 5);
    }
}

// Builds a position as a host would report it. Both ppq values count quarter notes, whatever the
// time signature's denominator.
juce::AudioPlayHead::PositionInfo positionAt (double ppq, double lastBar, int num, int den, double seconds, juce::int64 samples, double bpm = 120.0)
{
    juce::AudioPlayHead::PositionInfo p;
    p.setPpqPosition (ppq);
    p.setPpqPositionOfLastBarStart (lastBar);
    p.setTimeSignature (juce::AudioPlayHead::TimeSignature { num, den });
    p.setTimeInSeconds (seconds);
    p.setTimeInSamples (samples);
    p.setBpm (bpm);
    return p;
}

TEST (TimeDisplayBlock, FormatsThePosition)
{
    using A = std::array<juce::String, 5>;
    EXPECT_EQ (TimeDisplay::format (positionAt (0, 0, 4, 4, 0, 0)), (A { "00001.01.01.00", "00:00:00.000", "0000000000", "120 BPM", "4 / 4" }));
    // The position is 1.375 quarters into the second bar: one whole beat, so beat 2, then 0.375 of
    // a quarter, which is 1.5 sixteenths, so the second sixteenth and 50 hundredths.
    EXPECT_EQ (TimeDisplay::format (positionAt (5.375, 4, 4, 4, 0, 0))[0], "00002.02.02.50");
    // Beats follow the denominator: 2.5 quarters are 5 eighths, so the sixth beat is running.
    EXPECT_EQ (TimeDisplay::format (positionAt (2.5, 0, 7, 8, 0, 0))[0].substring (6, 8), "06");
    // 3723.5 s is 3600 + 2 * 60 + 3.5.
    EXPECT_EQ (TimeDisplay::format (positionAt (0, 0, 4, 4, 3723.5, 0))[1], "01:02:03.500");
    // A beat of a thirty-second is shorter than a sixteenth, so the third field stays at 01.
    EXPECT_EQ (TimeDisplay::format (positionAt (1.3, 0, 4, 32, 0, 0))[0].substring (9, 11), "01");
    // Ten digits are a minimum width; a longer sample count is shown in full.
    EXPECT_EQ (TimeDisplay::format (positionAt (0, 0, 3, 4, 0, 123456789012, 97.9))[2], "123456789012");
    // The tempo is cut to a whole number, not rounded to 98.
    EXPECT_EQ (TimeDisplay::format (positionAt (0, 0, 3, 4, 0, 0, 97.9))[3], "97 BPM");
}

TEST (TimeDisplayBlock, EditorShowsThePublishedPositionAndNothingWithoutOne)
{
    // Has no play head, so processing publishes no position to show.
    TimeDisplay lonely;
    lonely.prepareToPlay (48000.0, 512);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (lonely.createEditor());
        juce::AudioBuffer<float> audio (1, 512);
        MidiBuffers midi;
        ValueBuffers values;
        {
            const ScopedAudioThread audioThread;
            lonely.processBlock (audio, midi, values);
        }
        pumpMessages (150);   // the display's timer ticks: nothing must show
        for (auto* child : editor->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            {
                EXPECT_TRUE (field->getText().isEmpty());
            }
    }

    TimingRig rig ("Time Display");
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
    EXPECT_EQ (editor->getWidth(), 350);
    rig.player().transportPlay (true);
    rig.run (95);   // the last callback starts at 48128 samples: one second and a bit
    // 48128 / 48000 is 1.00267 s, shown as 1.002 because the milliseconds are cut off. The display
    // refreshes by timer, hence the wait.
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto* child : editor->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && field->getText() == "00:00:01.002")
                return true;
        return false;
    }, 2000));

    std::vector<int> rows;
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::TextEditor*> (child) != nullptr)
            rows.push_back (child->getY());
    // The fields from top to bottom; the step from 90 to 144 is wider than the 40 between the
    // other rows.
    EXPECT_EQ (rows, (std::vector<int> { 10, 50, 90, 144, 184 }));
}

// The editor reads whole positions while the audio thread publishes them.
TEST (TimeDisplayBlock, PublishedPositionsAreReadWholeFromAnotherThread)
{
    TimeDisplay display;
    FullAudioProcessorPlayer head;
    display.setPlayHead (&head);
    display.prepareToPlay (48000.0, 64);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (1, 64);
        MidiBuffers midi;
        ValueBuffers values;
        const ScopedAudioThread audioThread;
        while (! stop.load())
            display.processBlock (buffer, midi, values);
    });

    int seen = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Ends after 2000 valid readings or 5 s, so a display that publishes nothing fails the count
    // below and does not hang the test.
    while (seen < 2000 && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto& r = display.latest();
        // Readings taken before the first block has been published are not valid and do not count.
        if (r.valid)
        {
            ++seen;
            EXPECT_EQ (r.position.getBpm().orFallback (0.0), 120.0);
            EXPECT_EQ (r.position.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {}).numerator, 4);
        }
    }
    // Must come before the join, as the thread loops until it sees the flag; the join in turn must
    // come before display and head are destroyed.
    stop = true;
    audio.join();
    EXPECT_EQ (seen, 2000);
}

} // namespace
} // namespace deduvave::test
