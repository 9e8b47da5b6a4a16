/*
 * Opens and loads files under a size limit set by their kind, and words each failure as a message
 * naming the kind and the path. open() and read() both go through openRegular(), which tests the
 * very descriptor that is read afterwards; open() wraps it in a stream, read() loads the content
 * into memory. check() asks by path alone, so its answer can be out of date once the file is
 * opened. The descriptor has one owner at a time, passed on by move.
 */
#include "formats/FileLimits.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
        Descriptor() noexcept = default;
        explicit Descriptor (int d) noexcept : fd (d) {}
        ~Descriptor() { if (fd >= 0) ::close (fd); }
        // The source is left with -1, which its destructor skips; otherwise the descriptor would
        // be closed while the new owner still reads from it.
        Descriptor (Descriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;
        int fd = -1;
    };

    /** Opens first and checks what was opened after: checking the name first would leave a
        window in which the file can be swapped for a pipe. Non-blocking, because opening a
        pipe for reading would otherwise wait for a writer for ever. */
    Descriptor openRegular (const juce::File& file, FileLimits::Kind kind, juce::int64& size, juce::Result& outcome)
    {
        // Starting from ok lets callers judge by the outcome alone. The size is written only on
        // success.
        outcome = juce::Result::ok();

        if (file.getFullPathName().isEmpty())
        {
            outcome = missing (file, kind);
            return {};
        }

        // O_CLOEXEC keeps the descriptor out of programs this process starts, and O_NOCTTY stops a
        // terminal opened by mistake from becoming the controlling one.
        Descriptor d (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

        if (d.fd < 0)
        {
            // errno is tested before the message is built, since building strings may change it.
            outcome = errno == ENOENT ? missing (file, kind) : unreadable (file, kind);
            return {};
        }

        struct stat info {};

        if (::fstat (d.fd, &info) != 0)
            outcome = unreadable (file, kind);
        else if (! S_ISREG (info.st_mode))
            outcome = notRegular (file, kind, info.st_mode);
        else if ((juce::int64) info.st_size > FileLimits::maxBytes (kind))
            outcome = tooLarge (file, kind);

        // Returning an empty Descriptor lets d close the file that was opened but turned down.
        if (outcome.failed())
            return {};

        // Reads stay non-blocking: an ordinary file never makes them wait, and a file of the
        // kernel's that calls itself regular but blocks (/proc/kmsg) answers "try again",
        // which the readers take as a file that cannot be read.
        size = (juce::int64) info.st_size;
        return d;
    }

    /** A stream over a descriptor already opened and checked; it never reads past the limit. */
    class CheckedFileStream final : public juce::InputStream
    {
    public:
        CheckedFileStream (Descriptor d, juce::int64 size, juce::int64 limit)
            : descriptor (std::move (d)), length (size), limit (limit) {}

        juce::int64 getTotalLength() override   { return length; }
        juce::int64 getPosition() override      { return position; }
        bool isExhausted() override             { return position >= length; }

        // A target outside the file is clamped: -5 goes to 0, and anything past the end goes to
        // the length. The position changes only after the seek succeeds, so it stays equal to the
        // descriptor's own offset, from which read() continues.
        bool setPosition (juce::int64 newPosition) override
        {
            newPosition = juce::jlimit ((juce::int64) 0, length, newPosition);
            if (::lseek (descriptor.fd, (off_t) newPosition, SEEK_SET) < 0)
                return false;
            position = newPosition;
            return true;
        }

        int read (void* destination, int maxBytes) override
        {
            // With length 100, position 90 and a request for 64 bytes, 10 are wanted. A negative
            // request gives 0. Bytes added to the file after opening are not seen, because the
            // length was fixed then.
            const auto wanted = (size_t) juce::jmax ((juce::int64) 0, juce::jmin ((juce::int64) maxBytes, juce::jmin (length, limit) - position));
            size_t done = 0;

            // One system call may deliver fewer bytes than asked for, so it is repeated until the
            // request is filled or nothing more comes.
            while (done < wanted)
            {
                const auto got = ::read (descriptor.fd, static_cast<char*> (destination) + done, wanted - done);

                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;   // the end, or nothing to read without waiting
                done += (size_t) got;
            }

            // Counts what arrived, not what was wanted, to stay in step with the descriptor's
            // offset.
            position += (juce::int64) done;
            return (int) done;
        }

    private:
        Descriptor descriptor;
        juce::int64 length, limit, position = 0;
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
        case Kind::imageFile:  return "picture file";
        case Kind::state:      return "block state";
        case Kind::luaScript:  return "Lua script";
        case Kind::theme:      return "theme file";
        case Kind::keyMappings: return "key mappings file";
    }

    // Reached by a value that no case above names.
    return "file";
}

