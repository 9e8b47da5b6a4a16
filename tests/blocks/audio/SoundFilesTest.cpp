#include "PlaybackRig.h"
#include "LoopbackHttpServer.h"
#include "TestSounds.h"

#include "blocks/audio/Playback.h"
#include "blocks/audio/Sampler.h"
#include "blocks/audio/SoundBlock.h"
#include "blocks/audio/SoundFiles.h"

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
            AudioGraph g (48000.0, 256);
            auto& source = g.add<SourceBlock> (0, 0, 4);
            auto& sink = g.add<SinkBlock> (1, 0, 0);
            auto& block = g.make<SoundBlock> (b.type);
            g.wire (source, GraphHarness::value (b.startPin), block, GraphHarness::value (b.startPin));
            g.wire (block, 0, sink, 0);
            g.prepare();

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

} // namespace
} // namespace deduvave::test
