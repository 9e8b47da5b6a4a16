/*
 * Tests the blocks that play a sound on demand, for what they play and for how they behave on the
 * audio thread. A test schedules values on a source, runs the graph in blocks of 256 samples and
 * reads audio and positions back from a sink; after a property change it delivers pending messages
 * before it checks the result. The later tests call the graph's processBlock directly, to count
 * allocations while sounds play, restart and end, or to render on a second thread while the main
 * one keeps swapping sounds.
 */
#include "PlaybackRig.h"
#include "engine/threads/ThreadChecks.h"
#include "TestSounds.h"

#include "blocks/audio/Click.h"
#include "blocks/audio/ClickSounds.h"
#include "blocks/audio/Playback.h"
#include "support/AllocationCounter.h"
#include "ui/structure/BlockGestureOf.h"

#include <thread>

namespace deduvave::test
{
namespace
{

TEST (Playback, PlayStopAndSetPositionFollowTheirInputs)
{
    TestSounds sounds;
    PlaybackRig rig;
    rig.load (sounds.sine ("ten.wav", 500.0, 1.0, 48000));
    ASSERT_NE (rig.playback.getStream(), nullptr);

    // "PlayFrom" is a fraction of the sound's length. This file lasts 1 s, so 0.5 is also 0.5 s,
    // and the positions, which are in seconds, can be compared with it directly.
    rig.playback.setProperty ("PlayFrom", 0.5);
    deliverPendingMessages();
    rig.at (0, -3.0);   // any value plays
    rig.g.run (1);
    ASSERT_FALSE (rig.sink.values[0].empty());
    EXPECT_NEAR (rig.sink.values[0].front().value, 0.5, 0.01) << "from \"Start from\"";
    EXPECT_TRUE (rig.playback.getStream()->isPlaying());

    rig.at (2, 0.25);   // set position while playing
    rig.g.run (1);
    // A block lasts 256 / 48000 = 0.0053 s, less than the tolerance, so it does not matter whether
    // a position stands for the start or the end of its block.
    EXPECT_NEAR (rig.sink.values[0].back().value, 0.25 + 256 / 48000.0, 0.01);
    deliverPendingMessages();
    // Setting the position also moves "Start from": 0.25 s of 1 s is stored as 0.25, and the later
    // plays of this sound start there.
    EXPECT_NEAR ((double) rig.playback.getProperty ("PlayFrom"), 0.25, 1e-9);

    rig.at (1, 0.0);    // any value stops
    rig.g.run (2);
    EXPECT_FALSE (rig.playback.getStream()->isPlaying());
    EXPECT_EQ (peakOf (rig.sink.audio[0], rig.sink.audio[0].size() - 256), 0.0f);

    // play and stop in one block: started, then stopped
    rig.at (0, 1.0);
    rig.at (1, 1.0, 3);
    rig.g.run (1);
    EXPECT_FALSE (rig.playback.getStream()->isPlaying());

    // an Alt-click reports 0.0 and plays from "Start from"
    rig.playback.getCustomActions().mouseDownHook (blockGestureOf (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
        juce::ModifierKeys::altModifier, 1.0f, 0, 0, 0, 0, nullptr, nullptr, {}, {}, {}, 1, false)));
    const auto before = rig.sink.values[0].size();
    rig.g.run (1);
    ASSERT_GE (rig.sink.values[0].size(), before + 2);
    EXPECT_EQ (rig.sink.values[0][before].value, 0.0);
    EXPECT_NEAR (rig.sink.values[0].back().value, 0.25 + 256 / 48000.0, 0.01);

    // the end: silence and no more positions; Play again starts from "Start from"
    rig.g.run (200);
    // The 200 blocks just run last 1.07 s, more than the whole sound, so it has ended wherever it
    // started.
    const auto ended = rig.sink.values[0].size();
    rig.g.run (4);
    EXPECT_EQ (rig.sink.values[0].size(), ended);
    EXPECT_EQ (peakOf (rig.sink.audio[0], rig.sink.audio[0].size() - 1024), 0.0f);

