#include "PlaybackRig.h"
#include "LoopbackHttpServer.h"
#include "TestSounds.h"

#include "blocks/audio/Click.h"
#include "blocks/audio/ClickSounds.h"
#include "blocks/audio/DecodedEnd.h"
#include "blocks/audio/Playback.h"
#include "blocks/audio/Sampler.h"
#include "blocks/audio/SoundBlock.h"
#include "blocks/audio/SoundFiles.h"

#include <algorithm>

namespace deduvave::test
{
namespace
{

// A Playback wired to a sink, its three value inputs fed by a source.

TEST (SoundFiles, EveryFormatPlaysAtItsTruePitchAndLength)
{
    TestSounds sounds;
    struct Case { const char* name; int rate; const char* extra; double lengthTolerance; };
    const Case cases[] {
        { "a16.wav", 44100, "-b 16", 0.0 },
        { "a24.wav", 48000, "-b 24", 0.0 },
        { "a.aiff", 96000, "-b 16", 0.0 },
        { "a.flac", 44100, "", 0.0 },
        { "a.ogg", 48000, "", 0.001 },
        { "a.mp3", 44100, "", 0.06 },   // the encoder pads the start and the end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = sounds.sine (c.name, 1000.0, 0.5, c.rate, c.extra);
        ASSERT_TRUE (file.existsAsFile());

        PlaybackRig rig (48000.0);
        rig.load (file.getFullPathName());
        ASSERT_NE (rig.playback.getStream(), nullptr) << rig.playback.getStatus();
        EXPECT_TRUE (rig.playback.getStatus().isEmpty());
        EXPECT_NEAR (rig.playback.getStream()->getLengthSeconds(), 0.5, c.lengthTolerance + 1e-6);

        rig.at (0, 1.0);
        rig.g.run (120, 256);   // 0.64 s: the whole sound and then silence
        const auto& out = rig.sink.audio[0];
        EXPECT_NEAR (frequencyOf (out, 2400, 19200, 48000.0), 1000.0, 2.0) << "resampled to the device rate";
        EXPECT_NEAR (peakOf (out, 2400, 19200), 0.5f, 0.03f);
        EXPECT_NEAR (peakOf (rig.sink.audio[1], 2400, 19200), 0.5f, 0.03f) << "a mono file sounds on both outputs";
        EXPECT_EQ (peakOf (out, 26400), 0.0f) << "silent after the end";
        EXPECT_FALSE (rig.playback.getStream()->isPlaying());
    }
}

TEST (SoundFiles, PathsResolveAgainstTheApplicationFolderOrHomeAndFailuresSayWhy)
{
    TestSounds sounds;
    const auto exeFolder = SoundFiles::getApplicationFolder();
    EXPECT_EQ (SoundFiles::resolvePath ("~/x.wav"), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("x.wav"));
    EXPECT_EQ (SoundFiles::resolvePath ("dir/x.wav"), exeFolder.getChildFile ("dir/x.wav"));
    EXPECT_EQ (SoundFiles::resolvePath (""), exeFolder);
    EXPECT_EQ (SoundFiles::resolvePath ("/abs/x.wav"), juce::File ("/abs/x.wav"));

    // a relative path beside the executable, whatever the working folder
    auto besideExe = exeFolder.getChildFile ("deduvave-test-" + juce::Uuid().toString());
    besideExe.createDirectory();
    sounds.sine ("rel.wav", 440.0, 0.2, 44100).copyFileTo (besideExe.getChildFile ("rel.wav"));
    const auto previous = juce::File::getCurrentWorkingDirectory();
    sounds.folder.setAsCurrentWorkingDirectory();

    PlaybackRig rig;
    rig.load (besideExe.getFileName() + "/rel.wav");
    EXPECT_NE (rig.playback.getStream(), nullptr) << rig.playback.getStatus().toStdString() << " | "
                                                  << besideExe.getChildFile ("rel.wav").existsAsFile();
    previous.setAsCurrentWorkingDirectory();
    besideExe.deleteRecursively();

    const auto notSound = sounds.file ("notes.txt");
    notSound.replaceWithText ("no sound");
    struct Case { juce::String path, status; };
    const Case cases[] {
        { "", "No sound file chosen" },
        { sounds.folder.getFullPathName(), "is a folder, not a sound file" },
        { sounds.file ("missing.wav").getFullPathName(), "does not exist" },
        { "missing.wav", "does not exist" },   // never tried as a web address
        { notSound.getFullPathName(), "could not be read" },
    };
    for (const auto& c : cases)
    {
        rig.load (c.path);
        EXPECT_EQ (rig.playback.getStream(), nullptr) << c.path;
        EXPECT_TRUE (rig.playback.getStatus().contains (c.status)) << c.path << ": " << rig.playback.getStatus();
        EXPECT_FALSE (rig.playback.isFetching()) << c.path;
        EXPECT_EQ (rig.playback.getCustomActions().labelHook(), rig.playback.getStatus());
    }
}

TEST (SoundFiles, WebAddressesAreFetchedWithoutBlockingAndFailuresAreReported)
{
    TestSounds sounds;
    const auto good = sounds.sine ("web.wav", 1000.0, 0.3, 44100);
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));

