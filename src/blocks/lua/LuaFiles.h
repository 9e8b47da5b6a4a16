#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** The files the Lua script window and its scripts read: scripts (File > Open, the examples,
    the libraries a script requires), the editor's themes and its key mappings. Each is read
    only when it is a regular file (a pipe would block the reader for ever, /dev/zero never
    ends) and no larger than its kind's limit, through FileLimits; a refusal says why in the
    words the other readers of user files use. Any thread but the audio thread. */
struct LuaFiles
{
    enum class Kind
    {
        script,        // a script or a library a script requires (".lua")
        theme,         // a code-editor theme (".xml")
        keyMappings    // the editor's key mappings ("prefs.xml")
    };

    /** The largest size each kind may have, in bytes. The one place these are stated. */
    static constexpr juce::int64 maxBytes (Kind kind) noexcept
    {
        constexpr juce::int64 mb = 1024 * 1024;

        switch (kind)
        {
            case Kind::script:       return 8 * mb;   // the largest bundled script is under 100 KB
            case Kind::theme:        return 1 * mb;   // a theme is a few KB of colours and fonts
            case Kind::keyMappings:  return 1 * mb;   // a few hundred key presses
        }

        return 0;
    }

    /** "Lua script", "theme file", "key mappings file", as the messages name the kind. */
    static juce::String nameOf (Kind kind);

    /** Reads the whole file into bytes; fails with the reason otherwise. */
    static juce::Result read (const juce::File& file, Kind kind, juce::MemoryBlock& bytes);

    /** Reads the whole file as UTF-8 text (a byte-order mark is passed over). */
    static juce::Result readText (const juce::File& file, Kind kind, juce::String& text);
};

} // namespace deduvave
