// Projects, and the files their blocks name, that are pipes, devices or too large: refused
// at once, in the program's words, while the rest of the project opens.

#include "blocks/audio/ClickSounds.h"
#include "blocks/audio/Sampler.h"
#include "blocks/audio/SoundBlock.h"
#include "blocks/audio/SoundFiles.h"
#include "blocks/audio/TestSounds.h"
#include "blocks/timing/MIDIPlayer.h"
#include "document/DocumentFixture.h"
#include "formats/FileLimits.h"
#include "support/SpecialFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>

using namespace deduvave;
using namespace deduvave::test;

TEST (SpecialFiles, AProjectThatIsAPipeADeviceOrTooLargeIsRefusedAndTheOpenProjectStays)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    const auto good = f.writeFile ("good.ndg", "<FILTERGRAPH>" + f.fakeFilter ("A", 1, "a") + "</FILTERGRAPH>");
    ASSERT_TRUE (f.open (doc, good).wasOk());

    auto big = f.folder.getChildFile ("big.ndg");
    big.create();
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), (off_t) FileLimits::maxBytes (FileLimits::Kind::project) + 1), 0);

    struct Case { const char* name; juce::File file; const char* says; };
    const Case cases[] = {
        { "a FIFO", makeFifo (f.folder.getChildFile ("pipe.ndg")), "is a pipe, not a file that can be read" },
        { "a link to /dev/zero", makeLink (f.folder.getChildFile ("zero.ndg"), "/dev/zero"), "is a device, not a file that can be read" },
        { "a file beyond the limit", big, "is larger than 256 MB, the most a project file may hold" },
    };

    for (const auto& c : cases)
    {
        const auto result = f.open (doc, c.file);
        ASSERT_TRUE (result.failed()) << c.name;
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Veduroz file: the project file \"" + c.file.getFullPathName() + "\" " + c.says)
            << c.name;
        EXPECT_EQ (DocumentFixture::nodeNames (doc.getGraph()), "[A]") << c.name;
        EXPECT_EQ (doc.getFile(), good) << c.name;
    }
}

