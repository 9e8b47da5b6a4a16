#pragma once

#include "blocks/lua/LuaFiles.h"
#include "scripting/lua/LuaLink.h"

namespace deduvave::test
{

/** The base of the tests' script hosts: it reads the libraries scripts require as the Lua block
    does. */
struct LuaTestHost : LuaLink::Host
{
    juce::Result readScriptFile (const juce::File& file, juce::MemoryBlock& text) override
    {
        return LuaFiles::read (file, LuaFiles::Kind::script, text);
    }
};

} // namespace deduvave::test
