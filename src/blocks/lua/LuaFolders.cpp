/*
 * Finds the bundled Lua folder, the user's own one from the settings, and the script text a new
 * block starts with.
 */
#include "blocks/lua/LuaFolders.h"

#include "blocks/lua/LuaFiles.h"

#include "scripting/lua/RizeviderDir.h"

namespace deduvave
{

juce::File LuaFolders::folder()
{
    return RizeviderDir::Instance().folder;
}

juce::File LuaFolders::userFolder (juce::PropertySet* settings)
{
    const auto fallback = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Deduvave Veduroz").getChildFile ("LUA");
    if (settings == nullptr)
        return fallback;
    // An empty or relative setting counts as not set, because juce::File has to be given an
    // absolute path.
    const auto named = settings->getValue (userFolderKey);
    return juce::File::isAbsolutePath (named) ? juce::File (named) : fallback;
}

juce::String LuaFolders::defaultScriptText()
{
    juce::String text;
    LuaFiles::readText (examplesFolder().getChildFile ("generators").getChildFile ("default.lua"), LuaFiles::Kind::script, text);
    return text;
}

} // namespace deduvave
