// What a trusted script reaches: the libraries of the user's own rights (files, the clock, other
// programs, modules on package.path), how print tells its values, and that nothing a script
// reaches without the FFI switches off the stop of an endless loop.
#include "engine/ThreadChecks.h"
#include "scripting/lua/LuaLink.h"
#include "scripting/lua/RizeviderDir.h"
#include "support/LuaTestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <time.h>

namespace deduvave::test::lua_libraries_test
{
namespace
{

struct LibrariesTestHost final : LuaTestHost
{
    double getScriptParameter (int index) const noexcept override { return values[(size_t) index].load(); }
    void setScriptParameter (int index, double value) noexcept override { values[(size_t) index].store (value); }
    std::array<std::atomic<double>, LuaLink::numParameters> values {};
};

/** A Lua folder of the test's own. */
struct LibrariesTestFolder
{
    LibrariesTestFolder()   { folder.createDirectory(); RizeviderDir::Instance().setFolder (folder); }
    ~LibrariesTestFolder()  { RizeviderDir::Instance().setFolder (previous); folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    juce::File previous = RizeviderDir::Instance().folder;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-lualibraries-" + juce::Uuid().toString());
};

juce::StringArray logLines (const LuaLink& link)
{
    return juce::StringArray::fromLines (link.getLog());
}

/** One pass of plugin_processBlock on a thread marked as the audio thread; whether it ran. */
bool libraryTestPass (LuaLink& link)
{
    bool ran = false;
    std::thread audio ([&]
    {
        const ScopedAudioThread audioThread;
        float sample = 0.0f;
        float* channels[] { &sample };
        LuaLink::MidiEdits edits;
        ran = link.processBlock ({ channels, 1, 1, nullptr, 0, nullptr, 48000.0 }, edits);
    });
    audio.join();
    link.collectAudioThreadReports();
    return ran;
}

TEST (LuaLibraries, ATrustedScriptHasTheLibrariesOfTheUsersOwnRights)
{
    LibrariesTestFolder lua;
    lua.write ("lib/answer.lua", "local M = { value = 42 }\nfunction M.twice () return 2 * M.value end\nreturn M\n");
    const auto five = lua.write ("five.lua", "return 5");
    const auto scratch = lua.folder.getChildFile ("scratch.txt");

    LibrariesTestHost host;
    LuaLink link (host);
    link.setCode ("SCRATCH, FIVE = [[" + scratch.getFullPathName() + "]], [[" + five.getFullPathName() + "]]\n"
                  "local answer = require 'lib/answer'\n"
                  "function twice () return answer.twice () end\n");
    ASSERT_TRUE (link.compile()) << link.getLog();

    const auto refusedInProgram = [] (const char* what) { return juce::String (what) + " would "; };
    struct Case { const char* line; juce::String logEnd; };
    const Case cases[] {
        { "twice (), require ('lib/answer').value, require ('lib.answer').value", " - 84    42    42" },
        { "package.path:sub (1, #veduroz_lua_dir + 7) == veduroz_lua_dir .. '/?.lua;'", " - true" },
        { "local f = assert (io.open (SCRATCH, 'w')) f:write ('written ', 7) f:close () return io.open (SCRATCH):read ('*a')",
          " - written 7" },
        { "io.type (io.stdout), io.type (42)", " - file    nil" },
        { "type (os.time ()), os.time () > 1.6e9, os.difftime (10, 4), type (os.clock ()), os.date ('!%Y', 0)",
          " - number    true    6    number    1970" },
        { "os.getenv ('HOME') == juce_home", " - true" },
        { "os.remove (SCRATCH), (io.open (SCRATCH))", " - true    nil" },
        { "loadstring ('return 1 + 1') (), load ('return 3') (), dofile (FIVE), loadfile (FIVE) ()", " - 2    3    5    5" },
        { "io.popen ('echo from a program'):read ('*l')", " - from a program" },
        { "require ('ffi').abi ('le'), require ('string') == string", " - true    true" },
        { "type (debug.traceback ()), debug.getinfo (1, 'S').source, debug.getinfo (1, 'f').func", " - string    prompt    nil" },
        { "os.setlocale (), os.setlocale (nil, 'numeric')", " - C    C" },
        { "select (2, pcall (os.exit, 0))", refusedInProgram ("os.exit") + "end the whole program, with the project unsaved: scripts cannot call it" },
        { "select (2, pcall (os.setlocale, 'de_DE.UTF-8'))",
          refusedInProgram ("os.setlocale") + "change the locale of the whole program: scripts can only ask for it (os.setlocale (nil, category))" },
        { "jit, newproxy, debug.sethook, debug.gethook, debug.getupvalue, debug.getregistry", " - nil    nil    nil    nil    nil    nil" },
    };
    link.runStringInteractive ("juce_home = '" + juce::SystemStats::getEnvironmentVariable ("HOME", {}) + "'");
    for (const auto& c : cases)
    {
        link.runStringInteractive (c.line);
        EXPECT_TRUE (link.getLog().endsWith (c.logEnd)) << c.line << "\n" << link.getLog();
    }
    EXPECT_TRUE (link.isCompiled());
    EXPECT_FALSE (scratch.exists());
}

// print calls tostring on each value in protected mode, on either thread: a value whose
// __tostring fails prints the error in its place, one whose __tostring gives no text prints
// that it cannot be told, and the script runs on.
TEST (LuaLibraries, PrintTellsEachValueAndWhatCannotBeToldInItsPlace)
{
    struct Case { const char* arguments; const char* printed; };
    const Case cases[] {
        { "", "" },
        { "1, nil, true", "1    nil    true" },
        { "'a\\tb', 2.5", "a    b    2.5" },
        { "setmetatable ({}, { __tostring = function () return {} end })", "<cannot convert to string>" },
        { "setmetatable ({}, { __tostring = function () return 7 end })", "7" },
        { "'x', setmetatable ({}, { __tostring = function () error ('no words', 0) end }), 'y'", "x    no words    y" },
        { "setmetatable ({}, { __tostring = function () error ({}) end })", "<cannot convert to string>" },
    };
    for (const auto& c : cases)
    {
        for (const bool onAudioThread : { false, true })
        {
            LibrariesTestHost host;
            LuaLink link (host);
            link.setCode (juce::String ("function show () print (") + c.arguments + ") print ('after') end\n"
                          "function plugin_processBlock (n) show () end\n");
            ASSERT_TRUE (link.compile()) << c.arguments << link.getLog();
            if (onAudioThread)
                EXPECT_TRUE (libraryTestPass (link)) << c.arguments;
            else
                EXPECT_TRUE (link.callVoid ("show"));

            const auto lines = logLines (link);
            ASSERT_GE (lines.size(), 2);
            EXPECT_TRUE (lines[lines.size() - 2].endsWith (juce::String (" - ") + c.printed)) << c.arguments << "\n" << link.getLog();
            EXPECT_TRUE (lines[lines.size() - 1].endsWith (" - after")) << c.arguments << "\n" << link.getLog();
            EXPECT_TRUE (link.isCompiled()) << c.arguments << (onAudioThread ? " (audio thread)" : "");
        }
    }
}

// Endless loops are stopped by the watchdog's hook, which compiled code never calls, and which
// pcall, xpcall and coroutine.resume pass on. Each line tries a way to the hook, to the trace
// compiler or to a pcall that catches the stop, then runs a loop that ends by itself only when
// that way worked (it would then print "escaped"): every one is stopped within its allowance.
TEST (LuaLibraries, NothingAScriptReachesSwitchesOffTheStopOfAnEndlessLoop)
{
    const juce::String luajitFile = "(io.open ('/proc/self/maps'):read ('*a'):match ('(/%S*libluajit%S*)') or 'none')";
    const juce::String longLoop = " local n = 0 for i = 1, 3e9 do n = n + 1 end print ('escaped')";
    const juce::String caughtLoops = " for k = 1, 20 do catch (function () while true do end end) end print ('escaped')";
    const juce::String lines[] {
        "for k = 1, 1e8 do pcall (debug.sethook) end print ('escaped')",
        "pcall (function () debug.sethook (debug.gethook ()) end)" + longLoop,
        "pcall (function () jit.on () jit.opt.start ('hotloop=1') end)" + longLoop,
        "pcall (function () require ('jit').on () end)" + longLoop,
        "local open = package.loadlib (" + luajitFile + ", 'luaopen_jit') if open then open () jit.on () end" + longLoop,
        "package.cpath = " + luajitFile + " pcall (function () require ('jit').on () end)" + longLoop,
        "local open = package.loadlib (" + luajitFile + ", 'luaopen_base') if open then open () end catch = pcall" + caughtLoops,
        "local ok, f = pcall (function () return debug.getinfo (2, 'f').func end) catch = ok and f or pcall" + caughtLoops,
        "local ok, name, f = pcall (debug.getupvalue, pcall, 2) catch = type (f) == 'function' and f or pcall" + caughtLoops,
        "print (setmetatable ({}, { __tostring = function () while true do end end })) print ('escaped')",
    };

    const auto threadSeconds = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    };
    for (const auto& line : lines)
    {
        LibrariesTestHost host;
        LuaLink link (host);
        link.setCode ("function f () return 42 end");
        ASSERT_TRUE (link.compile()) << link.getLog();

        const auto start = threadSeconds();
        link.runStringInteractive (line);
        const auto ran = threadSeconds() - start;

        EXPECT_TRUE (link.getLog().endsWith (LuaLink::tooLongMessage)) << line << "\n" << link.getLog();
        EXPECT_FALSE (link.getLog().contains (" - escaped")) << line;
        EXPECT_LT (ran, LuaLink::messageCallAllowanceMs / 1000.0 + 2.0) << line;
        link.runStringInteractive ("f ()");
        EXPECT_TRUE (link.getLog().endsWith (" - 42")) << line << "\n" << link.getLog();
    }
}

} // namespace
} // namespace deduvave::test::lua_libraries_test
