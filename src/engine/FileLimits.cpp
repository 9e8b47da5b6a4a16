/*
 * Decides whether a file may be read, by its type and the size limit of its kind, and reads it
 * whole into memory. check() looks at the path alone, while read() opens the file and repeats the
 * tests on the descriptor, so that they hold for the very file being read. A failure comes back as
 * a result whose text names the kind and the path.
 */
#include "engine/FileLimits.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace deduvave
{

namespace
{
    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFullPathName() + "\"";
    }

    juce::Result notRegular (const juce::File& file, FileLimits::Kind kind, mode_t mode)
    {
        const auto what = S_ISDIR (mode) ? "a folder" : S_ISFIFO (mode) ? "a pipe" : (S_ISCHR (mode) || S_ISBLK (mode)) ? "a device" : "no ordinary file";
        return juce::Result::fail ("The " + FileLimits::nameOf (kind) + " " + quoted (file) + " is " + what + ", not a file that can be read");
    }

    juce::Result tooLarge (const juce::File& file, FileLimits::Kind kind)
    {
        return juce::Result::fail ("The " + FileLimits::nameOf (kind) + " " + quoted (file) + " is larger than "
                                   + FileLimits::sizeText (FileLimits::maxBytes (kind)) + ", the most a "
                                   + FileLimits::nameOf (kind) + " may hold");
    }

    juce::Result missing (const juce::File& file, FileLimits::Kind kind)
    {
        return juce::Result::fail ("The " + FileLimits::nameOf (kind) + " " + quoted (file) + " does not exist");
    }

    juce::Result unreadable (const juce::File& file, FileLimits::Kind kind)
    {
        return juce::Result::fail ("The " + FileLimits::nameOf (kind) + " " + quoted (file) + " cannot be read");
    }

    /** Closes the descriptor on every way out. */
    struct Descriptor
    {
        explicit Descriptor (int d) noexcept : fd (d) {}
        ~Descriptor() { if (fd >= 0) ::close (fd); }
        // A copy would close the same descriptor twice, the second time perhaps one reopened for
        // something else.
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;
        int fd;
    };
}

juce::String FileLimits::nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::project:    return "project file";
        case Kind::midiFile:   return "MIDI file";
        case Kind::soundFile:  return "sound file";
        case Kind::macroFile:  return "macro file";
        case Kind::state:      return "block state";
    }

    return "file";
}

// Uses a larger unit only when it divides evenly, so the text is exact: 2147483648 gives "2 GB",
// but 1572864 (one and a half MB) stays "1572864 bytes".
juce::String FileLimits::sizeText (juce::int64 bytes)
{
    constexpr juce::int64 mb = 1024 * 1024;

    if (bytes >= 1024 * mb && bytes % (1024 * mb) == 0)
        return juce::String (bytes / (1024 * mb)) + " GB";

    if (bytes >= mb && bytes % mb == 0)
        return juce::String (bytes / mb) + " MB";

    return juce::String (bytes) + " bytes";
}

juce::Result FileLimits::check (const juce::File& file, Kind kind)
{
    struct stat info {};

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return missing (file, kind);

    if (! S_ISREG (info.st_mode))
        return notRegular (file, kind, info.st_mode);

    if ((juce::int64) info.st_size > maxBytes (kind))
        return tooLarge (file, kind);

    return juce::Result::ok();
}

// Leaves bytes empty on every failure, and on success exactly as long as what was read.
juce::Result FileLimits::read (const juce::File& file, Kind kind, juce::MemoryBlock& bytes)
{
    bytes.reset();

    if (file.getFullPathName().isEmpty())
        return missing (file, kind);

    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer for ever.
    const Descriptor d (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

    if (d.fd < 0)
        return errno == ENOENT ? missing (file, kind) : unreadable (file, kind);

    struct stat info {};

    if (::fstat (d.fd, &info) != 0)
        return unreadable (file, kind);

    if (! S_ISREG (info.st_mode))
        return notRegular (file, kind, info.st_mode);

    const auto limit = maxBytes (kind);

    if ((juce::int64) info.st_size > limit)
        return tooLarge (file, kind);

    // The size may change while we read: never past the limit, whatever happens.
    bytes.setSize ((size_t) info.st_size);
    size_t done = 0;

    for (;;)
    {
        // The buffer is full, which need not be the end of the file, so it grows by up to 64 KiB.
        // A 100-byte file fills its 100 bytes, grows to 65636 (limit permitting), reads 0 and is
        // cut back to 100.
        if (done == bytes.getSize())
        {
            // No more room is allowed: reading one byte more tells a file of exactly the limit
            // from one that has grown past it.
            if ((juce::int64) done >= limit)
            {
                char probe;
                const auto more = ::read (d.fd, &probe, 1);

                if (more == 0)
                    break;

                bytes.reset();
                return more < 0 ? unreadable (file, kind) : tooLarge (file, kind);
            }

            bytes.setSize ((size_t) juce::jmin (limit, (juce::int64) done + 65536), false);
        }

        // May deliver less than asked for, so the loop goes on from done. The growth above keeps
        // the requested size above zero, so a result of 0 can only mean the end of the file.
        const auto got = ::read (d.fd, static_cast<char*> (bytes.getData()) + done, bytes.getSize() - done);

        // A signal came before any byte was read: nothing is lost by asking again.
        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            bytes.reset();
            return unreadable (file, kind);
        }

        if (got == 0)
            break;

        done += (size_t) got;
    }

    // Cuts off room that was never filled, also when the file shrank after its size was taken.
    bytes.setSize (done);
    return juce::Result::ok();
}

} // namespace deduvave