    // loading another file while playing stops it
    rig.at (0, 1.0);
    rig.g.run (2);
    rig.load (sounds.sine ("other.wav", 300.0, 1.0, 44100));
    rig.g.run (1);
    EXPECT_FALSE (rig.playback.getStream()->isPlaying());
}

TEST (Playback, SetPositionWithoutASoundLeavesStartFromAlone)
{
    PlaybackRig rig;
    rig.playback.setProperty ("PlayFrom", 0.3);
    deliverPendingMessages();
    // A position in seconds becomes a fraction only by dividing by the sound's length, and without
    // a sound there is none, so the property must keep its 0.3.
    rig.at (2, 2.5);
    rig.at (0, 1.0);
    rig.g.run (2);
    deliverPendingMessages();
    EXPECT_EQ ((double) rig.playback.getProperty ("PlayFrom"), 0.3) << "no 0 / 0";
    EXPECT_EQ (peakOf (rig.sink.audio[0]), 0.0f);
    EXPECT_TRUE (rig.sink.values[0].empty());
}

// A Click with its trigger input fed by a source and both outputs wired to a sink. The graph is
// declared before the references, because the constructor's initialisers obtain them from it.
struct ClickRig
{
    ClickRig() : source (g.add<SourceBlock> (0, 0, 1)), sink (g.add<SinkBlock> (2, 0, 0)), click (g.make<Click> ("Click"))
    {
        g.wire (source, GraphHarness::value (0), click, GraphHarness::value (0));
        g.wire (click, 0, sink, 0);
        g.wire (click, 1, sink, 1);
        g.prepare();
    }

    void trigger (double v, double offset = 0.0) { source.scheduleValue (0, v, (double) g.samplesRun + offset); }

    AudioGraph g { 48000.0, 256 };
    SourceBlock& source;
    SinkBlock& sink;
    Click& click;
};

TEST (Click, TheBuiltInSoundsAreMadeHereAndANewClickSoundsOnItsFirstTrigger)
{
    for (const auto& e : ClickSounds::entries())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (ClickSounds::getAssetsFolder().getChildFile (e.file)));
        ASSERT_NE (reader, nullptr) << e.file;
        EXPECT_LT (reader->lengthInSamples, reader->sampleRate * 0.2) << "short";
    }

    ClickRig rig;
    EXPECT_EQ (rig.click.getProperty ("ClickSound").toString(), "d19d5212145f4101a2d6bb77e3091929");
    ASSERT_NE (rig.click.getStream(), nullptr) << rig.click.getStatus();

    // The trigger lies 100 samples into the block, but sample 10 must sound already: a click
    // starts with the block its trigger falls in.
    rig.trigger (1.0, 100);
    rig.g.run (1);
    EXPECT_GT (peakOf (rig.sink.audio[0], 0, 256), 0.1f) << "from the block's first sample";
    EXPECT_GT (std::abs (rig.sink.audio[0][10]), 0.0f);
    rig.g.run (20);
    EXPECT_EQ (peakOf (rig.sink.audio[0], rig.sink.audio[0].size() - 256), 0.0f) << "a click ends by itself";

    // the last trigger of a block counts: 1 then 0 does not click
    rig.trigger (1.0, 1);
    rig.trigger (0.0, 2);
    rig.g.run (1);
    EXPECT_EQ (peakOf (rig.sink.audio[0], rig.sink.audio[0].size() - 256), 0.0f);

    // a trigger while sounding starts the click again from its beginning
    rig.trigger (1.0);
    rig.g.run (1);
    // Copied, since the next run appends to the same vector.
    const std::vector<float> first (rig.sink.audio[0].end() - 256, rig.sink.audio[0].end());
    rig.trigger (1.0);
    rig.g.run (1);
    const std::vector<float> second (rig.sink.audio[0].end() - 256, rig.sink.audio[0].end());
    // The comparison starts at sample 40, so the opening of the restart, where the two blocks may
    // differ, is left out.
    for (size_t i = 40; i < 256; i += 37)
        EXPECT_NEAR (first[i], second[i], 1e-6) << i;
}

