#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** The folders of the script window: the Lua folder (RizeviderDir) with the example scripts and
    the editor themes, and the user's own Lua folder, named by the setting "luaUserFolder" (default: "LUA" in the
    application's folder of user data), whose scripts and themes join the bundled ones. */
class LuaFolders
{
public:
    static juce::File folder();

    static juce::File examplesFolder()  { return folder().getChildFile ("examples"); }
    static juce::File themesFolder()    { return folder().getChildFile ("themes"); }

    static constexpr const char* userFolderKey = "luaUserFolder";
    /** The user's folder (it need not exist). Settings may be null. */
    static juce::File userFolder (juce::PropertySet* settings);

    /** The text of "examples/generators/default.lua", or "" when it cannot be read. */
    static juce::String defaultScriptText();
};

} // namespace deduvave
