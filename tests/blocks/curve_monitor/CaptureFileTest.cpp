// The MIDI Monitor's saved captures: the exact bytes of a MIDI file, the same files read back
// by an independent reader (python3-mido), messages a file cannot hold, saves that fail, and the
// text log.
#include "blocks/curve_monitor/CaptureFile.h"
#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "support/FamilyRig.h"
#include "support/FileSizeLimit.h"
#include "support/BuildFolders.h"
#include "support/Installed.h"


namespace deduvave::test::capture_file_test
{
namespace
{

// Holds down to the matching END at the bottom, so deprecated calls in these tests do not warn.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

struct CaptureFolder
{
    CaptureFolder() { folder.createDirectory(); }
    ~CaptureFolder() { folder.deleteRecursively(); }
    juce::File operator() (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder { juce::File::createTempFile ("monitor-capture") };
};

juce::String hexOf (const juce::MemoryBlock& bytes)
{
    // Groups of one byte put a space between the bytes, and upper case matches the expected
    // strings, which are compared as text.
    return juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 1).toUpperCase();
}

juce::String hexOfFile (const juce::File& f)
{
    juce::MemoryBlock bytes;
    // A file that cannot be read leaves the block empty, so the result is an empty string and the
    // comparison in the test fails.
    f.loadFileAsData (bytes);
    return hexOf (bytes);
}

bool hasMido()
{
    juce::ChildProcess check;
    // The comma expression reads the output to its end before asking for the exit code, which is
    // not 0 when the import fails.
    return check.start (juce::StringArray { "/usr/bin/python3", "-c", "import mido" }) && (check.readAllProcessOutput(), check.getExitCode() == 0);
}

/** What python3-mido reads from the file: its lines, or the failure as the only line. */
juce::StringArray readWithMido (const juce::File& file)
{
    juce::ChildProcess reader;
    const auto script = test::sourceFolder().getChildFile ("tests/blocks/curve_monitor/read_midi_file.py");
    if (! reader.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(), file.getFullPathName() }))
        return { "cannot start python3" };
    // Reading comes before the exit code so that the script cannot block on a full pipe. A failure
    // is returned as text, which makes it show up in the test's comparison.
    const auto output = reader.readAllProcessOutput();
    juce::StringArray lines;
    lines.addLines (output.trimEnd());
    if (reader.getExitCode() != 0)
        return { "failed: " + output };
    return lines;
}

// Time 0, a track name event (FF 03), then the length 0B for the 11 letters.
const juce::String nameEvent = "00 FF 03 0B 6D 69 64 69 4D 6F 6E 69 74 6F 72";   // "midiMonitor"
// Format 1, one track and 03 C0 = 960 ticks to the quarter note. It ends with the track's tag, so
// a test appends the four length bytes and the events.
const juce::String header = "4D 54 68 64 00 00 00 06 00 01 00 01 03 C0 4D 54 72 6B";

