// The MIDI file player through the real graph, playing files written by python3-mido: every
// event at its sample, meta events never sent, the control input, seeks from another thread,
// bad files, steady-state allocation.
#include "blocks/timing/MIDIPlayer.h"
#include "blocks/timing/MidiTestFiles.h"
#include "blocks/timing/TimingRig.h"
#include "support/AllocationCounter.h"
#include "support/BuildFolders.h"

#include <thread>

namespace deduvave::test
{
namespace
{

bool isBurstMessage (const std::vector<juce::uint8>& b)
{
    return b.size() == 3 && (b[0] & 0xf0) == 0xb0 && (b[1] == 120 || b[1] == 121 || b[1] == 123);
}

/** The events a player sent that are not the silencing burst, sorted by time then bytes. */
std::vector<Event> fileEvents (const std::vector<Event>& out)
{
    std::vector<Event> kept;
    for (auto& e : out)
        if (! isBurstMessage (e.bytes))
            kept.push_back (e);
    std::sort (kept.begin(), kept.end(), [] (const Event& a, const Event& b) { return std::tie (a.time, a.bytes) < std::tie (b.time, b.bytes); });
    return kept;
}

int burstsIn (const std::vector<Event>& out)
{
    int n = 0;
    for (auto& e : out)
        n += isBurstMessage (e.bytes) ? 1 : 0;
    EXPECT_EQ (n % 48, 0) << "a burst is 48 messages";
    return n / 48;
}

struct PlayerRig : TimingRig
{
    explicit PlayerRig (Setup s = TimingSetup()) : TimingRig ("MIDI Player", s) {}
    MIDIPlayer& player() { return as<MIDIPlayer>(); }

