/*
 * Tests a block that plays a loaded sound or its own recording, at a speed set by pitch.
 * SamplerRig wires its value inputs to a source and its output to a sink; a test loads a file,
 * schedules gate, pitch, position or record events, runs blocks of 256 samples and reads position,
 * speed and audio back. Events travel through the graph, while property changes need the message
 * queue, so the rig's load and set deliver pending messages at once. The tests at the end use
 * files whose headers claim more than they hold, and check the length, status and sound that
 * result.
 */
#include "AudioGraph.h"
#include "TestSounds.h"

#include "blocks/audio/Sampler.h"
#include "blocks/audio/SoundFiles.h"

namespace deduvave::test
{
namespace
{

// A Sampler with its four value inputs and both audio inputs fed by a source.
struct SamplerRig
{
    // Of the source's outputs only the values are wired here; a test that records wires audio
    // input 1 itself. The graph is prepared last, so a test can run blocks straight away.
    explicit SamplerRig (double rate = 44100.0)
        : g (rate, 256), source (g.add<SourceBlock> (2, 0, 4)), sink (g.add<SinkBlock> (1, 0, 1)),
          sampler (g.make<Sampler> ("Sampler"))
    {
        for (int pin = 0; pin < 4; ++pin)
            g.wire (source, GraphHarness::value (pin), sampler, GraphHarness::value (pin));
        g.wire (sampler, 0, sink, 0);
        g.wire (sampler, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();
    }

    void load (const juce::File& f) { sampler.setProperty ("SoundPath", f.getFullPathName()); deliverPendingMessages(); }
    void set (const juce::String& name, const juce::var& v) { sampler.setProperty (name, v); deliverPendingMessages(); }
    void at (Sampler::Input pin, double value, double offset = 0.0) { source.scheduleValue ((int) pin, value, (double) g.samplesRun + offset); }
    const std::vector<float>& out() const { return sink.audio[0]; }
    // The index in out() at which the next block will start, since the sink stores every sample
    // run.
    size_t now() const { return (size_t) g.samplesRun; }

    AudioGraph g;
    SourceBlock& source;
    SinkBlock& sink;
    Sampler& sampler;
};

TEST (Sampler, ASoundPlaysAtItsTruePitchAtAnyRateAndPitchChangesTheSpeed)
{
    TestSounds sounds;
    const auto file = sounds.sine ("s48.wav", 500.0, 1.0, 48000);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        SamplerRig rig (rate);
        rig.load (file);
        ASSERT_NE (rig.sampler.getSound(), nullptr);
        // 48000 frames at each device rate: the sound is held at the rate of its file and
        // converted while it plays.
        EXPECT_EQ (rig.sampler.getSound()->forward.getNumSamples(), 48000);

        rig.at (Sampler::gateInput, 1.0);
        rig.g.run ((int) (rate * 0.2 / 256));
        EXPECT_NEAR (frequencyOf (rig.out(), 100, rig.now(), rate), 500.0, 1.5);
        EXPECT_NEAR (peakOf (rig.out(), 100), 0.5f, 0.02f);

        const auto from = rig.now();
        rig.at (Sampler::pitchInput, 81.0);   // an octave up from the base pitch 69
        rig.g.run ((int) (rate * 0.1 / 256));
        // 81 is 12 semitones above the base pitch of 69, and 1.0594631 to the 12th is 2, so 500 Hz
        // becomes 1000 Hz. The ratio is the same at each device rate, so it holds the pitch alone.
        EXPECT_NEAR (rig.sampler.getSpeedRatio(), std::pow (1.059463094359295, 12.0), 1e-12);
        EXPECT_NEAR (frequencyOf (rig.out(), from + 300, rig.now(), rate), 1000.0, 3.0);

        rig.g.unwire (rig.source, GraphHarness::value (Sampler::pitchInput), rig.sampler, GraphHarness::value (Sampler::pitchInput));
        rig.g.run (2);
        EXPECT_EQ (rig.sampler.getSpeedRatio(), 1.0) << "removing the Pitch wire brings the speed back to 1";
    }
}

TEST (Sampler, PositionsStayInsideTheSoundWhateverAsksOtherwise)
{
    TestSounds sounds;
    SamplerRig rig (96000.0);   // above the file's rate: positions in seconds reach past the end
    rig.load (sounds.sine ("short.wav", 1000.0, 0.1, 44100));
    const auto length = rig.sampler.getSound()->forward.getNumSamples();

    struct Case { const char* what; std::function<void()> ask; };
    const Case cases[] {
        { "Start from 1", [&] { rig.set ("PlayFrom", 1.0); rig.at (Sampler::gateInput, 1.0); } },
        { "a position past the end", [&] { rig.at (Sampler::gateInput, 1.0); rig.at (Sampler::positionInput, 50.0, 1); } },
        { "a negative position", [&] { rig.at (Sampler::gateInput, 1.0); rig.at (Sampler::positionInput, -4.0, 1); } },
        { "a position that is no number", [&] { rig.at (Sampler::gateInput, 1.0); rig.at (Sampler::positionInput, std::nan (""), 1); } },
    };

    for (const auto& c : cases)
    {
        c.ask();
        rig.g.run (1);
        EXPECT_GE (rig.sampler.getPosition(), 0) << c.what;
        EXPECT_LE (rig.sampler.getPosition(), length) << c.what;
        // The sine peaks at 0.5, so a sample of 1 or more, or one that is not finite, would point
        // to a read outside the sound.
        for (float v : rig.out())
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 1.0f) << c.what;
        rig.g.run (2);
    }