TEST (Click, ChoicesCustomFilesAndBadChoicesKeepTheSoundBefore)
{
    TestSounds sounds;
    ClickRig rig;
    auto* builtIn = rig.click.getStream();
    ASSERT_NE (builtIn, nullptr);

    rig.click.setProperty ("ClickSound", ClickSounds::customChoice());
    deliverPendingMessages();
    EXPECT_EQ (rig.click.getStream(), builtIn) << "custom with no path keeps the click";
    EXPECT_TRUE (rig.click.getStatus().isNotEmpty());

    rig.click.setProperty ("ClickSoundCustomPath", sounds.sine ("tick.flac", 2000.0, 0.05, 44100).getFullPathName());
    deliverPendingMessages();
    auto* custom = rig.click.getStream();
    EXPECT_NE (custom, builtIn);
    EXPECT_TRUE (rig.click.getStatus().isEmpty());
    EXPECT_NEAR (custom->getLengthSeconds(), 0.05, 1e-3);

    rig.click.setProperty ("ClickSound", "ED269E15-1B30-4A8C-8F51-AD40284FB660");   // "Click 3", dashed, upper case
    deliverPendingMessages();
    auto* third = rig.click.getStream();
    ASSERT_NE (third, nullptr);
    EXPECT_NE (third, custom);
    EXPECT_TRUE (rig.click.getStatus().isEmpty());

    rig.click.setProperty ("ClickSoundCustomPath", "/nowhere.wav");   // reloads the built-in sound; the path plays no part
    deliverPendingMessages();
    EXPECT_TRUE (rig.click.getStatus().isEmpty());
    // Fetched again because the reload may have put another stream in place, and the check after
    // the refused choice needs the current one.
    third = rig.click.getStream();
    ASSERT_NE (third, nullptr);

    // An identifier that matches no entry is refused: the stream stays and the status says why, so
    // the block can still click.
    rig.click.setProperty ("ClickSound", "0123456789abcdef0123456789abcdef");
    deliverPendingMessages();
    EXPECT_EQ (rig.click.getStream(), third);
    EXPECT_TRUE (rig.click.getStatus().contains ("is not one of the click sounds"));

    rig.trigger (1.0);
    rig.g.run (1);
    EXPECT_GT (peakOf (rig.sink.audio[0]), 0.1f);
}

TEST (SoundBlocksSteadyState, PlayingClicksFilesAndSamplesAllocateNothing)
{
    TestSounds sounds;
    AudioGraph g (48000.0, 256);
    auto& source = g.add<SourceBlock> (1, 0, 4);
    source.setLevel (0, 0.5f);
    // PassBlock takes the place of SinkBlock here: SinkBlock keeps what it receives in growing
    // vectors, whose allocations would be counted.
    auto& sink = g.add<PassBlock> (2, 0, 1);
    const auto file = sounds.sine ("long.wav", 440.0, 5.0, 44100).getFullPathName();

    auto& click = g.make ("Click");
    auto& playback = g.make ("Playback");
    auto& sampler = g.make ("Sampler");
    sampler.setProperty ("Loop", true);
    for (auto* block : { &click, &playback, &sampler })
    {
        block->setProperty ("SoundPath", file);
        g.wire (source, GraphHarness::value (0), *block, GraphHarness::value (block == &sampler ? 1 : 0));
        g.wire (*block, 0, sink, 0);
        if (block->getNumValueOuts() > 0)
            g.wire (*block, GraphHarness::value (0), sink, GraphHarness::value (0));
    }
    g.wire (source, GraphHarness::value (1), sampler, GraphHarness::value (0));   // recording
    g.wire (source, GraphHarness::value (2), sampler, GraphHarness::value (3));   // pitch
    g.wire (source, 0, sampler, 1);
    deliverPendingMessages();
    g.prepare();

    for (int b = 0; b < 300; ++b)
    {
        source.scheduleValue (0, 1.0, b * 256.0 * 40);   // a click, a play, a gate every 40 blocks
        source.scheduleValue (1, b % 80 < 40 ? 1.0 : 0.0, b * 256.0 * 40 + 3);
        source.scheduleValue (2, 60.0 + b % 20, b * 256.0 * 40 + 5);
    }
    g.run (50);

    // The buffers are made before the counter, and processBlock is called directly, so that only
    // the graph's own work is counted.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const ScopedAudioThread audioThread;   // these callbacks stand for the device's
    const ScopedAllocationCounter allocations;
    for (int b = 0; b < 400; ++b)
        g.graph.processBlock (buffer, midi);
    EXPECT_EQ (allocations.getCount(), 0u);
}