TEST (CaptureFile, TheBytesOfASavedCapture)
{
    CaptureFolder files;
    FamilyRig rig ("MIDI Monitor");
    auto& monitor = rig.blockAs<MidiMonitorPlugin>();

    // Right after CLEAR: the name and the end of track.
    monitor.clearCapture();
    ASSERT_TRUE (monitor.writeMidiFile (files ("empty.mid")).wasOk());
    // The track length 13 is 19 bytes in decimal: 15 for the name event and 4 for the end of
    // track.
    EXPECT_EQ (hexOfFile (files ("empty.mid")), header + " 00 00 00 13 " + nameEvent + " 00 FF 2F 00");

    // Running status between equal statuses; a system exclusive message with its length.
    juce::MidiMessageSequence track;
    // Times are in ticks and are stored as differences: 480 = 3 * 128 + 96 gives the two bytes 83
    // 60.
    track.addEvent (juce::MidiMessage (0x90, 0x3c, 0x64), 480);
    track.addEvent (juce::MidiMessage (0x90, 0x3c, 0x64), 960);
    const juce::uint8 sysex[] { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    track.addEvent (juce::MidiMessage (sysex, 6), 960);
    ASSERT_TRUE (CaptureFile::writeMidi (track, files ("notes.mid")).wasOk());
    // The second note is also 480 ticks on and leaves out its status 90. The exclusive message
    // counts 05 because its F0 stands before the length and its F7 is included. The events take 5
    // + 4 + 8 + 4 = 21 bytes, hence 15. No name event appears, as this track goes straight to
    // writeMidi.
    EXPECT_EQ (hexOfFile (files ("notes.mid")), header + " 00 00 00 15 83 60 90 3C 64 83 60 3C 64 00 F0 05 7E 7F 06 01 F7 00 FF 2F 00");
}

TEST (CaptureFile, SavedCapturesReadBackThroughAnIndependentReader)
{
    DEDUVAVE_SKIP_UNLESS_INSTALLED (hasMido(), "python3-mido is not installed: the saved files cannot be read back independently")

    CaptureFolder files;
    // The rate fixes the expected ticks: 48,000 samples a second against 1920 ticks (960 a quarter
    // at 120 beats a minute) is 25 samples a tick. Sample 6000 becomes tick 240, and 12001 falls
    // on 480 together with 12000.
    FamilyRig rig ("MIDI Monitor", RunSetup { 48000.0, 256, false });
    auto& monitor = rig.blockAs<MidiMonitorPlugin>();

    // Through the graph: a note, a System Reset (which a file would take for a meta event), a
    // controller, a clock, a system exclusive message.
    rig.sendMidi (0, { 0x90, 60, 100 }, 0);
    rig.sendMidi (0, { 0xff }, 6000);
    rig.sendMidi (0, { 0xb0, 7, 99 }, 12000);
    rig.sendMidi (0, { 0xf8 }, 12001);
    rig.sendMidi (0, { 0xf0, 0x7d, 0x01, 0x02, 0xf7 }, 24000);
    rig.render (30000);
    monitor.collect();
    const auto before = monitor.getCapture().size();
    ASSERT_EQ (before, 5u);

    ASSERT_TRUE (monitor.writeMidiFile (files ("first.mid")).wasOk());
    // The second save must equal the first. Had saving put the name event into the capture itself,
    // this file would carry it twice.
    ASSERT_TRUE (monitor.writeMidiFile (files ("second.mid")).wasOk());
    // Collecting again brings in anything the saves might have left waiting, so that it would show
    // in the count.
    monitor.collect();
    EXPECT_EQ (monitor.getCapture().size(), before) << "saving does not change the capture";

    // The numbers in front are ticks from the start, not differences. At tick 0 the note comes
    // before the track name, and the end of track shares the tick of the last message.
    const juce::StringArray expected {
        "type 1 tracks 1 division 960",
        "0 note_on 90 3C 64",
        "0 meta-track_name midiMonitor",
        "240 meta-text MIDI Reset",
        "480 control_change B0 07 63",
        "480 clock F8",
        "960 sysex F0 7D 01 02 F7",
        "960 meta-end_of_track",
    };
    for (auto name : { "first.mid", "second.mid" })
    {
        const auto lines = readWithMido (files (name));
        EXPECT_EQ (lines.joinIntoString ("\n"), expected.joinIntoString ("\n")) << name;
    }
    EXPECT_FALSE (hexOfFile (files ("first.mid")).contains ("00 FF 00 B0")) << "no raw reset byte before the controller";
}

TEST (CaptureFile, MessagesAFileCannotHoldBecomeTextEvents)
{
    struct Case { std::vector<juce::uint8> bytes; bool kept; };
    // The refused ones are a lone reset, messages cut short, a data byte above 7F (200), undefined
    // statuses (F4, FD), a status byte inside an exclusive message, an end of track that would
    // close the track early, a meta event shorter than its length says, and bytes without a proper
    // start.
    const Case cases[] {
        { { 0x90, 60, 100 }, true }, { { 0xc0, 5 }, true }, { { 0xf0, 1, 2, 0xf7 }, true }, { { 0xf8 }, true },
        { { 0xf3, 1 }, true }, { { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }, true },
        { { 0xff }, false }, { { 0x90, 60 }, false }, { { 0x90, 200, 1 }, false }, { { 0xf4 }, false }, { { 0xfd }, false },
        { { 0xf0, 1, 0x90, 0xf7 }, false }, { { 0xff, 0x2f, 0x00 }, false }, { { 0xff, 0x51, 0x03, 0x07 }, false },
        { { 0x3c, 0x40 }, false }, { { 0xf7 }, false },
    };
    for (const auto& c : cases)
    {
        const juce::MidiMessage m (c.bytes.data(), (int) c.bytes.size());
        const auto stored = CaptureFile::storable (m);
        const auto hex = juce::String::toHexString (c.bytes.data(), (int) c.bytes.size(), 1);
        // None of the kept cases is a text event itself, so this test alone tells a replaced
        // message from a kept one.
        EXPECT_EQ (stored.isTextMetaEvent(), ! c.kept) << hex;
        if (c.kept)
        {
            EXPECT_EQ (stored.getRawDataSize(), m.getRawDataSize()) << hex;
        }
    }
}

TEST (CaptureFile, AFailedSaveSaysSoAndLeavesTheFileThatWasThere)
{
    CaptureFolder files;
    FamilyRig rig ("MIDI Monitor");
    auto& monitor = rig.blockAs<MidiMonitorPlugin>();
    rig.sendMidi (0, { 0x90, 60, 100 }, 10);
    rig.render (512);

    // The target cannot be replaced (a folder with something in it stands there).
    files ("taken.mid").getChildFile ("keep.txt").create();
    const auto refused = monitor.writeMidiFile (files ("taken.mid"));
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("could not be replaced")) << refused.getErrorMessage();
    EXPECT_TRUE (files ("taken.mid").getChildFile ("keep.txt").existsAsFile());

    // No folder to write into.
    EXPECT_TRUE (monitor.writeMidiFile (files ("missing").getChildFile ("x.mid")).failed());

    // The writing itself fails half-way (the file-size limit of the process): the earlier file
    // is still whole.
    ASSERT_TRUE (files ("old.mid").replaceWithText ("earlier"));
    // The rest of the array is zero, which is valid data inside an exclusive message. With F7 at
    // the end it is one complete message of 4000 bytes, well over the limit of 1000 set below.
    const juce::uint8 big[4000] { 0xf0 };
    std::vector<juce::uint8> sysex (big, big + 4000);
    sysex.back() = 0xf7;
    // Sample 600 lies in the second render, which covers 512 to 1023.
    rig.sendMidi (0, sysex, 600);
    rig.render (512);
    monitor.collect();
    ASSERT_EQ (monitor.getCapture().size(), 2u);
    ASSERT_EQ (monitor.getCapture().back().message.getRawDataSize(), 4000);

    // The lambda keeps the limit to the save alone: it goes out of scope before the result is
    // checked.
    const auto cut = [&]
    {
        const FileSizeLimit limit (1000);
        return monitor.writeMidiFile (files ("old.mid"));
    }();

    EXPECT_TRUE (cut.failed());
    EXPECT_EQ (files ("old.mid").loadFileAsString(), juce::String ("earlier"));
    EXPECT_EQ (files.folder.findChildFiles (juce::File::findFiles, false, "*temp*").size(), 0) << "no temporary file left behind";
}

TEST (CaptureFile, TextLogsHaveCrLfAndUtf8)
{
    CaptureFolder files;
    ASSERT_TRUE (CaptureFile::writeText (juce::String::fromUTF8 ("one\ntw\xc3\xb6\r\nthree\n"), files ("log.txt")).wasOk());
    juce::MemoryBlock bytes;
    files ("log.txt").loadFileAsData (bytes);
    // A lone line feed gains a carriage return, while the pair already in the text is not doubled.
    // The two bytes of the accented letter pass through, and no byte order mark is put in front.
    EXPECT_EQ (hexOf (bytes), juce::String ("6F 6E 65 0D 0A 74 77 C3 B6 0D 0A 74 68 72 65 65 0D 0A"));
    EXPECT_TRUE (CaptureFile::writeText ("x", files ("nowhere").getChildFile ("log.txt")).failed());
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace
} // namespace deduvave::test
