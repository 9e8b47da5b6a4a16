#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace deduvave
{

/** What the program reads from files the user names (or a project names): only regular files,
    each kind no larger than its stated limit. A FIFO would block the reader for ever and a
    device such as /dev/zero never ends, so neither is ever opened for reading; links are
    followed, so a link to one is refused too. Any thread. */
struct FileLimits
{
    enum class Kind
    {
        project,     // a project file (".ndg")
        midiFile,    // the file a MIDI Player plays
        soundFile,   // the file of Sampler, Playback, Click
        macroFile,   // an exported macro (".ndm")
        imageFile,   // a picture a project names, such as a knob's image strip
        state,       // one block's stored state in a project, decoded
        luaScript,   // a Lua script or a library a script requires (".lua")
        theme,       // a code editor's theme (".xml")
        keyMappings  // a code editor's key mappings ("prefs.xml")
    };

    /** The largest size each kind may have, in bytes. The one place these are stated. */
    static constexpr juce::int64 maxBytes (Kind kind) noexcept
    {
        constexpr juce::int64 mb = 1024 * 1024;

        switch (kind)
        {
            case Kind::project:    return 256 * mb;    // 50,000 value blocks take about 60 MB
            case Kind::midiFile:   return 16 * mb;     // long piano pieces take well under 1 MB
            case Kind::soundFile:  return 4096 * mb;   // a WAV file's own limit; Playback streams it
            case Kind::macroFile:  return 256 * mb;    // a selection of a project
            case Kind::imageFile:  return 64 * mb;     // a knob strip of 128 large frames takes a few MB
            case Kind::state:      return 64 * mb;     // a hosted sampler may keep its sounds there
            case Kind::luaScript:  return 8 * mb;      // the largest bundled script is under 100 KB
            case Kind::theme:      return 1 * mb;      // a few KB of colours and fonts
            case Kind::keyMappings: return 1 * mb;     // a few hundred key presses
        }

        return 0;
    }

    /** The longest sound a block holds in memory whole (a Sampler), in sample frames: twenty
        minutes at 48 kHz, time for a whole song or a long take. Held forwards and reversed as
        32-bit samples it takes about 460 MB. A compressed sound file (FLAC, Ogg Vorbis, MP3)
        decodes to far more than its bytes, and its header may claim hours in a few bytes: the
        claim is checked against this before anything is made for it. Longer sounds stream
        (Playback). */
    static constexpr juce::int64 maxHeldSoundFrames = 20 * 60 * 48000;

    /** "project file", "MIDI file", ... as the messages name the kind. */
    static juce::String nameOf (Kind kind);

    /** "256 MB" */
    static juce::String sizeText (juce::int64 bytes);

    /** Ok when the file (links followed) is a regular file no larger than the kind's limit;
        otherwise fails with the reason in the user's words. Opens nothing. */
    static juce::Result check (const juce::File& file, Kind kind);

    /** Opens a regular file of at most the kind's limit as a stream. The file is opened first,
        without waiting, and what was opened is then checked: a pipe put in its place after any
        earlier check is refused, never waited on, and the stream goes on reading the file it
        opened whatever the name comes to mean. It ends at the kind's limit. Null, with the
        reason in `outcome`, otherwise. Every reader of a file a user or a project names opens
        it here (or through read()). */
    static std::unique_ptr<juce::InputStream> open (const juce::File& file, Kind kind, juce::Result& outcome);

    /** Shown the bytes read so far each time more have come: where they are (the buffer moves
        when a file that grew is read on) and how many there are. */
    using ReadProgress = std::function<void (const char* bytes, size_t numRead)>;

    /** Bytes read at a time when the reading is followed: little enough to be in the cache
        still when they are shown. */
    static constexpr size_t readPieceBytes = 64 * 1024;

    /** Reads a whole regular file of at most the kind's limit into bytes, opened as open()
        does; the read stops at the limit whatever the file claims. Fails with the reason
        otherwise. The buffer is sized once from the file's size, and grows only for a file
        that grew. With `progress`, the file is read a piece at a time and each is shown as
        it comes, so that it can be looked at while it is in the cache (some bytes may have
        been shown before a read fails). */
    static juce::Result read (const juce::File& file, Kind kind, juce::MemoryBlock& bytes,
                              const ReadProgress& progress = {});
};

} // namespace deduvave