TEST (SpecialFiles, BlocksNamingAPipeOrADeviceSaySoAndTheRestOfTheProjectOpens)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    f.folder.getChildFile ("sounds").createDirectory();
    const auto pipe = makeFifo (f.folder.getChildFile ("pipe"));
    const auto zero = makeLink (f.folder.getChildFile ("zero.mid"), "/dev/zero");
    const auto throughParent = f.folder.getFullPathName() + "/sounds/../pipe";   // climbs out of a folder: still the user's file

    const auto player = [&] (int uid, const juce::String& path)
    {
        return DocumentFixture::blockFilter (uid, "u" + juce::String (uid), "MIDI Player", "MIDI Generator",
                                             "<PLUGINSETTINGSMIDIPlayer MIDIFile=\"" + path + "\"/>");
    };
    const auto sound = [&] (int uid, const juce::String& type, const juce::String& properties)
    {
        return DocumentFixture::blockFilter (uid, "u" + juce::String (uid), type, "Audio",
                                             "<PLUGINSETTINGS" + type + "><PROPERTIES " + properties + "/></PLUGINSETTINGS" + type + ">");
    };

    const auto text = "<FILTERGRAPH>" + player (1, pipe.getFullPathName()) + player (2, zero.getFullPathName())
                    + sound (3, "Sampler", "SoundPath=\"" + throughParent + "\"")
                    + sound (4, "Playback", "SoundPath=\"" + pipe.getFullPathName() + "\"")
                    + sound (5, "Click", "ClickSound=\"" + ClickSounds::customChoice() + "\" ClickSoundCustomPath=\"" + throughParent + "\"")
                    + sound (6, "Click", "ClickSound=\"" + ClickSounds::customChoice() + "\" ClickSoundCustomPath=\"" + zero.getFullPathName() + "\"")
                    + f.fakeFilter ("A", 7, "a") + player (8, throughParent) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (doc, f.writeFile ("blocks.ndg", text)).wasOk()) << doc.getLastLoadProblems().joinIntoString ("\n");
    EXPECT_EQ (DocumentFixture::nodeNames (doc.getGraph()), "[MIDI Player], [MIDI Player], [Sampler], [Playback], [Click], [Click], [A], [MIDI Player]");

    const auto processorOf = [&] (int uid) { return doc.getGraph().getNodeForId (NodeID ((juce::uint32) uid))->getProcessor(); };
    const auto pipeText = [] (const juce::String& kind, const juce::String& path)
    {
        return "The " + kind + " \"" + juce::File (path).getFullPathName() + "\" is a pipe, not a file that can be read";
    };
    const auto deviceText = [] (const juce::String& kind, const juce::File& file)
    {
        return "The " + kind + " \"" + file.getFullPathName() + "\" is a device, not a file that can be read";
    };

    auto* pipePlayer = dynamic_cast<MIDIPlayer*> (processorOf (1));
    auto* zeroPlayer = dynamic_cast<MIDIPlayer*> (processorOf (2));
    ASSERT_NE (pipePlayer, nullptr);
    ASSERT_NE (zeroPlayer, nullptr);
    EXPECT_EQ (pipePlayer->getProblem(), pipeText ("MIDI file", pipe.getFullPathName()) + ".");
    EXPECT_EQ (zeroPlayer->getProblem(), deviceText ("MIDI file", zero) + ".");
    EXPECT_EQ (pipePlayer->getNumTracks(), 0);
    EXPECT_EQ (zeroPlayer->getMIDIFilePath(), zero.getFullPathName()) << "kept for the project";
    auto* parentPlayer = dynamic_cast<MIDIPlayer*> (processorOf (8));
    ASSERT_NE (parentPlayer, nullptr);
    EXPECT_EQ (parentPlayer->getProblem(), pipeText ("MIDI file", throughParent) + ".");

    struct SoundCase { int uid; juce::String status; };
    const SoundCase sounds[] = {
        { 3, pipeText ("sound file", throughParent) },
        { 4, pipeText ("sound file", pipe.getFullPathName()) },
        { 5, pipeText ("sound file", throughParent) },
        { 6, deviceText ("sound file", zero) },
    };

    for (const auto& c : sounds)
    {
        auto* block = dynamic_cast<SoundBlock*> (processorOf (c.uid));
        ASSERT_NE (block, nullptr) << c.uid;
        EXPECT_EQ (block->getStatus(), c.status) << c.uid;
    }
}

TEST (SpecialFiles, ASoundFileSwappedForAPipeWhileItIsOpenedIsReadOrRefusedNeverWaitedOn)
{
    // The name flips between a sound file and a pipe as fast as the loader opens it: whatever
    // the name means at the moment of the open is what is read, and the pipe is refused.
    TestSounds sounds;
    const auto wav = sounds.sine ("keep.wav", 440.0, 0.05, 48000);
    const auto pipe = makeFifo (sounds.file ("keep.fifo"));
    const auto target = sounds.file ("swapped.wav");
    ASSERT_TRUE (wav.copyFileTo (target));

    const auto swapIn = [&] (const juce::File& from)
    {
        const auto staging = sounds.file ("staging.wav");
        staging.deleteFile();
        return ::link (from.getFullPathName().toRawUTF8(), staging.getFullPathName().toRawUTF8()) == 0
            && ::rename (staging.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    };

    std::atomic<bool> stop { false };
    std::atomic<int> opened { 0 }, refused { 0 }, other { 0 };
    juce::String otherText;

    auto loader = std::async (std::launch::async, [&]
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        while (! stop.load())
        {
            juce::String problem;
            if (auto reader = SoundFiles::openFile (formats, target, problem))
                opened += reader->lengthInSamples > 0 ? 1 : 0;
            else if (problem.endsWith ("is a pipe, not a file that can be read"))
                ++refused;
            else if (other++ == 0)
                otherText = problem;
        }
    });

    for (int i = 0; i < 2000 && ! (i > 200 && opened > 20 && refused > 20); ++i)
        ASSERT_TRUE (swapIn (i % 2 == 0 ? pipe : wav));
    stop = true;

    // A loader stuck in the open is let go by a writer, so the test ends either way.
    const auto ended = loader.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    if (! ended)
    {
        const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
    }
    loader.wait();

    EXPECT_TRUE (ended) << "the loader waited on the pipe";
    EXPECT_EQ (other.load(), 0) << otherText;
    EXPECT_GT (opened.load(), 0);
    EXPECT_GT (refused.load(), 0);
}

