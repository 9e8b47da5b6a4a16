// Reading files the user (or a project) names: regular files only, each kind bounded.

#include "formats/FileLimits.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace deduvave;

namespace
{
struct Folder
{
    Folder()   { folder.createDirectory(); }
    ~Folder()  { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const    { return folder.getChildFile (name); }

    juce::File fifo (const juce::String& name) const
    {
        const auto f = file (name);
        EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
        return f;
    }

    juce::File link (const juce::String& name, const juce::String& target) const
    {
        const auto f = file (name);
        EXPECT_EQ (::symlink (target.toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
        return f;
    }

    /** A file of the size without writing it: holes cost no disk. */
    juce::File sized (const juce::String& name, juce::int64 size) const
    {
        const auto f = file (name);
        f.create();
        EXPECT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) size), 0);
        return f;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("deduvave-limits", "", false);
};

/** Reads the file as read() does with progress, and notes the first way the progress shown is
    wrong: each time more bytes, at most a piece more, those shown before unchanged (wherever
    the buffer moved), and in the end the bytes read. */
struct ReadInPieces
{
    ReadInPieces (const juce::File& file, FileLimits::Kind kind)
    {
        result = FileLimits::read (file, kind, bytes, [this] (const char* text, size_t numRead)
        {
            ++numShown;

            if (! fault.empty())
                return;

            if (numRead <= shown.size() || numRead - shown.size() > FileLimits::readPieceBytes)
                fault = "shown " + std::to_string (numRead) + " bytes after " + std::to_string (shown.size());
            else if (shown.compare (0, shown.size(), text, shown.size()) != 0)
                fault = "the bytes shown before changed";
            else
                shown.append (text + shown.size(), numRead - shown.size());
        });

        if (fault.empty() && result.wasOk() && shown != std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()))
            fault = "the bytes shown are not the bytes read";
    }

    juce::MemoryBlock bytes { "left over", 9 };
    juce::Result result = juce::Result::ok();
    std::string shown, fault;
    int numShown = 0;
};
}

TEST (FileLimits, OnlyRegularFilesWithinTheKindsLimitAreRead)
{
    using Kind = FileLimits::Kind;
    Folder f;
    const auto regular = f.file ("song.mid");
    ASSERT_TRUE (regular.replaceWithText ("MThd"));
    f.file ("sub").createDirectory();

    struct Case { const char* name; juce::File file; Kind kind; const char* says; };
    const Case cases[] = {
        { "a regular file", regular, Kind::midiFile, nullptr },
        { "a link to a regular file", f.link ("link.mid", regular.getFullPathName()), Kind::midiFile, nullptr },
        { "a regular file at the limit", f.sized ("max.mid", FileLimits::maxBytes (Kind::midiFile)), Kind::midiFile, nullptr },
        { "one byte beyond the limit", f.sized ("big.mid", FileLimits::maxBytes (Kind::midiFile) + 1), Kind::midiFile,
          "is larger than 16 MB, the most a MIDI file may hold" },
        { "a project beyond its limit", f.sized ("big.ndg", FileLimits::maxBytes (Kind::project) + 1), Kind::project,
          "is larger than 256 MB, the most a project file may hold" },
        { "a picture beyond its limit", f.sized ("big.png", FileLimits::maxBytes (Kind::imageFile) + 1), Kind::imageFile,
          "is larger than 64 MB, the most a picture file may hold" },
        { "a FIFO", f.fifo ("pipe.ndg"), Kind::project, "is a pipe, not a file that can be read" },
        { "a FIFO named through ..", f.fifo ("pipe.wav").getParentDirectory().getChildFile ("sub/../pipe.wav"), Kind::soundFile,
          "is a pipe, not a file that can be read" },
        { "a link to /dev/zero", f.link ("zero.mid", "/dev/zero"), Kind::midiFile, "is a device, not a file that can be read" },
        { "/dev/zero itself", juce::File ("/dev/zero"), Kind::state, "is a device, not a file that can be read" },
        { "a folder", f.file ("sub"), Kind::macroFile, "is a folder, not a file that can be read" },
        { "a missing file", f.file ("gone.wav"), Kind::soundFile, "does not exist" },
        { "a dangling link", f.link ("dangling.ndm", f.file ("nowhere").getFullPathName()), Kind::macroFile, "does not exist" },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes ("left over", 9);
        const auto checked = FileLimits::check (c.file, c.kind);
        const auto read = FileLimits::read (c.file, c.kind, bytes);

        EXPECT_EQ (checked.wasOk(), c.says == nullptr) << c.name << ": " << checked.getErrorMessage();
        EXPECT_EQ (read.wasOk(), c.says == nullptr) << c.name << ": " << read.getErrorMessage();

        // Read a piece at a time, each shown as it comes: the same answer and the same bytes.
        const ReadInPieces inPieces (c.file, c.kind);
        EXPECT_EQ (inPieces.result.getErrorMessage(), read.getErrorMessage()) << c.name;
        EXPECT_EQ (inPieces.fault, "") << c.name;
        EXPECT_TRUE (inPieces.bytes == bytes) << c.name;

        if (c.says == nullptr)
        {
            EXPECT_EQ ((juce::int64) bytes.getSize(), c.file.getSize()) << c.name;

            // The buffer is made once, at the size the file states: never grown (and moved, the
            // whole text copied) only to find the end.
            if (test::ScopedAllocationCounter::seesMalloc())
            {
                juce::MemoryBlock again;
                test::ScopedAllocationCounter allocations;
                const auto readAgain = FileLimits::read (c.file, c.kind, again);
                EXPECT_TRUE (readAgain.wasOk()) << c.name;
                EXPECT_EQ (allocations.getCount(), 1u) << c.name;
            }
            continue;
        }

        // Refused from what the file system says of it, before a byte is read: a file far
        // beyond its limit costs no more than one within it.
        EXPECT_EQ (bytes.getSize(), 0u) << c.name;
        EXPECT_EQ (inPieces.numShown, 0) << c.name;
        EXPECT_EQ (read.getErrorMessage(), checked.getErrorMessage()) << c.name;
        EXPECT_TRUE (read.getErrorMessage().startsWith ("The " + FileLimits::nameOf (c.kind) + " \"" + c.file.getFullPathName() + "\" "))
            << c.name << ": " << read.getErrorMessage();
        EXPECT_TRUE (read.getErrorMessage().endsWith (c.says)) << c.name << ": " << read.getErrorMessage();
    }

    EXPECT_EQ (juce::String (regular.loadFileAsString()), "MThd");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (FileLimits::read (regular, Kind::midiFile, bytes).wasOk());
    EXPECT_EQ (bytes.toString(), "MThd");
}