    /** Runs callbacks of one size until the player has stopped by itself (or a limit). */
    void playToTheEnd (int callbackSize, int limit = 4000)
    {
        run (1, callbackSize);
        for (int k = 0; k < limit && player().isPlaying(); ++k)
            run (1, callbackSize);
        run (1, callbackSize);   // the burst of the stop
        EXPECT_FALSE (player().isPlaying());
    }
};

TEST (MIDIPlayerBlock, PlaysEveryEventOfRealFilesAtItsSample)
{
    MidiTestFiles files;

    // The file time at which the speed changes, where it lands, and the speed after.
    struct Segment { double fileTime; juce::int64 sample; double speed; };
    struct Case
    {
        const char* file;
        int callbackSize;
        double hostBpm;
        float tempoFactor;
        std::vector<Segment> segments;
    };
    const double sr = 48000.0;
    // type1 slows from 120 to 80 BPM at 2 s, inside block 187 of 512 samples; under a host at
    // 120 BPM the file follows the host from the next block on (120 / 80 = 1.5).
    const Case cases[] {
        { "type0", 512, 120.0, 1.0f, { { 0.0, 0, 1.0 } } },
        { "type0", 1000, 120.0, 1.0f, { { 0.0, 0, 1.0 } } },   // callbacks cut into pieces
        { "type0", 64, 120.0, 1.0f, { { 0.0, 0, 1.0 } } },
        { "type1", 333, 120.0, 1.0f, { { 0.0, 0, 1.0 }, { 289 * 333 / sr, 289 * 333, 1.5 } } },
        { "type0", 512, 120.0, 2.0f, { { 0.0, 0, 2.0 } } },
        { "type0", 512, 60.0, 1.0f, { { 0.0, 0, 1.0 }, { 512 / sr, 512, 0.5 } } },
        { "type1", 512, 120.0, 1.0f, { { 0.0, 0, 1.0 }, { 188 * 512 / sr, 188 * 512, 1.5 } } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.file) + " at " + juce::String (c.callbackSize) + ", host " + juce::String (c.hostBpm) + " BPM, factor " + juce::String (c.tempoFactor));
        PlayerRig rig;
        rig.TimingRig::player().setTempo (c.hostBpm);
        rig.set ("TempoFactor", c.tempoFactor);
        ASSERT_TRUE (rig.player().loadMIDIFile (files.file (c.file)).wasOk());
        rig.run();
        rig.clearRecorded();
        const auto start = rig.now();
        rig.player().play();
        rig.playToTheEnd (c.callbackSize);

        std::vector<Event> expected;
        for (auto& e : files.events (c.file))
        {
            const Segment* s = &c.segments.front();
            for (auto& candidate : c.segments)
                if (candidate.fileTime <= e.seconds)
                    s = &candidate;
            expected.push_back (event ((double) (start + s->sample + std::llround ((e.seconds - s->fileTime) * sr / s->speed)), e.bytes));
        }
        std::sort (expected.begin(), expected.end(), [] (const Event& a, const Event& b) { return std::tie (a.time, a.bytes) < std::tie (b.time, b.bytes); });
        ASSERT_FALSE (expected.empty());
        EXPECT_EQ (fileEvents (rig.out (0)), expected);
        for (auto& e : rig.out (0))
            EXPECT_NE (e.bytes.front(), 0xff) << "a meta event went out";
    }
}

TEST (MIDIPlayerBlock, EventsNeverFallAtOrPastTheBlockEnd)
{
    // Driven directly, to see positions within the block: 7-sample blocks at 44.1 kHz and a
    // factor of 0.73 put the file's events between samples, many in a block's last half sample.
    constexpr int n = 7;
    MidiTestFiles files;
    InternalPluginFormat format { nullptr };
    auto instance = format.createInstance ("MIDI Player", {}, 44100.0, n);
    auto& player = dynamic_cast<MIDIPlayer&> (*instance);
    player.prepareToPlay (44100.0, n);
    player.tempoFactor->setValueNotifyingHost (player.tempoFactor->convertTo0to1 (0.73f));
    ASSERT_TRUE (player.loadMIDIFile (files.file ("type1")).wasOk());
    player.play();

    juce::AudioBuffer<float> audio (0, n);
    juce::MidiBuffer port;
    MidiBuffers ports;
    ports.add (&port);
    int written = 0;
    for (int block = 0; block < 1000000 && (block == 0 || player.isPlaying()); ++block)
    {
        port.clear();
        player.processBlockInternal (audio, ports);
        for (const auto m : port)
        {
            ASSERT_GE (m.samplePosition, 0);
            ASSERT_LT (m.samplePosition, n) << "block " << block;
            written += isBurstMessage ({ m.data, m.data + m.numBytes }) ? 0 : 1;
        }
    }
    EXPECT_EQ (written, (int) files.events ("type1").size()) << "every event once";
}

TEST (MIDIPlayerBlock, ControlInputReactsOnlyToTransportMessages)
{
    MidiTestFiles files;
    struct Case { std::vector<juce::uint8> message; bool playingAfter; int bursts; bool restarted; };
    const Case cases[] {
        { { 0xfa }, true, 1, true },          // Start: from 0
        { { 0xfc }, false, 1, false },        // Stop
        { { 0xfb }, true, 0, false },         // Continue while playing: nothing to do
        { { 0xff }, false, 1, false },        // System Reset: stop and rewind
        { { 0xf3, 0x01 }, true, 0, false },   // Song Select
        { { 0xf8 }, true, 0, false },         // clock
        { { 0x91, 0x3c, 0x40 }, true, 0, false },   // a note on channel 2
        { { 0xb3, 0x07, 0x10 }, true, 0, false },
        { { 0xf0, 0x7e, 0x01, 0xf7 }, true, 0, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.message));
        PlayerRig rig;
        ASSERT_TRUE (rig.player().loadMIDIFile (files.file ("type0")).wasOk());
        rig.player().play();
        rig.run (20);   // well into the file
        rig.clearRecorded();
        rig.send (0, c.message, rig.now() + 100);
        rig.run();
        EXPECT_EQ (rig.player().isPlaying(), c.playingAfter);
        EXPECT_EQ (burstsIn (rig.out (0)), c.bursts);
        bool firstNoteAgain = false;
        for (auto& e : rig.out (0))
            firstNoteAgain = firstNoteAgain || e.bytes == std::vector<juce::uint8> { 0xc0, 0x05 };
        EXPECT_EQ (firstNoteAgain, c.restarted);
    }