// A larger unit is used only when it divides evenly, so the limit in a message is exact:
// 2147483648 gives "2 GB", 1610612736 gives "1536 MB" and 1500000 gives "1500000 bytes".
juce::String FileLimits::sizeText (juce::int64 bytes)
{
    constexpr juce::int64 mb = 1024 * 1024;

    if (bytes >= 1024 * mb && bytes % (1024 * mb) == 0)
        return juce::String (bytes / (1024 * mb)) + " GB";

    if (bytes >= mb && bytes % mb == 0)
        return juce::String (bytes / mb) + " MB";

    return juce::String (bytes) + " bytes";
}

// Does not open the file, so ok says nothing about permission to read it. A symbolic link is
// judged by what it points to.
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

// Returns null exactly when the outcome has failed. The stream takes over the descriptor and
// closes it when destroyed.
std::unique_ptr<juce::InputStream> FileLimits::open (const juce::File& file, Kind kind, juce::Result& outcome)
{
    juce::int64 size = 0;
    auto d = openRegular (file, kind, size, outcome);

    if (outcome.failed())
        return {};

    return std::make_unique<CheckedFileStream> (std::move (d), size, maxBytes (kind));
}

// The buffer is emptied first and again on a failed read, so a failure never leaves partial
// content. After each piece, progress gets the start of the buffer and the total read so far, not
// just the new part; the buffer may move when it grows, so that pointer holds only during the
// call.
juce::Result FileLimits::read (const juce::File& file, Kind kind, juce::MemoryBlock& bytes, const ReadProgress& progress)
{
    bytes.reset();

    juce::int64 size = 0;
    auto outcome = juce::Result::ok();
    const auto d = openRegular (file, kind, size, outcome);

    if (outcome.failed())
        return outcome;

    const auto limit = maxBytes (kind);

    // The size may change while we read: never past the limit, whatever happens.
    bytes.setSize ((size_t) size);
    size_t done = 0;

    // Each turn either fills the room left in the buffer or, once it is full, probes for more. A
    // file that reports size 0 goes straight to the probe, so content it delivers anyway is still
    // read.
    for (;;)
    {
        if (done == bytes.getSize())
        {
            // One byte more says whether the file grew. Made room for first, it would move the
            // whole text read so far (a copy of all of it, cold) only to find the end.
            char probe;
            const auto more = ::read (d.fd, &probe, 1);

            if (more < 0 && errno == EINTR)
                continue;

            if (more == 0)
                break;

            // A file of exactly the limit has already left the loop, as its probe found the end;
            // one byte beyond it is refused.
            if (more < 0 || (juce::int64) done >= limit)
            {
                bytes.reset();
                return more < 0 ? unreadable (file, kind) : tooLarge (file, kind);
            }

            // done is below the limit here, so there is room for at least the probed byte. With
            // 1000 bytes read, the buffer grows to 66536, or to the limit if that is smaller. The
            // new bytes are not zeroed.
            bytes.setSize ((size_t) juce::jmin (limit, (juce::int64) done + 65536), false);
            static_cast<char*> (bytes.getData())[done++] = probe;

            if (progress != nullptr)
                progress (static_cast<const char*> (bytes.getData()), done);

            continue;
        }

        // Without a listener the whole rest is asked for at once; with one, pieces are capped so
        // that it hears of progress along the way.
        const auto wanted = progress != nullptr ? std::min (bytes.getSize() - done, readPieceBytes) : bytes.getSize() - done;
        const auto got = ::read (d.fd, static_cast<char*> (bytes.getData()) + done, wanted);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            bytes.reset();
            return unreadable (file, kind);
        }

        // The file ended before the size reported at opening, so it shrank meanwhile; what was
        // read is kept.
        if (got == 0)
            break;

        done += (size_t) got;

        if (progress != nullptr)
            progress (static_cast<const char*> (bytes.getData()), done);
    }

    // Cuts off room that was never filled, left by a file that shrank or by the last growth step.
    bytes.setSize (done);
    return juce::Result::ok();
}

} // namespace deduvave
