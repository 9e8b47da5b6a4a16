#include "blocks/lua/LuaFiles.h"

#include "engine/FileLimits.h"

namespace deduvave
{

namespace
{
    // FileLimits knows no kind of ours: its checks and its stream serve under the kind with
    // the nearest limit above ours, and its words are given our kind's name.
    constexpr auto carrier = FileLimits::Kind::state;
    static_assert (FileLimits::maxBytes (carrier) >= LuaFiles::maxBytes (LuaFiles::Kind::script));

    juce::Result inOurWords (const juce::Result& refusal, LuaFiles::Kind kind)
    {
        const auto theirs = "The " + FileLimits::nameOf (carrier) + " ";
        auto message = refusal.getErrorMessage();
        if (message.startsWith (theirs))
            message = "The " + LuaFiles::nameOf (kind) + " " + message.substring (theirs.length());
        return juce::Result::fail (message);
    }

    juce::Result tooLarge (const juce::File& file, LuaFiles::Kind kind)
    {
        return juce::Result::fail ("The " + LuaFiles::nameOf (kind) + " \"" + file.getFullPathName() + "\" is larger than "
                                   + FileLimits::sizeText (LuaFiles::maxBytes (kind)) + ", the most a "
                                   + LuaFiles::nameOf (kind) + " may hold");
    }
}

juce::String LuaFiles::nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::script:       return "Lua script";
        case Kind::theme:        return "theme file";
        case Kind::keyMappings:  return "key mappings file";
    }

    return "file";
}

juce::Result LuaFiles::read (const juce::File& file, Kind kind, juce::MemoryBlock& bytes)
{
    bytes.reset();

    auto outcome = juce::Result::ok();
    const auto stream = FileLimits::open (file, carrier, outcome);
    if (stream == nullptr)
        return inOurWords (outcome, kind);

    const auto limit = maxBytes (kind);
    if (stream->getTotalLength() > limit)
        return tooLarge (file, kind);

    // The file may grow while it is read: never past the limit.
    const auto got = stream->readIntoMemoryBlock (bytes, (ssize_t) limit + 1);
    if ((juce::int64) got > limit)
    {
        bytes.reset();
        return tooLarge (file, kind);
    }

    return juce::Result::ok();
}

juce::Result LuaFiles::readText (const juce::File& file, Kind kind, juce::String& text)
{
    juce::MemoryBlock bytes;
    const auto outcome = read (file, kind, bytes);
    text = outcome.wasOk() ? juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()) : juce::String();
    return outcome;
}

} // namespace deduvave