    LoopbackHttpServer server;
    ASSERT_GT (server.getPort(), 0);
    server.serve ("/good.wav", { 200, goodBytes, 0, -1 });
    server.serve ("/slow.wav", { 200, goodBytes, 3000, -1 });
    juce::MemoryBlock bigBytes (goodBytes);
    bigBytes.append (goodBytes.getData(), goodBytes.getSize());
    server.serve ("/big.wav", { 200, bigBytes, 0, -1 });
    server.serve ("/text", { 200, juce::MemoryBlock ("<html>no sound</html>", 21), 0, -1 });

    const auto saved = UrlFetch::defaultLimits;
    UrlFetch::defaultLimits = { 800, (juce::int64) goodBytes.getSize() + 1000 };

    struct Case { const char* path; bool loads; const char* status; };
    const Case cases[] {
        { "/good.wav", true, "" },
        { "/slow.wav", false, "took too long" },
        { "/big.wav", false, "is larger than" },
        { "/missing.wav", false, "answered 404" },
        { "/text", false, "sent no sound" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        PlaybackRig rig;
        const auto started = juce::Time::getMillisecondCounter();
        rig.playback.setProperty ("SoundPath", server.url (c.path));
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 200u) << "the message thread is not held";
        EXPECT_TRUE (rig.playback.isFetching());
        EXPECT_TRUE (rig.playback.getStatus().startsWith ("Fetching"));
        ASSERT_TRUE (pumpUntil ([&] { return ! rig.playback.isFetching(); }, 10000));
        EXPECT_EQ (rig.playback.getStream() != nullptr, c.loads) << rig.playback.getStatus();
        EXPECT_TRUE (rig.playback.getStatus().contains (c.status)) << rig.playback.getStatus();

        if (c.loads)
        {
            rig.at (0, 1.0);
            rig.g.run (20, 256);
            EXPECT_NEAR (frequencyOf (rig.sink.audio[0], 500, 5000, 48000.0), 1000.0, 2.0);
        }
    }

    // a Sampler fetches too, and keeps the bytes it decoded
    {
        AudioGraph g;
        auto& sampler = g.make<Sampler> ("Sampler");
        sampler.setProperty ("SoundPath", server.url ("/good.wav"));
        ASSERT_TRUE (pumpUntil ([&] { return ! sampler.isFetching(); }, 10000));
        ASSERT_NE (sampler.getSound(), nullptr) << sampler.getStatus();
        EXPECT_EQ (sampler.getSound()->forward.getNumSamples(), (int) (0.3 * 44100));
    }