TEST (SpecialFiles, ASoundClaimingHoursInAProjectIsRefusedByItsSamplerAndTheRestOfTheProjectOpens)
{
    // A FLAC file of a few kilobytes whose header claims three hours, and one claiming ten
    // minutes: a Sampler holds neither claim; Playback streams, and holds nothing whole.
    DocumentFixture f;
    auto& doc = *f.doc;
    TestSounds sounds;
    sounds.run ("sox -n -r 48000 tone.flac synth 0.5 sine 500 vol 0.5");
    const auto hours = sounds.claiming (sounds.file ("tone.flac"), "hours.flac", (juce::int64) 3 * 3600 * 48000);
    const auto minutes = sounds.claiming (sounds.file ("tone.flac"), "minutes.flac", (juce::int64) 600 * 48000);

    const auto sound = [&] (int uid, const juce::String& type, const juce::File& file)
    {
        return DocumentFixture::blockFilter (uid, "u" + juce::String (uid), type, "Audio",
                                             "<PLUGINSETTINGS" + type + "><PROPERTIES SoundPath=\"" + file.getFullPathName()
                                             + "\"/></PLUGINSETTINGS" + type + ">");
    };

    const auto text = "<FILTERGRAPH>" + sound (1, "Sampler", hours) + sound (2, "Sampler", minutes) + sound (3, "Playback", hours)
                    + f.fakeFilter ("A", 4, "a") + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (doc, f.writeFile ("claims.ndg", text)).wasOk()) << doc.getLastLoadProblems().joinIntoString ("\n");
    EXPECT_EQ (DocumentFixture::nodeNames (doc.getGraph()), "[Sampler], [Sampler], [Playback], [A]");

    const auto blockOf = [&] (int uid) { return doc.getGraph().getNodeForId (NodeID ((juce::uint32) uid))->getProcessor(); };
    auto* refused = dynamic_cast<Sampler*> (blockOf (1));
    auto* held = dynamic_cast<Sampler*> (blockOf (2));
    auto* streamed = dynamic_cast<SoundBlock*> (blockOf (3));
    ASSERT_TRUE (refused != nullptr && held != nullptr && streamed != nullptr);

    EXPECT_EQ (refused->getStatus(), "The sound \"" + hours.getFullPathName() + "\" is 3 hours long: a Sampler holds at most "
                                     "20 minutes of it (57600000 samples at 48000 Hz)");
    EXPECT_EQ (refused->getSound(), nullptr);
    EXPECT_EQ (held->getStatus(), "The sound \"" + minutes.getFullPathName() + "\" is shorter than its header says: it holds "
                                  "0.50 seconds (24000 samples) of the 10 minutes (28800000 samples) the header claims");
    ASSERT_NE (held->getSound(), nullptr);
    EXPECT_EQ (held->getSound()->forward.getNumSamples(), 24000);
    EXPECT_EQ (streamed->getStatus(), juce::String());

    // The path stays in the project: saved and opened again, the refusal is the same.
    const auto again = f.folder.getChildFile ("again.ndg");
    ASSERT_TRUE (doc.saveDocument (again).wasOk());
    ASSERT_TRUE (f.open (doc, again).wasOk());
    refused = dynamic_cast<Sampler*> (blockOf (1));
    ASSERT_NE (refused, nullptr);
    EXPECT_EQ (refused->getProperty ("SoundPath").toString(), hours.getFullPathName());
    EXPECT_TRUE (refused->getStatus().contains ("is 3 hours long"));
}