// Compressed sounds are decoded in the callback: once the decoders are warm, playing, restarting
// and running into the end of a sound (a true one, one shorter than its header claims) allocate
// nothing there either.
TEST (SoundBlocksSteadyState, DecodingCompressedSoundsAllocatesNothing)
{
    TestSounds sounds;
    for (const juce::String ext : { ".flac", ".ogg", ".mp3" })
    {
        SCOPED_TRACE (ext);
        const auto tone = sounds.sine ("tone" + ext, 440.0, 0.5, 44100);
        // The copy claims 600 s, or 26460000 samples, for half a second of tone, so playing it
        // runs out of sound long before the length in its header.
        const auto lying = sounds.claiming (tone, "lying" + ext, (juce::int64) 600 * 44100);

        AudioGraph g (48000.0, 256);
        auto& source = g.add<SourceBlock> (0, 0, 1);
        auto& sink = g.add<PassBlock> (2, 0, 1);
        auto& click = g.make ("Click");
        click.setProperty ("ClickSound", ClickSounds::customChoice());
        click.setProperty ("ClickSoundCustomPath", lying.getFullPathName());
        auto& playback = g.make ("Playback");
        playback.setProperty ("SoundPath", tone.getFullPathName());
        for (auto* block : { &click, &playback })
        {
            g.wire (source, GraphHarness::value (0), *block, GraphHarness::value (0));
            g.wire (*block, 0, sink, 0);
        }
        deliverPendingMessages();
        g.prepare();

        // A play every 2.7 s (past the end of the sound, and of the search for it), one every
        // 0.1 s, and one on every block.
        for (int b = 0; b < 1600; ++b)
            if (b < 1000 ? b % 500 == 0 : b < 1400 ? b % 19 == 0 : true)
                source.scheduleValue (0, 1.0, b * 256.0);
        // The warm-up takes in the plays at blocks 0 and 500, so each decoder has been started
        // twice before counting begins. The counted blocks, 600 to 1599, hold the plays on every
        // 19th block from 1007 on and those on every block from 1400 on.
        g.run (600);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const ScopedAudioThread audioThread;
        const ScopedAllocationCounter allocations;
        for (int b = 600; b < 1600; ++b)
            g.graph.processBlock (buffer, midi);
        EXPECT_EQ (allocations.getCount(), 0u);
    }
}

TEST (SoundBlocksCrossThread, SoundsSwappedByLoadsWhileAnotherThreadPlaysThem)
{
    TestSounds sounds;
    const juce::File files[] { sounds.sine ("s1.wav", 300.0, 0.3, 44100), sounds.sine ("s2.ogg", 600.0, 0.2, 48000),
                               sounds.sine ("s3.flac", 900.0, 0.1, 96000) };
    ClickRig rig;
    auto& playback = rig.g.make<Playback> ("Playback");
    rig.g.wire (playback, 0, rig.sink, 0);
    rig.g.wire (rig.source, GraphHarness::value (0), playback, GraphHarness::value (0));
    // Prepared a second time, because the rig's constructor prepared the graph before this
    // Playback was added.
    rig.g.prepare();
    for (int b = 0; b < 100000; ++b)
        rig.source.scheduleValue (0, 1.0, b * 256.0 * 3);

    std::atomic<bool> stop { false };
    std::atomic<int> rendered { 0 };
    // Until the join, the main thread's own checks use only the atomic counter. No ASSERT may
    // stand between here and the join: returning early would destroy a joinable std::thread, which
    // ends the program.
    std::thread audio ([&]
    {
        const ScopedAudioThread audioThread;
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            rig.g.graph.processBlock (buffer, midi);
            ++rendered;
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        playback.setProperty ("SoundPath", files[i % 3].getFullPathName());
        // Even rounds ask for the custom file and odd ones for a built-in sound, so the click
        // switches between the two kinds. The index reaches 5, so at least six entries are needed.
        rig.click.setProperty ("ClickSound", i % 2 == 0 ? ClickSounds::customChoice() : ClickSounds::choiceOf (ClickSounds::entries()[i % 6]));
        rig.click.setProperty ("ClickSoundCustomPath", files[(i + 1) % 3].getFullPathName());
        pumpMessages (2);
    }
    const int before = rendered.load();
    // Waits for 20 more callbacks, so that blocks are also rendered after the last load; the
    // thread must then be joined before the rig it uses goes out of scope.
    pumpUntil ([&] { return rendered.load() > before + 20; }, 5000);
    stop = true;
    audio.join();
    EXPECT_GT (rendered.load(), 60);
    EXPECT_NE (playback.getStream(), nullptr);
}

} // namespace
} // namespace deduvave::test
