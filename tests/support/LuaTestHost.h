#pragma once

#include "blocks/lua/LuaFiles.h"
#include "scripting/lua/LuaLink.h"

namespace deduvave::test
{

/** The base of the tests' script hosts: it reads the libraries scripts require, and opens the
    sounds and pictures they name, as the Lua block does. */
struct LuaTestHost : LuaLink::Host
{
    juce::Result readScriptFile (const juce::File& file, juce::MemoryBlock& text) override
    {
        return LuaFiles::read (file, LuaFiles::Kind::script, text);
    }

    std::unique_ptr<juce::InputStream> openScriptSound (const juce::File& file, juce::Result& outcome) override
    {
        return LuaFiles::openSound (file, outcome);
    }

    juce::Image readScriptPicture (const juce::File& file, juce::Result& outcome) override
    {
        return LuaFiles::readPicture (file, outcome);
    }
};

} // namespace deduvave::test