    deliverPendingMessages();
    EXPECT_GE ((double) rig.sampler.getProperty ("PlayFrom"), 0.0);
    EXPECT_LE ((double) rig.sampler.getProperty ("PlayFrom"), 1.0);
}

TEST (Sampler, PositionWithoutASoundLeavesStartFromAlone)
{
    SamplerRig rig;
    rig.set ("PlayFrom", 0.4);
    // Without a sound there is no length to turn 3.0 s into a fraction, so "Start from" must stay
    // at 0.4, and the gate in the same block must give silence.
    rig.at (Sampler::positionInput, 3.0);
    rig.at (Sampler::gateInput, 1.0);
    rig.g.run (2);
    deliverPendingMessages();
    EXPECT_EQ ((double) rig.sampler.getProperty ("PlayFrom"), 0.4) << "no 0 / 0";
    EXPECT_EQ (peakOf (rig.out()), 0.0f);
}

TEST (Sampler, LoopWrapsWithoutAGapAndOnceStopsAtTheEnd)
{
    TestSounds sounds;
    SamplerRig rig;
    rig.load (sounds.sine ("loop.wav", 441.0, 0.1, 44100));   // 44.1 whole cycles: no step at the seam
    rig.set ("Loop", true);
    rig.at (Sampler::gateInput, 1.0);
    // 60 blocks are 15360 samples, at one frame a sample: three rounds of 4410 and 2130 frames of
    // the fourth. That is why the samples from 13000 to 15000 are checked.
    rig.g.run (60);
    EXPECT_LT (rig.sampler.getPosition(), 4410);
    EXPECT_TRUE (rig.sampler.isPlaying());
    EXPECT_GT (peakOf (rig.out(), 13000, 15000), 0.45f) << "still sounding after three rounds";

    rig.set ("Loop", false);
    const auto events = rig.sink.values[0].size();
    // About 2280 frames, or nine blocks, are left of the round. The rest of the 40 blocks must add
    // silence and no positions, hence the limit of 20 further events.
    rig.g.run (40);
    EXPECT_FALSE (rig.sampler.isPlaying());
    EXPECT_EQ (rig.sampler.getPosition(), 4410);
    EXPECT_EQ (peakOf (rig.out(), rig.out().size() - 2000), 0.0f);
    const auto& positions = rig.sink.values[0];
    ASSERT_GT (positions.size(), events);
    EXPECT_NEAR (positions.back().value, 0.1, 1e-9) << "the end is reported once";
    EXPECT_LT (positions.size(), events + 20);
}

TEST (Sampler, AStereoFileIsMixedToMonoAndReverseContinuesAtTheSameIndex)
{
    TestSounds sounds;
    ASSERT_TRUE (sounds.run ("sox -n -r 44100 -c 2 st.wav synth 0.5 sine 1000 vol 0.6 remix 1 0"));
    SamplerRig rig;
    rig.load (sounds.file ("st.wav"));
    ASSERT_NE (rig.sampler.getSound(), nullptr);
    // Left peaks at 0.6 and right is silent, so the mono sound peaks at (0.6 + 0) x 0.5 = 0.3.
    EXPECT_NEAR (rig.sampler.getSound()->forward.getMagnitude (0, 0, 22050), 0.3f, 0.01f) << "(L + R) x 0.5";

    const auto& sound = *rig.sampler.getSound();
    for (int i : { 0, 100, 22049 })
        EXPECT_EQ (sound.reversed.getSample (0, i), sound.forward.getSample (0, 22049 - i));

    rig.at (Sampler::gateInput, 1.0);
    rig.g.run (4);
    const auto at = rig.sampler.getPosition();
    // Reverse changes the buffer that is read, not the index, which still counts up. At index
    // 1024, for instance, reading goes on at reversed[1024], which is the frame forward[21025].
    rig.set ("Reverse", true);
    rig.g.run (1);
    EXPECT_EQ (rig.sampler.getPosition(), at + 256);
}

TEST (Sampler, RecordsItsSecondInputCappedAndPlaysTheRecording)
{
    SamplerRig rig;
    rig.source.setLevel (1, 0.25f);
    rig.g.wire (rig.source, 1, rig.sampler, 1);
    // Value 1 selects the recording as the sound to play, which the gate further down relies on.
    rig.set ("SoundSource", 1);

    rig.at (Sampler::recordInput, 1.0);
    rig.g.run (10);
    EXPECT_EQ (rig.sampler.getRecordedCount(), 2560);

    // a last Record event that is positive starts again from 0; a last one of 0 records nothing
    rig.at (Sampler::recordInput, 1.0);
    rig.g.run (2);
    EXPECT_EQ (rig.sampler.getRecordedCount(), 512);
    rig.at (Sampler::recordInput, 1.0);
    rig.at (Sampler::recordInput, 0.0, 5);
    rig.g.run (2);
    // The last Record event of the block was 0, so nothing is added, and the 512 samples recorded
    // before stay to be played.
    EXPECT_EQ (rig.sampler.getRecordedCount(), 512);

    rig.at (Sampler::gateInput, 1.0);
    rig.g.run (1);
    EXPECT_NEAR (peakOf (rig.out(), rig.out().size() - 250), 0.25f, 1e-4) << "the recording plays";

    // recording stops at its cap and never grows
    rig.at (Sampler::recordInput, 1.0);
    // Runs about 20 blocks more than the cap takes, so a recording that did not stop would be
    // thousands of samples too long.
    rig.g.run ((int) (Sampler::maxRecordSeconds * 44100 / 256) + 20);
    EXPECT_EQ (rig.sampler.getRecordedCount(), (juce::int64) (Sampler::maxRecordSeconds * 44100));

    // preparing again empties the recording and its count together
    rig.g.graph.releaseResources();
    rig.g.prepare();
    rig.at (Sampler::recordInput, 0.0);
    // The 0 starts no recording, so any count other than 0 would be left over from before the
    // release.
    rig.g.run (1);
    EXPECT_EQ (rig.sampler.getRecordedCount(), 0);
}

TEST (Sampler, GatesBasePitchAndRowsFollowTheirRules)
{
    TestSounds sounds;
    SamplerRig rig;
    rig.load (sounds.sine ("g.wav", 1000.0, 1.0, 44100));

    rig.at (Sampler::gateInput, 1.0);
    rig.at (Sampler::gateInput, 0.0, 1);
    rig.g.run (1);
    EXPECT_FALSE (rig.sampler.isPlaying()) << "the last gate counts; 0 is no start";

    rig.set ("StopOnGateOff", true);
    rig.at (Sampler::gateInput, 1.0);
    rig.g.run (3);
    EXPECT_TRUE (rig.sampler.isPlaying()) << "blocks without gate events do not stop";
    rig.at (Sampler::gateInput, -1.0);
    rig.g.run (1);
    EXPECT_FALSE (rig.sampler.isPlaying());

    // The last pair leaves the base pitch at 60, which the speed check below uses.
    for (auto [typed, kept] : { std::pair<double, double> { 200.0, 127.0 }, { -5.0, 0.0 }, { 60.0, 60.0 } })
    {
        rig.set ("BasePitch", typed);
        EXPECT_EQ ((double) rig.sampler.getProperty ("BasePitch"), kept);
    }
    rig.at (Sampler::pitchInput, 0.0);   // counts as 0.0001
    rig.g.run (1);
    // 60 semitones down is five octaves, so the ratio is close to 1/32 and never 0.
    EXPECT_NEAR (rig.sampler.getSpeedRatio(), std::pow (1.059463094359295, 0.0001 - 60.0), 1e-12);

    rig.sampler.onPropertySet ("Play", juce::var());
    rig.g.run (1);
    EXPECT_TRUE (rig.sampler.isPlaying());
    rig.sampler.onPropertySet ("Stop", juce::var());
    rig.g.run (1);
    EXPECT_FALSE (rig.sampler.isPlaying());
}

// A WAV header's data length is the file's word: a file of a few bytes claiming megabytes
// (or gigabytes) of frames once made a Sampler hold them all.
TEST (Sampler, AFileClaimingMoreFramesThanItsBytesCarryHoldsOnlyWhatItCarries)
{
    // Builds a PCM WAV whose header and content can disagree: claimedBytes goes into the data
    // chunk's length, but only `frames` frames are written after it. JUCE's writeInt and
    // writeShort are little-endian, as WAV needs.
    const auto wav = [] (int channels, int bits, juce::uint32 claimedBytes, int frames)
    {
        juce::MemoryOutputStream out;
        const auto frameBytes = channels * bits / 8;
        out.write ("RIFF", 4);
        // The RIFF length counts what follows it: 4 bytes for WAVE, 24 for the format chunk and 8
        // for the data chunk's header make 36, plus the data.
        out.writeInt ((int) (36 + claimedBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (8000);
        out.writeInt (8000 * frameBytes);
        out.writeShort ((short) frameBytes);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt ((int) claimedBytes);
        out.writeRepeatedByte (bits == 8 ? 0xc0 : 0x10, (size_t) (frames * frameBytes));
        return out.getMemoryBlock();
    };

    struct Case { const char* name; int channels, bits; juce::uint32 claimed; int frames; };
    const Case cases[] {
        { "8 bits, mono, 16 MB claimed", 1, 8, 16u << 20, 1000 },
        { "16 bits, stereo, 16 MB claimed", 2, 16, 16u << 20, 700 },
        { "as many as it claims", 1, 16, 2000, 1000 },
        { "one byte short of a frame", 2, 16, 16u << 20, 0 },
    };

    TestSounds sounds;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = wav (c.channels, c.bits, c.claimed, c.frames);
        // A frame of 16-bit stereo takes 4 bytes, so 3 bytes make none: the sound must exist and
        // hold 0 frames.
        if (c.frames == 0)
            bytes.append ("\x10\x10\x10", 3);
        const auto file = sounds.file ("claims.wav");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        // What the claim is cut to: the frames that follow, and the block says so.
        const auto fits = (juce::int64) c.claimed <= (juce::int64) c.frames * c.channels * c.bits / 8;

        SamplerRig rig;
        rig.load (file);
        ASSERT_NE (rig.sampler.getSound(), nullptr) << rig.sampler.getStatus();
        const auto held = rig.sampler.getSound()->forward.getNumSamples();
        EXPECT_EQ (held, c.frames);
        EXPECT_EQ (rig.sampler.getSound()->reversed.getNumSamples(), held);
        // Only the third case fits: 2000 bytes claimed against 1000 x 1 x 16 / 8 = 2000. It must
        // load without the note about its header.
        EXPECT_EQ (rig.sampler.getStatus().contains ("is shorter than its header says"), ! fits) << rig.sampler.getStatus();

        // The same bytes fetched from the web are held the same way.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto fetched = SoundFiles::openMemory (formats, bytes);
        ASSERT_NE (fetched, nullptr);
        EXPECT_EQ (fetched->lengthInSamples, held);
    }
}

// A compressed file decodes to far more than its bytes, and its header says how long the sound
// is: a few kilobytes could claim hours and make a Sampler reserve gigabytes.
struct CompressedSounds
{
    /** A 48 kHz sine of 0.5 s followed by 1 s of silence (two of the pieces a sound is read
        in), in the format the extension says. */
    juce::File make (const juce::String& ext)
    {
        const auto name = "tone" + ext;
        // lame makes the MP3 from a WAV that sox writes first; the other formats come from sox
        // directly.
        if (ext == ".mp3")
            sounds.run ("sox -n -r 48000 -b 16 tone.wav synth 0.5 sine 500 vol 0.5 pad 0 1 && lame --quiet -b 192 tone.wav " + name);
        else
            sounds.run ("sox -n -r 48000 " + name + " synth 0.5 sine 500 vol 0.5 pad 0 1");
        return sounds.file (name);
    }

    TestSounds sounds;
};

TEST (Sampler, ACompressedSoundClaimingHoursIsRefusedAndTheSoundBeforeIsDropped)
{
    CompressedSounds compressed;
    const auto good = compressed.sounds.sine ("good.wav", 500.0, 0.1, 48000);

    for (const juce::String ext : { ".flac", ".ogg", ".mp3" })
    {
        SCOPED_TRACE (ext);
        // 3 x 3600 x 48000 is 518400000 samples, nine times the 57600000 a Sampler takes, in a
        // file under 200 KB. The length in the header alone must lead to the refusal.
        const auto hours = compressed.sounds.claiming (compressed.make (ext), "hours" + ext, (juce::int64) 3 * 3600 * 48000);
        ASSERT_LT (hours.getSize(), 200 * 1024);

        SamplerRig rig (48000.0);
        rig.load (good);
        ASSERT_NE (rig.sampler.getSound(), nullptr);

        rig.load (hours);
        // This refusal leaves no sound at all, so a gate cannot go on playing the file loaded
        // before.
        EXPECT_EQ (rig.sampler.getSound(), nullptr);
        EXPECT_EQ (rig.sampler.getStatus(), "The sound \"" + hours.getFullPathName() + "\" is 3 hours long: a Sampler holds at most "
                                            "20 minutes of it (57600000 samples at 48000 Hz)");

        // Silent when asked to play; the same file loads again once it is mended.
        rig.at (Sampler::gateInput, 1.0);
        rig.g.run (10);
        EXPECT_EQ (peakOf (rig.out(), 0), 0.0f);
        rig.load (good);
        EXPECT_NE (rig.sampler.getSound(), nullptr);
        EXPECT_EQ (rig.sampler.getStatus(), juce::String());
    }
}

TEST (Sampler, ACompressedSoundClaimingMoreThanItHoldsHoldsWhatDecodesAndATrueOneAllItSays)
{
    CompressedSounds compressed;

    for (const juce::String ext : { ".flac", ".ogg", ".mp3" })
    {
        SCOPED_TRACE (ext);
        const auto tone = compressed.make (ext);
        // Ten minutes: under the limit, so only what decodes may be made room for.
        const auto long10 = compressed.sounds.claiming (tone, "minutes" + ext, (juce::int64) 600 * 48000);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> truthful (formats.createReaderFor (tone)), lying (formats.createReaderFor (long10));
        ASSERT_NE (truthful, nullptr);
        ASSERT_NE (lying, nullptr);
        ASSERT_GE (truthful->lengthInSamples, 72000);
        // An MPEG-1 Layer III frame holds 1152 samples, so the claim may fall short of ten minutes
        // by less than one such frame.
        ASSERT_GT (lying->lengthInSamples, 600 * 48000 - 1152) << "the header claims ten minutes";

        // The truthful header: all it says, the silence at its end too.
        SamplerRig rig (48000.0);
        rig.load (tone);
        ASSERT_NE (rig.sampler.getSound(), nullptr) << rig.sampler.getStatus();
        // Copied, because loading the next file replaces the sound that this buffer belongs to.
        const auto whole = rig.sampler.getSound()->forward;
        EXPECT_EQ (whole.getNumSamples(), truthful->lengthInSamples);
        EXPECT_EQ (rig.sampler.getStatus(), juce::String());

        // The lying one: the sound, not ten minutes. An Ogg page's last block may decode a
        // little past the end its true length would have cut.
        rig.load (long10);
        ASSERT_NE (rig.sampler.getSound(), nullptr) << rig.sampler.getStatus();
        EXPECT_TRUE (rig.sampler.getStatus().startsWith ("The sound \"" + long10.getFullPathName() + "\" is shorter than its header says: it holds "))
            << rig.sampler.getStatus();
        EXPECT_TRUE (rig.sampler.getStatus().endsWith (" minutes (" + juce::String (lying->lengthInSamples) + " samples) the header claims")
                     || rig.sampler.getStatus().endsWith (" seconds (" + juce::String (lying->lengthInSamples) + " samples) the header claims"))
            << rig.sampler.getStatus();
        const auto& held = rig.sampler.getSound()->forward;
        // 24000 samples are the 0.5 s of tone. The silence after it may be missing in part or
        // whole, so only the tone is required.
        EXPECT_GE (held.getNumSamples(), 24000);
        EXPECT_LE (held.getNumSamples(), whole.getNumSamples() + 2048);
        EXPECT_EQ (rig.sampler.getSound()->reversed.getNumSamples(), held.getNumSamples());

        // Over the tone, both files must decode to the very same samples: a false length must not
        // change what is heard.
        for (int i = 0; i < 24000; ++i)
            ASSERT_EQ (held.getSample (0, i), whole.getSample (0, i)) << i;

        // Played through the graph: the tone, then the end of what it holds.
        rig.at (Sampler::gateInput, 1.0);
        const auto from = rig.now();
        // Enough blocks for the whole sound and at least 4800 samples more: for 72000 held, 76800
        // / 256 + 1 = 301. Playing has to end on its own by then.
        rig.g.run ((held.getNumSamples() + 4800) / 256 + 1);
        EXPECT_NEAR (peakOf (rig.out(), from + 256), 0.5f, 0.03f);
        EXPECT_FALSE (rig.sampler.isPlaying());
    }
}

} // namespace
} // namespace deduvave::test