    // a block deleted while it fetches takes its fetch with it at once
    {
        auto rig = std::make_unique<PlaybackRig>();
        rig->playback.setProperty ("SoundPath", server.url ("/slow.wav"));
        const auto started = juce::Time::getMillisecondCounter();
        rig.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1500u);
    }
    UrlFetch::defaultLimits = saved;
}

/** A sound block of a type wired to a sink (its first output), its start input fed by a source. */
struct SoundBlockRig
{
    SoundBlockRig (const char* type, int startPin)
        : source (g.add<SourceBlock> (0, 0, 4)), sink (g.add<SinkBlock> (1, 0, 0)), block (g.make<SoundBlock> (type))
    {
        g.wire (source, GraphHarness::value (startPin), block, GraphHarness::value (startPin));
        g.wire (block, 0, sink, 0);
        g.prepare();
    }

    /** The file as the block's sound: a Click's custom one, another block's path. */
    void load (const juce::File& file)
    {
        if (auto* click = dynamic_cast<Click*> (&block))
        {
            click->setProperty ("ClickSound", ClickSounds::customChoice());
            click->setProperty ("ClickSoundCustomPath", file.getFullPathName());
        }
        else
        {
            block.setProperty ("SoundPath", file.getFullPathName());
        }
        deliverPendingMessages();
    }

    AudioGraph g { 48000.0, 256 };
    SourceBlock& source;
    SinkBlock& sink;
    SoundBlock& block;
};

// One rule for every failed load of a Sampler or a Playback, whatever the path: the sound before
// goes silent as the new path is asked for, and the block says why it has no sound.
TEST (SoundFiles, AFailedLoadOfAnyKindSilencesTheSoundBeforeAndSaysWhy)
{
    TestSounds sounds;
    const auto good = sounds.sine ("good.wav", 1000.0, 2.0, 48000);
    const auto notSound = sounds.file ("notes.txt");
    notSound.replaceWithText ("no sound");

    LoopbackHttpServer server;
    ASSERT_GT (server.getPort(), 0);
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));
    server.serve ("/slow.wav", { 200, goodBytes, 3000, -1 });
    const auto saved = UrlFetch::defaultLimits;
    UrlFetch::defaultLimits = { 800, 64 * 1024 * 1024 };

    struct Failure { juce::String path, status; };
    const Failure failures[] {
        { sounds.file ("missing.wav").getFullPathName(), "does not exist" },
        { notSound.getFullPathName(), "could not be read" },
        { server.url ("/missing.wav"), "answered 404" },
        { "http://127.0.0.1:1/refused.wav", "could not be reached" },
        { server.url ("/slow.wav"), "took too long" },
    };

    struct Block { const char* type; int startPin; };
    for (const auto& b : { Block { "Playback", 0 }, Block { "Sampler", 1 } })
        for (const auto& f : failures)
        {
            SCOPED_TRACE (juce::String (b.type) + " <- " + f.path);
            SoundBlockRig rig (b.type, b.startPin);
            auto& g = rig.g;
            auto& source = rig.source;
            auto& sink = rig.sink;
            auto& block = rig.block;

            block.setProperty ("SoundPath", good.getFullPathName());
            deliverPendingMessages();
            source.scheduleValue (b.startPin, 1.0, (double) g.samplesRun);
            g.run (10, 256);
            ASSERT_GT (peakOf (sink.audio[0]), 0.3f) << "the good sound plays";

            const bool web = f.path.startsWith ("http");
            block.setProperty ("SoundPath", f.path);
            deliverPendingMessages();
            sink.audio[0].clear();
            g.run (10, 256);
            EXPECT_EQ (peakOf (sink.audio[0]), 0.0f) << (web ? "while the address is fetched" : "after the failure");
            EXPECT_TRUE (block.getStatus().contains (web ? "Fetching" : f.status)) << block.getStatus();

            ASSERT_TRUE (pumpUntil ([&] { return ! block.isFetching(); }, 10000));
            source.scheduleValue (b.startPin, 1.0, (double) g.samplesRun);   // asked to play again: nothing to play
            sink.audio[0].clear();
            g.run (10, 256);
            EXPECT_EQ (peakOf (sink.audio[0]), 0.0f) << "after the failure";
            EXPECT_TRUE (block.getStatus().contains (f.status)) << block.getStatus();
            EXPECT_EQ (block.getCustomActions().labelHook(), block.getStatus());
        }

    UrlFetch::defaultLimits = saved;
}

