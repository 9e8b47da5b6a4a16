#pragma once

#include "formats/FileLimits.h"
#include "formats/PictureFiles.h"

#include <juce_core/juce_core.h>

namespace deduvave
{

/** The files the Lua script window and its scripts read: scripts (File > Open, the examples,
    the libraries a script requires), the editor's themes and its key mappings, each read
    through FileLimits under a kind of its own (only a regular file, no larger than the kind's
    limit; a refusal says why), and the sounds and pictures scripts open through the FFI. Any
    thread but the audio thread (which a script may still open a sound or a picture on). */
struct LuaFiles
{
    enum class Kind
    {
        script,        // a script or a library a script requires (".lua")
        theme,         // a code-editor theme (".xml")
        keyMappings    // the editor's key mappings ("prefs.xml")
    };

    static constexpr FileLimits::Kind limitsKind (Kind kind) noexcept
    {
        switch (kind)
        {
            case Kind::script:       return FileLimits::Kind::luaScript;
            case Kind::theme:        return FileLimits::Kind::theme;
            case Kind::keyMappings:  return FileLimits::Kind::keyMappings;
        }

        return FileLimits::Kind::luaScript;
    }

    static constexpr juce::int64 maxBytes (Kind kind) noexcept  { return FileLimits::maxBytes (limitsKind (kind)); }

    /** Reads the whole file into bytes; fails with the reason otherwise. */
    static juce::Result read (const juce::File& file, Kind kind, juce::MemoryBlock& bytes)
    {
        return FileLimits::read (file, limitsKind (kind), bytes);
    }

    /** Reads the whole file as UTF-8 text (a byte-order mark is passed over). */
    static juce::Result readText (const juce::File& file, Kind kind, juce::String& text);

    /** A sound file a script opens, as FileLimits opens one: null, with the reason, otherwise. */
    static std::unique_ptr<juce::InputStream> openSound (const juce::File& file, juce::Result& outcome)
    {
        return FileLimits::open (file, FileLimits::Kind::soundFile, outcome);
    }

    /** A picture a script reads, as PictureFiles reads one. */
    static juce::Image readPicture (const juce::File& file, juce::Result& outcome)
    {
        return PictureFiles::read (file, outcome);
    }
};

} // namespace deduvave