TEST (FileLimits, AFileThatStatesNoSizeIsReadWholeAPieceAtATime)
{
    // The kernel's files call themselves regular and empty: the buffer grows (and moves) as
    // the text comes, more than a piece of it here.
    const juce::File mappings ("/proc/self/smaps");
    const ReadInPieces inPieces (mappings, FileLimits::Kind::state);
    ASSERT_TRUE (inPieces.result.wasOk()) << inPieces.result.getErrorMessage();
    EXPECT_EQ (inPieces.fault, "");
    EXPECT_GT (inPieces.bytes.getSize(), FileLimits::readPieceBytes);
    EXPECT_TRUE (inPieces.shown.rfind ("VmFlags", std::string::npos) != std::string::npos);
}

TEST (FileLimits, AnOpenedStreamReadsTheFileItOpenedAndEndsAtTheLimit)
{
    using Kind = FileLimits::Kind;
    Folder f;
    const auto name = f.file ("song.wav");
    ASSERT_TRUE (name.replaceWithText ("RIFF and the rest"));

    auto outcome = juce::Result::fail ("not run");
    auto stream = FileLimits::open (name, Kind::soundFile, outcome);
    ASSERT_NE (stream, nullptr) << outcome.getErrorMessage();
    EXPECT_TRUE (outcome.wasOk());

    // The name now means a pipe: the stream goes on with the file, a new open refuses the pipe.
    ASSERT_TRUE (name.deleteFile());
    f.fifo ("song.wav");
    EXPECT_EQ (stream->getTotalLength(), 17);
    EXPECT_EQ (stream->readString(), "RIFF and the rest");
    EXPECT_TRUE (stream->isExhausted());
    EXPECT_TRUE (stream->setPosition (5));
    EXPECT_EQ (stream->readEntireStreamAsString(), "and the rest");

    EXPECT_EQ (FileLimits::open (name, Kind::soundFile, outcome), nullptr);
    EXPECT_TRUE (outcome.getErrorMessage().endsWith ("is a pipe, not a file that can be read")) << outcome.getErrorMessage();

    // A file that grows past its limit after the open is read only up to the limit.
    const auto grown = f.sized ("grown.mid", FileLimits::maxBytes (Kind::midiFile));
    auto bounded = FileLimits::open (grown, Kind::midiFile, outcome);
    ASSERT_NE (bounded, nullptr);
    ASSERT_EQ (::truncate (grown.getFullPathName().toRawUTF8(), (off_t) FileLimits::maxBytes (Kind::midiFile) * 2), 0);
    EXPECT_TRUE (bounded->setPosition (FileLimits::maxBytes (Kind::midiFile) - 4));
    char tail[16];
    EXPECT_EQ (bounded->read (tail, (int) sizeof (tail)), 4);
}