    // Stopped, Continue plays on from where it stood.
    PlayerRig rig;
    ASSERT_TRUE (rig.player().loadMIDIFile (files.file ("type0")).wasOk());
    rig.send (0, { 0xfa }, 0);
    rig.send (0, { 0xfc }, 512 * 10);
    rig.run (12);
    const double stoppedAt = rig.player().getPlayPosition();
    EXPECT_NEAR (stoppedAt, 10 * 512 / 48000.0, 1.0e-9);
    rig.send (0, { 0xfb }, rig.now());
    rig.run();
    EXPECT_NEAR (rig.player().getPlayPosition(), stoppedAt + 512 / 48000.0, 1.0e-9);
}

TEST (MIDIPlayerBlock, StopsLoopsAndSilencesAtTheEnd)
{
    MidiTestFiles files;
    PlayerRig rig;
    ASSERT_TRUE (rig.player().loadMIDIFile (files.file ("type0")).wasOk());
    const double end = rig.player().getFileEnd();
    EXPECT_NEAR (end, files.events ("type0").back().seconds, 1.0e-9) << "the last event, a controller";

    // Without looping: stops at the end, the next block silences.
    rig.player().play();
    rig.playToTheEnd (512);
    EXPECT_EQ (rig.player().getPlayPosition(), end);
    const auto out = rig.out (0);
    ASSERT_GE (out.size(), 48u);
    EXPECT_TRUE (isBurstMessage (out.back().bytes));
    EXPECT_EQ (burstsIn (out), 2) << "Play, and the end";

    // Looping: wraps to 0 with a burst, and plays the start again.
    rig.clearRecorded();
    rig.player().setLooping (true);
    rig.player().play();
    rig.runSamples ((juce::int64) (end * 48000.0) * 2 + 48000, 512);
    EXPECT_TRUE (rig.player().isPlaying());
    int starts = 0;
    for (auto& e : rig.out (0))
        starts += e.bytes == std::vector<juce::uint8> { 0xc0, 0x05 } ? 1 : 0;
    EXPECT_EQ (starts, 3);
    EXPECT_EQ (burstsIn (rig.out (0)), 3) << "Play, and two wraps";
}

TEST (MIDIPlayerBlock, TrackChoicePlaysOneTrackAndSilencesFirst)
{
    MidiTestFiles files;
    PlayerRig rig;
    ASSERT_TRUE (rig.player().loadMIDIFile (files.file ("type1")).wasOk());
    EXPECT_EQ (rig.player().getNumTracks(), 3);
    rig.player().play();
    rig.run (4);
    rig.clearRecorded();
    rig.player().selectTrack (3);   // the drums, channel 10
    rig.run (200);
    const auto out = rig.out (0);
    ASSERT_GE (out.size(), 49u);
    for (int i = 0; i < 48; ++i)
        EXPECT_TRUE (isBurstMessage (out[(size_t) i].bytes)) << "the burst comes first";
    for (auto& e : fileEvents (out))
        EXPECT_EQ (e.bytes.front() & 0x0f, 9) << "only the chosen track";
}

TEST (MIDIPlayerBlock, BadFilesLeaveAClearMessageAndNothingToPlay)
{
    MidiTestFiles files;
    struct Case { juce::File file; const char* words; };
    const Case cases[] {
        { files.file ("truncated"), "is not a complete standard MIDI file" },
        { files.file ("nowhere"), "cannot be found" },
        { test::sourceFolder().getChildFile ("README.md"), "is not a complete standard MIDI file" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        PlayerRig rig;
        ASSERT_TRUE (rig.player().loadMIDIFile (files.file ("type0")).wasOk());
        const auto result = rig.player().loadMIDIFile (c.file);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.words)) << result.getErrorMessage();
        EXPECT_EQ (rig.player().getProblem(), result.getErrorMessage());
        EXPECT_EQ (rig.player().getMIDIFilePath(), c.file.getFullPathName()) << "kept for the project";
        EXPECT_EQ (rig.player().getNumTracks(), 0);

        rig.clearRecorded();
        rig.send (0, { 0xfa }, rig.now());
        rig.run (10);
        EXPECT_EQ (burstsIn (rig.out (0)), 1);
        EXPECT_EQ (rig.out (0).size(), 48u) << "Start with no file gives only the burst";

        EXPECT_TRUE (rig.player().loadMIDIFile (files.file ("type0")).wasOk());
        EXPECT_TRUE (rig.player().getProblem().isEmpty()) << "a good load clears the message";
    }

    // A tempo change of 0 is ignored: the file keeps its 120 BPM and plays to its end.
    PlayerRig rig;
    ASSERT_TRUE (rig.player().loadMIDIFile (files.file ("tempo0")).wasOk());
    EXPECT_NEAR (rig.player().getFileEnd(), 1.0, 1.0e-9);
    rig.clearRecorded();
    const auto start = rig.now();
    rig.player().play();
    rig.playToTheEnd (512, 200);
    EXPECT_EQ (fileEvents (rig.out (0)), (std::vector<Event> { event ((double) start, { 0x90, 60, 90 }), event ((double) start + 48000, { 0x80, 60, 0 }) }));
}

