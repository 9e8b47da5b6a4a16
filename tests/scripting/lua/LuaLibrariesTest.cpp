// What a trusted script reaches: the libraries of the user's own rights (files, the clock, other
// programs, modules on package.path), how print tells its values, and that nothing a script
// reaches without the FFI switches off the stop of an endless loop.
#include "engine/threads/ThreadChecks.h"
#include "scripting/lua/LuaLink.h"
#include "scripting/lua/RizeviderDir.h"
#include "support/LuaTestHost.h"
#include "support/SpecialFiles.h"
#include "support/StuckTestAlarm.h"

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
    juce::File userScriptFolder() override { return userFolder; }
    std::array<std::atomic<double>, LuaLink::numParameters> values {};
    juce::File userFolder;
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
        { "package.cpath:sub (1, #veduroz_lua_dir + 6) == veduroz_lua_dir .. '/?.so;'", " - true" },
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
            {
                EXPECT_TRUE (libraryTestPass (link)) << c.arguments;
            }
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

// Modules come from the bundled Lua folder, then the user's (the README sends "your Lua scripts,
// modules" there), then the system's folders; never from the program's working folder, where a
// file of the same name would otherwise be found first.
TEST (LuaLibraries, ModulesComeFromTheBundledFolderThenTheUsersAndNeverFromTheWorkingFolder)
{
    LibrariesTestFolder lua;
    lua.write ("shared.lua", "return 'bundled'");
    const auto user = lua.folder.getSiblingFile (lua.folder.getFileName() + "-user");
    const auto working = lua.folder.getSiblingFile (lua.folder.getFileName() + "-working");
    ASSERT_TRUE (user.createDirectory() && working.createDirectory());
    ASSERT_TRUE (user.getChildFile ("mymodule.lua").replaceWithText ("return { answer = 42 }"));
    ASSERT_TRUE (user.getChildFile ("shared.lua").replaceWithText ("return 'user'"));
    ASSERT_TRUE (working.getChildFile ("fromhere.lua").replaceWithText ("return 'working folder'"));
    ASSERT_TRUE (working.getChildFile ("mymodule.lua").replaceWithText ("return { answer = 'working folder' }"));
    const auto previousWorking = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (working.setAsCurrentWorkingDirectory());

    LibrariesTestHost host;
    host.userFolder = user;
    LuaLink link (host);
    link.setCode ("local mine = require 'mymodule'\nfunction answer () return mine.answer end\n");
    const bool compiled = link.compile();
    struct Case { const char* line; const char* logEnd; };
    const Case cases[] {
        { "answer (), require 'shared'", " - 42    bundled" },
        { "select (2, pcall (require, 'fromhere')):find ('no file', 1, true) ~= nil", " - true" },
        { "package.path:find ('./', 1, true), package.cpath:find ('./', 1, true)", " - nil    nil" },
        { "package.path:find (USER .. '/?.lua', 1, true) > #veduroz_lua_dir", " - true" },
        { "package.cpath:find (USER .. '/?.so', 1, true) > #veduroz_lua_dir", " - true" },
    };
    link.runStringInteractive ("USER = [[" + user.getFullPathName() + "]]");
    for (const auto& c : cases)
    {
        link.runStringInteractive (c.line);
        EXPECT_TRUE (link.getLog().endsWith (c.logEnd)) << c.line << "\n" << link.getLog();
    }

    previousWorking.setAsCurrentWorkingDirectory();
    user.deleteRecursively();
    working.deleteRecursively();
    EXPECT_TRUE (compiled) << link.getLog();
}