// A sound file whose header claims more than the file holds (a lying data length, or a file cut
// short): every sound block plays what is there, is as long as that, and says so in its status.
TEST (SoundFiles, AFileShorterThanItsHeaderSaysPlaysWhatIsThereAndSaysSo)
{
    TestSounds sounds;
    constexpr int held = 24000;   // 0.5 s at 48 kHz

    // The bytes of a sound made by sox, changed as a file gone wrong would be.
    const auto bytesOf = [&] (const juce::String& name, double seconds, const juce::String& extra)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (sounds.sine (name, 1000.0, seconds, 48000, extra).loadFileAsData (bytes));
        return bytes;
    };
    const auto startOf = [] (const juce::MemoryBlock& bytes, const char* chunk, int skip)
    {
        const auto* begin = static_cast<const char*> (bytes.getData());
        const auto* at = std::search (begin, begin + bytes.getSize(), chunk, chunk + 4);
        EXPECT_LT (at + 8, begin + bytes.getSize()) << chunk;
        return (size_t) (at - begin) + 8 + (size_t) skip;
    };
    const auto write = [&] (const juce::String& name, const juce::MemoryBlock& bytes, size_t size)
    {
        const auto f = sounds.file (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), juce::jmin (size, bytes.getSize())));
        return f;
    };

    // A data length claiming ten seconds over half a second of sound.
    auto lying = bytesOf ("truth.wav", 0.5, "-b 16");
    const auto lyingData = startOf (lying, "data", 0);
    const auto claim = (juce::uint32) (480000 * 2);
    lying.copyFrom (&claim, (int) lyingData - 4, 4);
    const auto lyingFile = write ("lying.wav", lying, lying.getSize());

    // Two seconds cut after half a second (a stereo one mid-frame), WAV and AIFF (whose sound
    // starts 8 bytes into its "SSND" chunk).
    const auto stereo = bytesOf ("long.wav", 2.0, "-b 16 -c 2");
    const auto cutWav = write ("cut.wav", stereo, startOf (stereo, "data", 0) + held * 4 + 3);
    const auto aiff = bytesOf ("long.aiff", 2.0, "-b 24");
    const auto cutAiff = write ("cut.aiff", aiff, startOf (aiff, "SSND", 8) + held * 3);

    struct Sound { juce::File file; const char* status; };
    const Sound cases[] {
        { lyingFile, "is shorter than its header says: it holds 0.50 seconds (24000 samples) of the 10.00 seconds (480000 samples) the header claims" },
        { cutWav, "of the 2.00 seconds (96000 samples) the header claims" },
        { cutAiff, "of the 2.00 seconds (96000 samples) the header claims" },
        { sounds.file ("truth.wav"), "" },
    };

    struct Block { const char* type; int startPin; };
    for (const auto& b : { Block { "Playback", 0 }, Block { "Sampler", 1 }, Block { "Click", 0 } })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (b.type) + " <- " + c.file.getFileName());
            SoundBlockRig rig (b.type, b.startPin);
            auto& g = rig.g;
            auto& source = rig.source;
            auto& sink = rig.sink;
            auto& block = rig.block;

            rig.load (c.file);

            auto* sampler = dynamic_cast<Sampler*> (&block);
            auto* streaming = dynamic_cast<StreamingBlock*> (&block);
            const auto playing = [&] { return sampler != nullptr ? sampler->isPlaying() : streaming->getStream()->isPlaying(); };
            ASSERT_TRUE (sampler != nullptr ? sampler->getSound() != nullptr : streaming->getStream() != nullptr) << block.getStatus();

            const auto length = sampler != nullptr ? sampler->getSound()->forward.getNumSamples() / 48000.0
                                                   : streaming->getStream()->getLengthSeconds();
            EXPECT_EQ (length, 0.5);
            if (*c.status == 0)
                EXPECT_EQ (block.getStatus(), juce::String());
            else
                EXPECT_TRUE (block.getStatus().startsWith ("The sound \"" + c.file.getFullPathName() + "\" is shorter than its header says: it holds 0.50 seconds (24000 samples) of the "))
                    << block.getStatus();
            EXPECT_TRUE (block.getStatus().endsWith (c.status)) << block.getStatus();
            EXPECT_EQ (block.getCustomActions().labelHook(), block.getStatus());

            // Played: the sound, then the block has ended, as at the end of any sound.
            source.scheduleValue (b.startPin, 1.0, (double) g.samplesRun);
            g.run (141, 256);   // 0.75 s
            EXPECT_NEAR (peakOf (sink.audio[0], 2400, held - 1200), 0.5f, 0.03f);
            EXPECT_EQ (peakOf (sink.audio[0], held + 512), 0.0f);
            EXPECT_FALSE (playing()) << "ended where the sound does";
        }
}