TEST (MIDIPlayerBlock, CommandsFromAnotherThreadAreNeverLostInABlock)
{
    // Each Play rewinds; made while a block is running it must still take effect, so the
    // file's first message comes out once per Play.
    MidiTestFiles files;
    PlayerRig rig;
    ASSERT_TRUE (rig.player().loadMIDIFile (files.file ("type0")).wasOk());
    rig.run();
    rig.clearRecorded();

    constexpr int plays = 40;
    std::atomic<int> blocks { 0 };
    std::atomic<bool> done { false };
    std::thread editor ([&]
    {
        for (int k = 0; k < plays; ++k)
        {
            const int seen = blocks.load();
            while (blocks.load() < seen + 2)
                std::this_thread::yield();
            rig.player().play();
        }
        done = true;
    });
    while (! done.load())
    {
        rig.run();
        ++blocks;
    }
    editor.join();
    rig.run (2);

    int starts = 0;
    for (auto& e : rig.out (0))
        starts += e.bytes == std::vector<juce::uint8> { 0xc0, 0x05 } ? 1 : 0;
    EXPECT_EQ (starts, plays);
    EXPECT_EQ (rig.player().getNumRefusedCommands(), 0);
}

TEST (MIDIPlayerBlock, LoadsWhilePlayingFromAnotherThread)
{
    // The file is swapped under the audio thread's feet; every block plays one whole file or
    // nothing, and a load always stops at 0.
    MidiTestFiles files;
    PlayerRig rig;
    ASSERT_TRUE (rig.player().loadMIDIFile (files.file ("type1")).wasOk());
    std::atomic<bool> done { false };
    std::thread loader ([&]
    {
        for (int k = 0; k < 30; ++k)
        {
            EXPECT_TRUE (rig.player().loadMIDIFile (files.file (k % 2 == 0 ? "type0" : "type1")).wasOk());
            rig.player().play();
        }
        done = true;
    });
    while (! done.load())
        rig.run();
    loader.join();
    rig.run();
    EXPECT_EQ (rig.player().getNumTracks(), 3) << "type1 was loaded last";
    for (auto& e : rig.out (0))
        EXPECT_NE (e.bytes.front(), 0xff);
}

TEST (MIDIPlayerBlock, PlaysWithoutAllocatingOnceWarm)
{
    // Looping, with seeks and track changes from the editor's side now and then.
    MidiTestFiles files;
    PassThroughRig rig ("MIDI Player", 256);
    auto& player = rig.as<MIDIPlayer>();
    for (juce::int64 k = 0; k < 3000; ++k)
        rig.source->scheduleMidi (0, juce::MidiMessage::midiClock(), k * 256 + 11);   // ignored by the control input

    ASSERT_TRUE (player.loadMIDIFile (files.file ("type1")).wasOk());
    player.setLooping (true);
    player.play();

    for (int k = 0; k < 1000; ++k)   // a full loop and more: every buffer at its working size
        rig.callback();
    for (int k = 0; k < 2000; ++k)
    {
        if (k % 300 == 0)
            player.seek (0.1 * (k / 300));
        if (k % 700 == 0)
            player.selectTrack (k / 700 % 4);
        const ScopedAllocationCounter allocations;
        rig.callback();
        ASSERT_EQ (allocations.getCount(), 0u) << "callback " << k;
    }
    EXPECT_TRUE (player.isPlaying());
}

} // namespace
} // namespace deduvave::test
