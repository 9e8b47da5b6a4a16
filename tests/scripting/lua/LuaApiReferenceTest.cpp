// The Lua folder's API reference (doc/index.html) against what a script really meets: every FFI
// declaration of the library files, every global a fresh interpreter has beyond Lua's own
// libraries, and every callback the program calls by name.
#include "scripting/lua/LuaLink.h"
#include "support/LuaTestHost.h"
#include "scripting/lua/RizeviderDir.h"
#include "support/BuildFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>

namespace deduvave::test::lua_api_reference_test
{
namespace
{

struct ReferenceTestHost final : LuaTestHost
{
    double getScriptParameter (int) const noexcept override { return 0.0; }
    void setScriptParameter (int, double) noexcept override {}
};

/** The page's text with its markup's escapes read back. */
juce::String referenceText()
{
    const auto page = RizeviderDir::Instance().folder.getChildFile ("doc/index.html");
    return page.loadFileAsString().replace ("&lt;", "<").replace ("&gt;", ">").replace ("&amp;", "&");
}

/** The declarations inside a library file's cdef, one a line (comments left out). */
juce::StringArray cdefLinesOf (const char* libraryFile)
{
    const auto text = RizeviderDir::Instance().folder.getChildFile (libraryFile).loadFileAsString();
    const auto cdef = text.fromFirstOccurrenceOf ("ffi.cdef [[", false, false).upToFirstOccurrenceOf ("]]", false, false);
    juce::StringArray lines;
    juce::String pending;   // a typedef spread over lines is one declaration
    for (const auto& raw : juce::StringArray::fromLines (cdef))
    {
        const auto line = raw.trim();
        if (line.isEmpty() || line.startsWith ("/*"))
            continue;
        pending << (pending.isEmpty() ? "" : " ") << line;
        if (pending.endsWithChar (';') && pending.indexOfChar ('{') <= pending.lastIndexOfChar ('}'))
        {
            lines.add (pending);
            pending = {};
        }
    }
    return lines;
}

/** The names of a source file's string literals that name script callbacks. */
std::set<std::string> callbacksNamedIn (const char* sourcePath)
{
    const auto text = test::sourceFolder().getChildFile (sourcePath).loadFileAsString().toStdString();
    const std::regex name (R"re("((gui|plugin|script)_[A-Za-z0-9]+)")re");
    std::set<std::string> names;
    for (std::sregex_iterator it (text.begin(), text.end(), name), none; it != none; ++it)
        names.insert ((*it)[1]);
    return names;
}

TEST (LuaApiReference, EveryDeclarationGlobalAndCallbackIsInThePage)
{
    const auto page = referenceText();
    ASSERT_TRUE (page.contains ("<h1>")) << "no doc/index.html in the Lua folder";

    int declarations = 0;
    for (const auto* library : { "include/host.lua", "include/juce.lua", "include/plugin.lua" })
    {
        const auto lines = cdefLinesOf (library);
        EXPECT_FALSE (lines.isEmpty()) << library;
        for (const auto& line : lines)
        {
            ++declarations;
            EXPECT_TRUE (page.contains (line)) << library << ": " << line;
        }
    }
    EXPECT_GE (declarations, 172);   // the exported functions, and the records

    // The globals of a fresh interpreter that Lua itself does not bring.
    const juce::StringArray luaOwn { "_G", "_VERSION", "assert", "collectgarbage", "coroutine", "error", "gcinfo",
                                     "getfenv", "getmetatable", "ipairs", "newproxy", "next", "pairs", "pcall", "rawequal",
                                     "rawget", "rawset", "select", "setfenv", "setmetatable", "tonumber", "tostring",
                                     "type", "unpack", "xpcall", "string", "table", "math", "bit", "rawlen",
                                     "io", "os", "package", "debug", "module", "load", "loadstring", "dofile", "loadfile" };
    ReferenceTestHost host;
    LuaLink link (host);
    link.setCode ("function globalNames () local t = {} for k in pairs (_G) do t[#t + 1] = k end return table.concat (t, ' ') end");
    ASSERT_TRUE (link.compile()) << link.getLog();
    auto globals = juce::StringArray::fromTokens (link.callString ("globalNames", std::nan ("")), " ", "");
    globals.removeString ("globalNames");
    for (const auto& name : luaOwn)
        globals.removeString (name);
    EXPECT_GE (globals.size(), 14);
    for (const auto& name : globals)
        EXPECT_TRUE (page.contains (name + " (") || page.contains ("<code>" + name + "</code>")) << name;

    // The callbacks the link and the script window call.
    std::set<std::string> callbacks;
    for (const auto* source : { "src/scripting/lua/LuaLink.cpp", "src/blocks/lua/LuaRizeviderJuceAudioProcessor.cpp",
                                "src/blocks/lua/CustomGuiPanel.cpp", "src/blocks/lua/CustomGuiPanel.h" })
        for (const auto& name : callbacksNamedIn (source))
            callbacks.insert (name);
    EXPECT_GE (callbacks.size(), 20u);
    for (const auto& name : callbacks)
        EXPECT_TRUE (page.contains (juce::String (name))) << name;
}

} // namespace
} // namespace deduvave::test::lua_api_reference_test