// A compressed sound holding less than its header says (a header that lies, a file cut short)
// is known to only when its decoder runs out of bytes. Played through Playback or Click: the sound,
// then the block ends, with the length it found, and says why; played again it ends with the sound.
// A true header, or a cut file whose header claims no more than is left (an Ogg's length is its
// last page's), plays its length and says nothing.
TEST (SoundFiles, ACompressedSoundShorterThanItsHeaderSaysStreamsWhatItHoldsAndSaysSoOncePlayed)
{
    TestSounds sounds;
    constexpr int rate = 48000;

    // The bytes of a sound cut to the part of them `fraction` says.
    const auto cut = [&] (const juce::File& whole, const juce::String& name, double fraction)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (whole.loadFileAsData (bytes));
        const auto f = sounds.file (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), (size_t) ((double) bytes.getSize() * fraction)));
        return f;
    };
    const auto lengthOf = [] (const juce::File& f)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
        return reader != nullptr ? reader->lengthInSamples : (juce::int64) -1;
    };

    for (const juce::String ext : { ".flac", ".ogg", ".mp3" })
    {
        // Half a second of tone then a second of silence; three seconds of tone.
        const auto encode = [&] (const juce::String& name, const juce::String& effects)
        {
            if (ext == ".mp3")
                sounds.run ("sox -n -r 48000 -b 16 " + name + ".wav synth " + effects + " && lame --quiet -b 192 " + name + ".wav " + name + ext);
            else
                sounds.run ("sox -n -r 48000 " + name + ext + " synth " + effects);
            return sounds.file (name + ext);
        };
        const auto tone = encode ("tone", "0.5 sine 500 vol 0.5 pad 0 1");
        const auto longTone = encode ("long", "3 sine 500 vol 0.5");
        const auto claimsMinutes = sounds.claiming (tone, "minutes" + ext, (juce::int64) 600 * rate);
        // An Ogg's length is that of its last whole page: a few pages of sine cut short claim
        // no more than is left, and play it.
        const bool ogg = ext == ".ogg";
        const auto cutShort = cut (longTone, "cut" + ext, ogg ? 0.9 : 0.5);

        struct Case { juce::File file; juce::int64 soundAtLeast, soundAtMost; bool lies; };
        const Case cases[] {
            { claimsMinutes, rate / 2, lengthOf (tone) + 2048, true },
            { cutShort, rate, ogg ? lengthOf (cutShort) : rate * 17 / 10, ! ogg },
            { tone, rate / 2, lengthOf (tone), false },
        };

        for (const auto* type : { "Playback", "Click" })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (type) + " <- " + c.file.getFileName());
                const auto claimed = lengthOf (c.file);
                ASSERT_GT (claimed, 0);
                EXPECT_EQ (claimed > c.soundAtMost, c.lies) << claimed;

                SoundBlockRig rig (type, 0);
                auto& block = rig.block;
                rig.load (c.file);

                auto& streaming = dynamic_cast<StreamingBlock&> (block);
                ASSERT_NE (streaming.getStream(), nullptr) << block.getStatus();
                EXPECT_EQ (block.getStatus(), juce::String()) << "not known before it is played";

                // Played from near the end of its claim, past what it holds: it ends at once, and plays
                // from its start after it (a decoder lost past the end is not kept).
                if (block.getName() == "Playback" && c.lies)
                {
                    block.setProperty ("PlayFrom", 0.9);
                    deliverPendingMessages();
                    const auto from = (size_t) rig.g.samplesRun;
                    rig.source.scheduleValue (0, 1.0, (double) rig.g.samplesRun);
                    rig.g.run (2, 256);
                    EXPECT_FALSE (streaming.getStream()->isPlaying()) << "ended";
                    EXPECT_EQ (peakOf (rig.sink.audio[0], from), 0.0f);
                    block.setProperty ("PlayFrom", 0.0);
                    deliverPendingMessages();
                    EXPECT_EQ (block.getStatus(), juce::String()) << "not known yet";
                }

                // Played twice: the first time it runs into the end (and may play the silence of
                // the piece the decoder could still have held), the second time it knows where it is.
                for (int round = 0; round < 2; ++round)
                {
                    SCOPED_TRACE (round);
                    const auto* stream = streaming.getStream();
                    ASSERT_NE (stream, nullptr);
                    const auto from = (size_t) rig.g.samplesRun;
                    const auto known = juce::roundToInt (stream->getLengthSeconds() * rate);
                    rig.source.scheduleValue (0, 1.0, (double) rig.g.samplesRun);
                    const auto runFor = round == 0 ? std::min (claimed, c.soundAtMost + (juce::int64) DecodedEnd::piece) + rate / 4
                                                   : known + 512;
                    rig.g.run ((int) (runFor / 256 + 1), 256);
                    EXPECT_FALSE (stream->isPlaying()) << "ended";
                    EXPECT_EQ (block.getCustomActions().labelHook(), block.getStatus());
                    deliverPendingMessages();
                    stream = streaming.getStream();
                    ASSERT_NE (stream, nullptr);

                    const auto& out = rig.sink.audio[0];
                    EXPECT_NEAR (peakOf (out, from + 2400, from + (size_t) c.soundAtLeast - 2400), 0.5f, 0.05f);
                    EXPECT_EQ (peakOf (out, from + (size_t) c.soundAtMost + 2048), 0.0f);

                    const auto length = juce::roundToInt (stream->getLengthSeconds() * rate);
                    if (c.lies)
                    {
                        EXPECT_GE (length, c.soundAtLeast);
                        EXPECT_LE (length, c.soundAtMost);
                        const auto claim = claimed >= 60 * rate ? juce::String ("10 minutes") : juce::String ((double) claimed / rate, 2) + " seconds";
                        EXPECT_EQ (block.getStatus(), "The sound \"" + c.file.getFullPathName() + "\" is shorter than its header says: it holds "
                                                      + juce::String ((double) length / rate, 2) + " seconds (" + juce::String (length)
                                                      + " samples) of the " + claim + " (" + juce::String (claimed) + " samples) the header claims");
                    }
                    else
                    {
                        EXPECT_EQ (length, claimed);
                        EXPECT_EQ (block.getStatus(), juce::String());
                    }
                }
            }
    }
}

} // namespace
} // namespace deduvave::test