// A pipe or a device where a module search looks is refused with the reason, as the search of Lua
// files refuses it, by every way a script searches: the C module searchers (package.cpath, a
// module and the root of a dotted name), package.searchpath, package.loadlib and ffi.load. Each
// would otherwise open the pipe and wait for ever: the alarm ends the test program then.
TEST (LuaLibraries, EveryModuleSearchRefusesPipesAndDevicesWithoutWaiting)
{
    LibrariesTestFolder lua;
    const auto pipe = makeFifo (lua.folder.getChildFile ("pipe.so"));
    const auto device = makeLink (lua.folder.getChildFile ("zero.so"), "/dev/zero");
    const auto pipeText = "\"" + pipe.getFullPathName() + "\" is a pipe, not a file that can be read";
    const auto deviceText = "\"" + device.getFullPathName() + "\" is a device, not a file that can be read";

    LibrariesTestHost host;
    LuaLink link (host);
    link.setCode ("ffi = require 'ffi'\n"
                  "PIPE, ZERO, FOLDER = [[" + pipe.getFullPathName() + "]], [[" + device.getFullPathName() + "]], [["
                  + lua.folder.getFullPathName() + "]]\n"
                  "function tell (ok, ...) return table.concat ({ tostring (ok), ... }, ' | ') end\n");
    ASSERT_TRUE (link.compile()) << link.getLog();

    struct Case { juce::String line, logEnd; };
    const Case cases[] {
        { "package.cpath = FOLDER .. '/?.so' return tell (pcall (require, 'pipe'))",
          "false | module 'pipe' cannot be loaded: " + pipeText },
        { "package.cpath = FOLDER .. '/?.so' return tell (pcall (require, 'pipe.inner'))",
          "false | module 'pipe.inner' cannot be loaded: " + pipeText },
        { "package.cpath = PIPE return tell (pcall (require, 'anything'))",
          "false | module 'anything' cannot be loaded: " + pipeText },
        { "package.cpath = FOLDER .. '/?.so' return tell (pcall (require, 'zero'))",
          "false | module 'zero' cannot be loaded: " + deviceText },
        { "return tell (package.searchpath ('pipe', FOLDER .. '/?.so'))", "nil | \n\t" + pipeText },
        { "return tell (package.searchpath ('x.pipe', FOLDER .. '/x/?.so;' .. FOLDER .. '/?.so', 'x.', ''))",
          "nil | \n\tno file '" + lua.folder.getFullPathName() + "/x/pipe.so'\n\t" + pipeText },
        { "return tell (package.searchpath ('zero', FOLDER .. '/?.so'))", "nil | \n\t" + deviceText },
        { "return tell (package.loadlib (PIPE, 'luaopen_pipe'))", "nil | " + pipeText + " | open" },
        { "return tell (pcall (ffi.load, PIPE))", "false | ffi.load does not open " + pipeText },
    };
    ASSERT_TRUE (lua.folder.getChildFile ("pipe.txt").replaceWithText ("-"));

    StuckTestAlarm alarm;
    for (const auto& c : cases)
    {
        alarm.arm (("running " + c.line).toStdString(), std::chrono::seconds (20));
        link.runStringInteractive (c.line);
        alarm.disarm();
        EXPECT_TRUE (link.getLog().endsWith (" - " + c.logEnd.replace ("\t", "    "))) << c.line << "\n" << link.getLog();
    }
    // What is there and regular is still found.
    link.runStringInteractive ("return package.searchpath ('pipe', FOLDER .. '/?.lua;' .. FOLDER .. '/?.txt') == FOLDER .. '/pipe.txt'");
    EXPECT_TRUE (link.getLog().endsWith (" - true")) << link.getLog();
    EXPECT_TRUE (link.isCompiled());
}

// The executable exports every name (for the functions scripts call), and the interpreter's own
// C functions are loaded beside it: through the FFI a script reaches neither, by a declared name,
// a name given in __asm__, a library ffi.load opens, or the loader's look-ups; it reaches the
// functions the program exports for it, and those of the system's libraries.
TEST (LuaLibraries, TheFfiReachesNoneOfTheInterpretersOrTheProgramsOwnFunctions)
{
    LibrariesTestHost host;
    LuaLink link (host);
    link.setCode ("ffi = require 'ffi'\n"
                  "ffi.cdef [[\n"
                  "int luaJIT_setmode (void* L, int idx, int mode);\n"
                  "void lua_sethook (void* L, void* f, int mask, int count);\n"
                  "int sneaky (void* L, int idx, int mode) __asm__ (\"luaJIT_setmode\");\n"
                  "int main (int argc, char** argv);\n"
                  "void* dlsym (void* handle, const char* name);\n"
                  "void* Graphics_new (void* image);\n"
                  "void set_bpm (void* window, double bpm);\n"
                  "int abs (int);\n"
                  "]]\n"
                  "function tell (ok, problem) return tostring (ok) .. ' | ' .. tostring (problem) end\n"
                  "function reach (name) return tell (pcall (function () return ffi.C[name] end)) end\n");
    ASSERT_TRUE (link.compile()) << link.getLog();

    const juce::String interpreters ("the interpreter's own functions cannot be reached from scripts: they would take "
                                     "the watch over endless loops away");
    const juce::String programs ("the program's own functions cannot be reached from scripts, but for those it exports "
                                 "for them (the Lua folder's include/juce and include/host declare them)");
    // Refused where the script uses the name, with its line.
    struct Case { juce::String line, logEnd; };
    const Case cases[] {
        { "reach 'luaJIT_setmode'", "'luaJIT_setmode': " + interpreters },
        { "reach 'luaJIT_setmode'", "'luaJIT_setmode': " + interpreters },   // not kept as found the first time
        { "reach 'lua_sethook'", "'lua_sethook': " + interpreters },
        { "reach 'sneaky'", "'sneaky': " + interpreters },
        { "reach 'main'", "'main': " + programs },
        { "tell (pcall (function () ffi.C.main = nil end))", "'main': " + programs },
        { "select (2, pcall (function () return ffi.C.dlsym end)):find ('dlsym and dlvsym cannot be reached', 1, true) ~= nil",
          "true" },
        { "tell (pcall (function () return ffi.load ((io.open ('/proc/self/maps'):read ('*a'):match ('(/%S*libluajit%S*)'))).luaJIT_setmode end))",
          "'luaJIT_setmode': " + interpreters },
        { "ffi.C.Graphics_new (nil) == nil, type (ffi.C.set_bpm), ffi.C.abs (-3)", "true    cdata    3" },
    };
    for (const auto& c : cases)
    {
        link.runStringInteractive (c.line);
        const auto told = link.getLog().fromLastOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (told.endsWith (c.logEnd)) << c.line << "\n" << link.getLog();
        EXPECT_EQ (told.contains (" - false | [string \""), c.logEnd.startsWith ("'")) << c.line << "\n" << told;
    }
    EXPECT_TRUE (link.isCompiled());
}

} // namespace
} // namespace deduvave::test::lua_libraries_test
