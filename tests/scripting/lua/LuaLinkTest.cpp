#include "engine/threads/ThreadChecks.h"
#include "scripting/lua/LuaLink.h"
#include "support/LuaTestHost.h"
#include "blocks/lua/LuaFiles.h"
#include "scripting/lua/RizeviderDir.h"
#include "scripting/lua/ScriptExports.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>

// What the tests' scripts reach through ffi.C: exported for scripts, as the program's own are.
DEDUVAVE_FFI_DATA int deduvave_lualinktest_variable;
DEDUVAVE_FFI_DATA int deduvave_lualinktest_late;
int deduvave_lualinktest_variable = 0, deduvave_lualinktest_late = 0;

namespace deduvave::test::lua_link_test
{
std::atomic<int> finalizedOnAudioThread { 0 }, finalizedElsewhere { 0 };

namespace
{

struct LuaLinkTestHost final : LuaTestHost
{
    double getScriptParameter (int index) const noexcept override { return values[(size_t) index].load(); }
    void setScriptParameter (int index, double value) noexcept override { values[(size_t) index].store (value); }
    std::array<std::atomic<double>, LuaLink::numParameters> values {};
};

// The audio thread calls the script without pause while the message thread compiles it again and
// again: every call either runs the script whole or passes (never waits), and nothing is lost.
TEST (LuaLink, CompilingWhileTheAudioThreadCallsNeverBlocksItOrMixesStates)
{
    LuaLinkTestHost host;
    LuaLink link (host);
    link.setCode ("local calls = 0\n"
                  "function plugin_processBlock (n) calls = calls + 1; plugin_setParameter (0, calls % 2) end\n"
                  "function script_saveData () return tostring (calls) end\n"
                  "function script_loadData (t) end\n");
    ASSERT_TRUE (link.compile()) << link.getLog();

    std::atomic<bool> stop { false };
    std::atomic<int> ran { 0 }, passed { 0 };
    std::thread audio ([&]
    {
        std::vector<float> left (64), right (64);
        float* channels[] { left.data(), right.data() };
        const juce::MidiBuffer midi;
        LuaLink::MidiEdits edits;
        while (! stop.load())
            (link.processBlock ({ channels, 2, 64, nullptr, 0, nullptr, 48000.0 }, edits) ? ran : passed)++;
    });

    for (int k = 0; k < 50; ++k)
        ASSERT_TRUE (link.compile()) << link.getLog();
    const int ranBefore = ran.load();
    while (ran.load() < ranBefore + 100)
        std::this_thread::yield();
    stop = true;
    audio.join();

    // a pass that did not run found the interpreter busy or between two states
    EXPECT_LE (link.getBusyPasses(), passed.load());
    EXPECT_GE (link.callSaveData().getIntValue(), 100);
    EXPECT_TRUE (link.isCompiled());
}

TEST (LuaLink, AnErrorOnTheAudioThreadReachesTheLogOnTheMessageThreadAsOneLine)
{
    LuaLinkTestHost host;
    LuaLink link (host);
    link.setCode ("function plugin_processBlock (n) error ('broken at ' .. n) end");
    ASSERT_TRUE (link.compile());

    float sample = 0.0f;
    float* channels[] { &sample };
    LuaLink::MidiEdits edits;
    const LuaLink::Pass pass { channels, 1, 1, nullptr, 0, nullptr, 48000.0 };
    EXPECT_FALSE (link.processBlock (pass, edits));
    EXPECT_FALSE (link.isCompiled());
    EXPECT_FALSE (link.processBlock (pass, edits));   // stays stopped

    const auto before = juce::StringArray::fromLines (link.getLog()).size();
    link.collectAudioThreadReports();
    const auto lines = juce::StringArray::fromLines (link.getLog());
    EXPECT_EQ (lines.size(), before + 1);
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("error calling plugin_processBlock() : [string \"Lua Script\"]:1: broken at 1"))
        << link.getLog();
}

// Endless loops in calls the message thread makes: each stops after the allowance, whatever the
// script does to catch it; a painting script closes (the block shows why), a line at the prompt
// is reported and the script runs on, its next calls as fast as before.
TEST (LuaLink, EndlessLoopsOnTheMessageThreadAreStoppedAndCannotBeCaught)
{
    struct Case { const char* script; const char* promptLine; const char* errorStart; bool staysCompiled; };
    const Case cases[] {
        { "function gui_paint (g) while true do end end", nullptr, "error calling gui_paint() : [string \"Lua Script\"]:1: ", false },
        { "function gui_paint (g) while true do pcall (function () while true do end end) end end", nullptr,
          "error calling gui_paint() : ", false },
        { "function gui_paint (g)\n"
          "  while true do\n"
          "    local ok = xpcall (function () while true do end end, function (m) return 'caught' end)\n"
          "    coroutine.resume (coroutine.create (function () while true do end end))\n"
          "  end\n"
          "end", nullptr, "error calling gui_paint() : ", false },
        { "function f () return 42 end", "while true do end", "[string \"prompt\"]:1: ", true },
    };
    for (const auto& c : cases)
    {
        LuaLinkTestHost host;
        LuaLink link (host);
        link.setCode (c.script);
        ASSERT_TRUE (link.compile()) << link.getLog();

        const auto threadSeconds = []
        {
            timespec t {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
            return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
        };
        const auto start = std::chrono::steady_clock::now();
        const auto startRan = threadSeconds();
        if (c.promptLine != nullptr)
        {
            link.runStringInteractive (c.promptLine);
        }
        else
        {
            juce::Image image (juce::Image::RGB, 8, 8, true);
            juce::Graphics g (image);
            link.paint (g);
        }
        const auto ran = threadSeconds() - startRan;
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        // The allowance is the thread's processor time; on a loaded machine the clock runs further.
        EXPECT_GE (ran, LuaLink::messageCallAllowanceMs / 1000.0 - 0.01) << c.script;
        EXPECT_LT (ran, LuaLink::messageCallAllowanceMs / 1000.0 + 2.0) << c.script;
        EXPECT_GE (seconds, ran - 0.01) << c.script;
        const auto lines = juce::StringArray::fromLines (link.getLog());
        EXPECT_TRUE (lines[lines.size() - 1].contains (c.errorStart)) << link.getLog();
        EXPECT_TRUE (lines[lines.size() - 1].endsWith (LuaLink::tooLongMessage)) << link.getLog();
        EXPECT_EQ (link.isCompiled(), c.staysCompiled) << c.script;
        if (c.staysCompiled)
        {
            link.runStringInteractive ("f ()");
            EXPECT_TRUE (link.getLog().endsWith (" - 42")) << link.getLog();
        }
    }
}

// The watchdog's hook is armed only while a call overruns its allowance of processor time. A call
// that waits in C past its allowance in the clock's time has not run long: it is neither armed nor
// stopped, as a script whose thread waits on a loaded machine. After an endless loop's stop the
// hook armed for it must not land in the busy call right after it, and the watchdog takes the hook
// back, so the calls that follow pay nothing for it.
TEST (LuaLink, TheWatchdogsHookLandsInNoInnocentCallAndIsTakenBack)
{
    const LuaWatchdog::Holder watchdog;
    LuaLinkTestHost host;
    LuaLink link (host);
    link.setCode ("local ffi = require 'ffi'\n"
                  "ffi.cdef 'int poll (void*, unsigned long, int)'\n"
                  "function inC () ffi.C.poll (nil, 0, " + juce::String (2 * LuaLink::messageCallAllowanceMs + 500) + ") return 7 end\n"
                  "function busy () local s = 0 for i = 1, 100000 do s = s + i end return s end\n");
    ASSERT_TRUE (link.compile()) << link.getLog();

    struct Case { const char* line; const char* logEnd; bool armed; };
    const Case cases[] { { "inC ()", " - 7", false }, { "while true do end", LuaLink::tooLongMessage, true } };
    for (const auto& c : cases)
    {
        const int armings = watchdog->getArmings();
        link.runStringInteractive (c.line);
        EXPECT_TRUE (link.getLog().endsWith (c.logEnd)) << c.line << link.getLog();
        EXPECT_EQ (watchdog->getArmings() > armings, c.armed) << c.line;

        link.runStringInteractive ("busy ()");
        EXPECT_TRUE (link.getLog().endsWith (" - 5000050000")) << c.line << link.getLog();
        EXPECT_TRUE (link.isCompiled()) << c.line;

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (watchdog->getArmedNow() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_EQ (watchdog->getArmedNow(), 0) << c.line;
    }
}

// A script that snapshots its own GUI runs gui_paint inside its own call. When gui_paint fails or
// is stopped there, the script stops, but its interpreter stays open under the outer call, which
// runs on to its end (or to its own stop), and closes after it; the script compiles again.
TEST (LuaLink, ACallFailingInsideAnotherStopsTheScriptWithoutClosingTheStateUnderIt)
{
    struct TestGuiPanel final : juce::Component
    {
        explicit TestGuiPanel (LuaLink& l) : link (l) {}
        void paint (juce::Graphics& g) override { link.paint (g); }
        LuaLink& link;
    };

    struct Case { const char* paintBody; const char* paintError; const char* lineEnd; };
    const Case cases[] {
        { "error ('cannot paint')", "cannot paint", " - 100000" },
        { "while true do end", LuaLink::tooLongMessage, LuaLink::tooLongMessage },
    };
    for (const auto& c : cases)
    {
        LuaLinkTestHost host;
        LuaLink link (host);
        TestGuiPanel panel (link);
        panel.setSize (8, 8);
        link.setGuiComponent (&panel);
        link.setCode (juce::String ("local ffi = require 'ffi'\n"
                                    "local juce = require 'include/juce'\n"
                                    "function gui_paint (g) ") + c.paintBody + " end\n"
                      "function snapshot ()\n"
                      "  local me = ffi.cast ('void**', gui_component)[0]\n"
                      "  juce.Image_delete (juce.Component_createComponentSnapshot (me, ffi.new ('Rectangle', 0, 0, 8, 8), true, 1))\n"
                      "  local t = {} for i = 1, 100000 do t[i] = i end return #t\n"
                      "end\n");
        ASSERT_TRUE (link.compile()) << link.getLog();

        link.runStringInteractive ("snapshot ()");
        EXPECT_TRUE (link.getLog().contains ("error calling gui_paint() : [string \"Lua Script\"]:3: " + juce::String (c.paintError)))
            << link.getLog();
        EXPECT_TRUE (link.getLog().endsWith (c.lineEnd)) << link.getLog();
        EXPECT_FALSE (link.isCompiled());
        link.collectAudioThreadReports();   // the timer's step: the state closes now
        link.runStringInteractive ("snapshot ()");   // nothing runs in a stopped script, and the log says so
        const auto lines = juce::StringArray::fromLines (link.getLog());
        ASSERT_GE (lines.size(), 3);
        EXPECT_TRUE (lines[lines.size() - 3].endsWith (c.lineEnd)) << link.getLog();
        EXPECT_TRUE (lines[lines.size() - 2].endsWith (" > snapshot ()")) << link.getLog();
        EXPECT_TRUE (lines[lines.size() - 1].endsWith (juce::String (LuaLink::notRunMessage) + "error calling gui_paint() : [string \"Lua Script\"]:3: "
                                                       + c.paintError + ")")) << link.getLog();

        link.setCode ("function f () return 1 end");
        ASSERT_TRUE (link.compile()) << link.getLog();
        link.runStringInteractive ("f ()");
        EXPECT_TRUE (link.getLog().endsWith (" - 1")) << link.getLog();
        link.setGuiComponent (nullptr);
    }
}

// Finalizers run with the interpreter's hook off, where no stop reaches an endless loop: a script
// can give the FFI C functions only (as the Lua folder's `_delete` functions are), and has no
// newproxy. Each refusal is an error at the prompt, and the script runs on.
TEST (LuaLink, AScriptCannotMakeAFinalizerNoStopReaches)
{
    LuaLinkTestHost host;
    LuaLink link (host);
    link.setCode ("ffi = require 'ffi'\n"
                  "juce = require 'include/juce'\n"
                  "mt = { __gc = function () while true do end end }\n"
                  "function f () return 42 end\n");
    ASSERT_TRUE (link.compile()) << link.getLog();

    struct Case { const char* line; const char* logEnd; };
    const Case cases[] {
        { "ffi.gc (ffi.new ('int[1]'), function () while true do end end)",
          "a finalizer must be a C function (one in Lua could not be stopped)" },
        { "ffi.metatype ('struct { int a; }', mt)", "a finalizer must be a C function (one in Lua could not be stopped)" },
        { "type (newproxy)", " - nil" },
        { "ffi.gc (juce.Path_new (), juce.Path_delete) ~= nil", " - true" },
        { "ffi.metatype ('struct { int b; }', { __index = { two = 2 } }) (1).two", " - 2" },
    };
    for (const auto& c : cases)
    {
        link.runStringInteractive (c.line);
        EXPECT_TRUE (link.getLog().endsWith (c.logEnd)) << c.line << link.getLog();
        link.runStringInteractive ("collectgarbage (); collectgarbage ()");
    }
    link.runStringInteractive ("f ()");
    EXPECT_TRUE (link.getLog().endsWith (" - 42")) << link.getLog();
}

/** Runs plugin_processBlock on a thread of its own, marked as the audio thread: one pass over
    one channel of `numSamples` holding `input`. Returns the output's first sample, the
    allocations made on that thread and whether the call ran. */
struct LuaLinkTestPass
{
    float output = 0.0f;
    std::size_t allocations = 0;
    bool ran = false;

    LuaLinkTestPass (LuaLink& link, float input, int numSamples = 64)
    {
        std::vector<float> samples ((size_t) numSamples, input);
        float* channels[] { samples.data() };
        std::thread audio ([&]
        {
            const ScopedAudioThread audioThread;
            LuaLink::MidiEdits edits;
            const ScopedAllocationCounter counter;
            ran = link.processBlock ({ channels, 1, numSamples, nullptr, 0, nullptr, 48000.0 }, edits);
            allocations = counter.getCount();
        });
        audio.join();
        output = samples[0];
    }
};

// Lines printed on the audio thread reach the log whole: when one pass prints more than the
// storage for its lines takes, the lines that do not fit are dropped whole and the log counts
// them (they were once cut off mid-line, or lost without a word).
TEST (LuaLink, LinesPrintedBeyondTheRoomOfAPassAreCountedNotCut)
{
    LuaLinkTestHost host;
    LuaLink link (host);
    link.setCode ("function plugin_processBlock (n)\n"
                  "  for k = 1, 300 do print ('line', k, string.rep ('x', 10)) end\n"
                  "end\n");
    ASSERT_TRUE (link.compile()) << link.getLog();
    link.clearLog();

    EXPECT_TRUE (LuaLinkTestPass (link, 0.0f).ran);
    link.collectAudioThreadReports();
    auto lines = juce::StringArray::fromLines (link.getLog().trimEnd());
    ASSERT_GE (lines.size(), 2);
    const auto last = lines[lines.size() - 1];
    lines.remove (lines.size() - 1);
    // The log keeps only its last few thousand characters: the lines it shows follow one
    // another up to the last that had room.
    int k = 0;
    for (const auto& line : lines)
    {
        if (! line.contains (" - line    "))
            continue;   // the first, cut where the log begins
        const auto number = line.fromLastOccurrenceOf (" - line    ", false, false).getIntValue();
        ASSERT_TRUE (k == 0 || number == k + 1) << line;
        ASSERT_TRUE (line.endsWith ("    xxxxxxxxxx")) << line;
        k = number;
    }
    EXPECT_GT (k, 50);
    EXPECT_LT (k, 300);
    EXPECT_TRUE (last.endsWith (" - plugin_processBlock printed " + juce::String (300 - k)
                                + " lines more than the log could take at once: they were dropped")) << last;
}

// What the audio thread leaves (print lines, the error that stops the script) reaches the log
// without a test stepping it: on the application's frame poll where one is installed, else on
// the link's own timer.
TEST (LuaLink, WhatTheAudioThreadLeftReachesTheLogByItself)
{
    LuaLinkTestHost host;
    LuaLink link (host);
    EXPECT_EQ (link.isOnOwnTimer(), ScriptHandOver::getPoll() == nullptr);

    link.setCode ("passes = 0\n"
                  "function plugin_processBlock (n)\n"
                  "  passes = passes + 1\n"
                  "  if passes == 1 then print ('first pass of ' .. n) else error ('second pass') end\n"
                  "end\n");
    ASSERT_TRUE (link.compile()) << link.getLog();

    EXPECT_TRUE (LuaLinkTestPass (link, 0.0f).ran);
    EXPECT_TRUE (pumpUntil ([&] { return link.getLog().endsWith (" - first pass of 64"); }, 2000, 0)) << link.getLog();

    EXPECT_FALSE (LuaLinkTestPass (link, 0.0f).ran);
    EXPECT_TRUE (pumpUntil ([&] { return link.getLog().endsWith ("error calling plugin_processBlock() : [string \"Lua Script\"]:4: second pass"); }, 2000, 0))
        << link.getLog();
    EXPECT_FALSE (link.isCompiled());
}

/** A Lua folder of the test's own, with library files. */
struct LuaLinkTestFolder
{
    LuaLinkTestFolder()   { folder.createDirectory(); RizeviderDir::Instance().setFolder (folder); }
    ~LuaLinkTestFolder()  { RizeviderDir::Instance().setFolder (previous); folder.deleteRecursively(); }

    void write (const juce::String& name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name + ".lua");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    juce::File previous = RizeviderDir::Instance().folder;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-lualink-" + juce::Uuid().toString());
};

// The first require of a library inside plugin_processBlock reads no file and allocates nothing
// on the audio thread: the libraries the script names (and those its libraries name, in code
// that has not run yet) were loaded when it was compiled. Names in comments, in strings and as a
// table's field are no requires; a library that fails to load is told and the script runs on;
// a name made at run time is refused on the audio thread with the reason.
TEST (LuaLink, TheLibrariesAScriptNamesAreLoadedAtCompileSoTheAudioThreadReadsNoFile)
{
    LuaLinkTestFolder lua;
    lua.write ("lib/gain", "local M = {}\n"
                           "function M.apply (x) return x * 0.5 end\n"
                           "function M.offset () return require ('lib/inner').value end\n"
                           "return M\n");
    lua.write ("lib/inner", "return { value = 0.25 }");
    lua.write ("lib/late", "return { value = 0.75 }");
    for (const auto* name : { "lib/comment", "lib/string", "lib/field", "lib/long" })
        lua.write (name, "error ('loaded by mistake')");
    lua.write ("lib/broken", "error ('broken library')");

    LuaLinkTestHost host;
    LuaLink link (host);
    link.setCode ("-- require 'lib/comment'\n"
                  "--[[ require \"lib/comment\" ]]\n"
                  "local text = \"require 'lib/string'\"\n"
                  "local long = [==[ require 'lib/long' ]==]\n"
                  "local t = { require = function () end }\n"
                  "t.require 'lib/field'\n"
                  "function never () return require 'lib/broken' end\n"
                  "function plugin_processBlock (n)\n"
                  "  local gain, ffi = require \"lib/gain\", require (\n'ffi')\n"
                  "  audio_set (0, 0, gain.apply (audio_get (0, 0)) + gain.offset () + (ffi.abi ('le') and 0 or 1))\n"
                  "  if lateName then require (lateName) end\n"
                  "end\n");
    ASSERT_TRUE (link.compile()) << link.getLog();
    EXPECT_TRUE (link.isCompiled());
    EXPECT_FALSE (link.getLog().contains ("by mistake")) << link.getLog();
    EXPECT_TRUE (link.getLog().contains ("could not load 'lib/broken' ahead of its require: lib/broken.lua:1: broken library"))
        << link.getLog();

    // Not one file left to read.
    ASSERT_TRUE (lua.folder.deleteRecursively());
    const LuaLinkTestPass pass (link, 1.0f);
    EXPECT_TRUE (pass.ran) << link.getLog();
    EXPECT_EQ (pass.output, 0.75f);
    if (ScopedAllocationCounter::seesMalloc())
    {
        EXPECT_EQ (pass.allocations, 0u);
    }
    link.collectAudioThreadReports();
    EXPECT_TRUE (link.isCompiled()) << link.getLog();

    lua.write ("lib/late", "return { value = 0.75 }");
    link.runStringInteractive ("lateName = 'lib/' .. 'late'");
    EXPECT_FALSE (LuaLinkTestPass (link, 1.0f).ran);
    link.collectAudioThreadReports();
    EXPECT_TRUE (link.getLog().endsWith ("error calling plugin_processBlock() : [string \"Lua Script\"]:12: module 'lib/late' was not "
                                         "loaded when the script was compiled, and plugin_processBlock cannot load it (name it in a "
                                         "require with a quoted name, e.g. at the top of the script)"))
        << link.getLog();
    EXPECT_FALSE (link.isCompiled());
}

// A library in the Lua folder that is a pipe, a device or larger than a script may be is refused
// at once, with the reason: a pipe would block the message thread for ever, /dev/zero would never
// end, a huge file would take the memory.
TEST (LuaLink, ALibraryThatIsNoRegularFileOrTooLargeIsRefusedWithoutReadingIt)
{
    LuaLinkTestFolder lua;
    const auto libFolder = lua.folder.getChildFile ("lib");
    ASSERT_TRUE (libFolder.createDirectory());
    ASSERT_EQ (::mkfifo (libFolder.getChildFile ("pipe.lua").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (libFolder.getChildFile ("zero.lua"), true));
    {
        juce::FileOutputStream large (libFolder.getChildFile ("large.lua"));
        ASSERT_TRUE (large.openedOk());
        const juce::String line = "x = 1 -- " + juce::String::repeatedString ("-", 1000) + "\n";
        while (large.getPosition() <= LuaFiles::maxBytes (LuaFiles::Kind::script))
            large << line;
    }

    LuaLinkTestHost host;
    LuaLink link (host);
    link.setCode ("for _, name in ipairs { 'lib/pipe', 'lib/zero', 'lib/large' } do\n"
                  "  local ok, err = pcall (require, name)\n"
                  "  print (name .. (ok and ' loaded' or (' refused: ' .. err)))\n"
                  "end\n"
                  "local fromTheStart = require 'lib/pipe'\n");
    EXPECT_FALSE (link.compile());
    const std::pair<const char*, const char*> cases[] { { "pipe", "is a pipe, not a file that can be read" },
                                                        { "zero", "is a device, not a file that can be read" },
                                                        { "large", "is larger than 8 MB, the most a Lua script may hold" } };
    for (const auto& [name, reason] : cases)
        EXPECT_TRUE (link.getLog().contains ("lib/" + juce::String (name) + " refused: module 'lib/" + name + "' cannot be loaded: The Lua script \""
                                             + libFolder.getChildFile (juce::String (name) + ".lua").getFullPathName() + "\" " + reason))
            << link.getLog();
    EXPECT_TRUE (link.getLog().contains ("module 'lib/pipe' cannot be loaded: The Lua script")) << link.getLog();
}

// The scripts the program brings run on the audio thread as they did: each compiles, runs some
// passes with audio and notes, and leaves nothing but its own lines in the log.
TEST (LuaLink, TheBundledExamplesRunOnTheAudioThread)
{
    const auto examples = RizeviderDir::Instance().folder.getChildFile ("examples").findChildFiles (juce::File::findFiles, true, "*.lua");
    ASSERT_GE (examples.size(), 5);
    for (const auto& file : examples)
    {
        LuaLinkTestHost host;
        LuaLink link (host);
        link.setCode (file.loadFileAsString());
        ASSERT_TRUE (link.compile()) << file.getFileName() << link.getLog();

        std::thread audio ([&]
        {
            const ScopedAudioThread audioThread;
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            for (int p = 0; p < 4; ++p)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 64; ++i)
                        buffer.setSample (ch, i, 0.5f * std::sin ((float) i * 0.1f));
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
                LuaLink::MidiEdits edits;
                EXPECT_TRUE (link.processBlock ({ buffer.getArrayOfWritePointers(), 2, 64, &midi, 1024, nullptr, 48000.0 }, edits))
                    << file.getFileName();
            }
        });
        audio.join();
        link.collectAudioThreadReports();
        EXPECT_TRUE (link.isCompiled()) << file.getFileName() << link.getLog();
        EXPECT_FALSE (link.getLog().contains ("error")) << file.getFileName() << link.getLog();
        EXPECT_FALSE (link.getLog().contains ("could not load")) << file.getFileName() << link.getLog();
    }
}

// What LuaJIT does for a script in plugin_processBlock takes nothing from the system, from the
// first block on: no memory, no page mapped, unmapped or made executable. C callbacks map their
// page of machine code with the first one made (it was made on the audio thread); the trace
// compiler, which would map machine code for a hot loop, stays off.
TEST (LuaLink, WhatAScriptDoesInProcessBlockTakesNothingFromTheSystem)
{
    struct Case { const char* name; const char* body; float expected; };
    const Case cases[] {
        { "a C callback made, called and freed",
          "local cb = ffi.cast ('int (*) (int)', function (x) return x + 1 end) local r = cb (n) cb:free () audio_set (0, 0, r)", 65.0f },
        { "C callbacks kept, 20 a block",
          "for k = 1, 20 do kept[#kept + 1] = ffi.cast ('int (*) (int)', function (x) return x + k end) end audio_set (0, 0, kept[#kept] (1))", 21.0f },
        { "a hot loop", "local s = 0 for i = 1, 100000 do s = s + i % 7 end audio_set (0, 0, s)", 300000.0f },
        { "a hot function", "local s = 0 for i = 1, 2000 do s = s + f (i) end audio_set (0, 0, s)", 2001.0f },
        { "ffi.new of variable and large arrays",
          "local a = ffi.new ('double[?]', 20000) a[19999] = 1 local b = ffi.new ('uint8_t[65536]') audio_set (0, 0, a[19999] + b[65535])", 1.0f },
        { "ffi.new of an over-aligned struct",
          "local a = ffi.new ('aligned64[1]') a[0].x = 2 audio_set (0, 0, tonumber (ffi.cast ('uintptr_t', a) % 64) == 0 and a[0].x or -1)", 2.0f },
        { "strings, formats and patterns",
          "local t = string.format ('%5.2f|%d|%q', 1.5, n, 'a\\n') .. string.rep ('ab', 1000) t = t:upper ():gsub ('A(B)', '%1') "
          "audio_set (0, 0, #t + #tostring (1e300))", 1020.0f },
        { "coroutines",
          "local co = coroutine.wrap (function (a) local b = coroutine.yield (a + 1) return b * 2 end) audio_set (0, 0, co (1) + co (3))", 8.0f },
        { "errors caught",
          "local ok1 = pcall (error, 'x') local ok2 = pcall (error, {}) local ok3 = pcall (function () local t return t.x end) "
          "audio_set (0, 0, (ok1 or ok2 or ok3) and 0 or 3)", 3.0f },
        { "the collector's modes",
          "collectgarbage () collectgarbage ('step', 100) collectgarbage ('stop') collectgarbage ('restart') "
          "collectgarbage ('setpause', 150) collectgarbage ('setstepmul', 300) audio_set (0, 0, collectgarbage ('count') > 0 and 1 or 0)", 1.0f },
        { "a C function's first use", "audio_set (0, 0, ffi.C.abs (-3))", 3.0f },
        { "a C function that is not there",
          "audio_set (0, 0, pcall (function () return ffi.C.deduvave_no_such_function end) and 0 or 7)", 7.0f },
        { "ffi's strings, copies, types and dumps",
          "local s = ffi.string (ffi.new ('char[4]', 'abc')) local p = ffi.new ('int[8]') ffi.fill (p, 32) ffi.copy (p, 'xyz') "
          "local T = ffi.typeof ('struct { int a' .. n .. '; }') audio_set (0, 0, #s + ffi.sizeof (T) + (#string.dump (f) > 0 and 1 or 0))", 8.0f },
        { "tables and math",
          "local t = {} for k = 1, 300 do table.insert (t, 300 - k) end table.sort (t) table.remove (t, 1) "
          "audio_set (0, 0, #table.concat (t, ',') + math.floor (math.random ()) + math.fmod (7, 3))", 1088.0f },
        { "no jit library", "audio_set (0, 0, jit == nil and 1 or 0)", 1.0f },
        { "the clock", "audio_set (0, 0, (os.clock () > 0 and os.time () > 1.6e9 and os.difftime (3, 1) == 2) and 1 or 0)", 1.0f },
        { "a value whose __tostring fails, printed",
          "print (setmetatable ({}, { __tostring = function () error ('no words') end })) audio_set (0, 0, 1)", 1.0f },
    };
    for (const auto& c : cases)
    {
        LuaLinkTestHost host;
        LuaLink link (host);
        link.setCode (juce::String ("local ffi = require 'ffi'\n"
                                    "ffi.cdef 'int abs (int); typedef struct { double x; } __attribute__ ((aligned (64))) aligned64;'\n"
                                    "kept = {}\n"
                                    "function f (x) return x % 3 end\n"
                                    "function plugin_processBlock (n)\n") + c.body + "\nend\n");
        ASSERT_TRUE (link.compile()) << c.name << link.getLog();
        for (int block = 0; block < 3; ++block)
        {
            const LuaLinkTestPass pass (link, 0.5f);
            EXPECT_TRUE (pass.ran) << c.name << link.getLog();
            EXPECT_EQ (pass.output, c.expected) << c.name;
            if (ScopedAllocationCounter::seesMalloc())
            {
                EXPECT_EQ (pass.allocations, 0u) << c.name << ", block " << block;
            }
        }
        link.collectAudioThreadReports();
        EXPECT_TRUE (link.isCompiled()) << c.name << link.getLog();
    }
}

// What the audio thread cannot give a script stops it with the reason, taking nothing from the
// system on the way: audio passes unchanged, as for any script error.
TEST (LuaLink, WhatTheAudioThreadCannotGiveStopsTheScriptWithTheReason)
{
    const std::string offAudioThread = " reaches files or other programs, which plugin_processBlock cannot do "
                                       "(call it when the script is compiled, or from the script's other functions)";
    struct Case { const char* body; std::string error; };
    const Case cases[] {
        { "ffi.load ('m')", "[string \"Lua Script\"]:3: ffi.load opens a library file, which plugin_processBlock cannot do "
                            "(load it when the script is compiled, e.g. at the top of the script)" },
        { "local big = ffi.new ('uint8_t[?]', 300 * 1024 * 1024)",
          "not enough memory: plugin_processBlock used up the script's 1 MB, and the audio thread takes no more "
          "(the script's memory grows between blocks, up to 256 MB)" },
        { "local many = {} for k = 1, 100000 do many[k] = ffi.cast ('int (*) (int)', function (x) return x end) end",
          "too many callbacks" },
        { "io.open ('/dev/null')", "io.open" + offAudioThread },
        { "opened:write ('x')", "file:write" + offAudioThread },
        { "io.write ('x')", "io.write" + offAudioThread },
        { "os.execute ('true')", "os.execute" + offAudioThread },
        { "os.date ()", "os.date" + offAudioThread },
        { "dofile ('/dev/null')", "dofile" + offAudioThread },
        { "package.loadlib ('libm.so.6', 'floor')", "package.loadlib" + offAudioThread },
        { "require ('nowhere')", "module 'nowhere' was not loaded when the script was compiled, and plugin_processBlock "
                                       "cannot load it (name it in a require with a quoted name, e.g. at the top of the script)" },
    };
    for (const auto& c : cases)
    {
        LuaLinkTestHost host;
        LuaLink link (host);
        link.setCode (juce::String ("local ffi, opened = require 'ffi', io.tmpfile ()\n"
                                    "function plugin_processBlock (n)\n") + c.body + "\n audio_set (0, 0, 1)\nend\n");
        ASSERT_TRUE (link.compile()) << c.body << link.getLog();

        const LuaLinkTestPass pass (link, 0.5f);
        EXPECT_FALSE (pass.ran) << c.body;
        EXPECT_EQ (pass.output, 0.5f) << c.body;
        if (ScopedAllocationCounter::seesMalloc())
        {
            EXPECT_EQ (pass.allocations, 0u) << c.body;
        }
        link.collectAudioThreadReports();
        EXPECT_FALSE (link.isCompiled()) << c.body;
        EXPECT_TRUE (link.getLastError().startsWith ("error calling plugin_processBlock() : ")) << link.getLastError();
        EXPECT_TRUE (link.getLastError().endsWith (c.error.c_str())) << link.getLastError();
    }
}

// A full collection walks all the script holds in one go, out of the watchdog's reach (many
// milliseconds for a few MB): within plugin_processBlock a collect, or a step of any size, does a
// bounded share of the cycle, which goes on over the next blocks; on the message thread it is
// whole. The step multiplier is held to a bound: 0 makes each of the collector's own steps,
// which run wherever the script allocates, a whole cycle.
TEST (LuaLink, ACollectionInProcessBlockIsABoundedShareOfTheCycle)
{
    LuaLinkTestHost host;
    LuaLink link (host);
    link.setCode ("local held\n"
                  "function fill () held = {} for k = 1, 40000 do held[k] = { k, 'n' .. k } end end\n"
                  "function drop () held = nil return collectgarbage ('count') end\n"
                  "function collect (how) local before = collectgarbage ('count') collectgarbage (how or option, 1e9)\n"
                  "  return before - collectgarbage ('count') end\n"
                  "function collectAll () return collect ('collect') end\n"
                  "function multipliers () return collectgarbage ('setstepmul', 0) .. ' ' .. collectgarbage ('setstepmul', 5000) .. ' '\n"
                  "  .. collectgarbage ('setstepmul', -1) .. ' ' .. collectgarbage ('setstepmul', 300) .. ' ' .. collectgarbage ('setstepmul', 200) end\n"
                  "option = 'collect'\n"
                  "function plugin_processBlock (n) audio_set (0, 0, collect ()) end\n");
    ASSERT_TRUE (link.compile()) << link.getLog();
    EXPECT_EQ (link.callString ("multipliers", 0), "200 1000 1000 1000 300");

    for (const char* option : { "collect", "step" })
    {
        link.runStringInteractive (juce::String ("option = '") + option + "'");
        link.callVoid ("fill", 0);
        const auto held = link.callString ("drop", 0).getDoubleValue();
        ASSERT_GT (held, 4000.0) << link.getLog();   // KB, all of it garbage now

        // One block frees a little at most; the blocks after it go on with the cycle.
        const LuaLinkTestPass first (link, 0.0f);
        ASSERT_TRUE (first.ran) << link.getLog();
        EXPECT_LT (first.output, 1024.0f) << option;
        if (ScopedAllocationCounter::seesMalloc())
        {
            EXPECT_EQ (first.allocations, 0u) << option;
        }
        double freed = first.output;
        for (int block = 0; block < 3000 && freed < held - 1024.0; ++block)
            freed += LuaLinkTestPass (link, 0.0f).output;
        EXPECT_GT (freed, held - 1024.0) << option;

        link.callVoid ("fill", 0);
        link.callString ("drop", 0);
        EXPECT_GT (link.callString ("collectAll", 0).getDoubleValue(), held - 1024.0) << option << ", message thread";
    }
    link.collectAudioThreadReports();
    EXPECT_TRUE (link.isCompiled()) << link.getLog();
}

// A C name's first use looks it up in the program's libraries (dlsym) under the loader's lock,
// which a library being loaded holds meanwhile: the functions and variables a script declares off
// the audio thread are looked up as it declares them, and what plugin_processBlock would have to
// look up (a name declared there, one its library does not have) is refused with the reason,
// audio passing through. Every dl call starts by clearing the thread's dlerror and a failed one
// leaves its own: the error of a lookup made before the pass, still there after it, shows that
// none was made in between.
TEST (LuaLink, PluginProcessBlockLooksNoCNameUp)
{
    struct Case { const char* body; float output; const char* refusedName; };
    const Case cases[] {
        { "local lagrange = juce.LagrangeInterpolator_create ()\n"
          "  ffi.C.deduvave_lualinktest_variable = ffi.C.deduvave_lualinktest_variable + 1\n"
          "  audio_set (0, 0, ffi.C.abs (-3) + m.cbrt (8) + m.exp2 (2) + ffi.C.deduvave_lualinktest_variable)", 10.0f, nullptr },
        { "ffi.cdef 'long labs (long);' audio_set (0, 0, ffi.C.labs (-1))", 0.5f, "labs" },
        { "ffi.cdef 'extern int deduvave_lualinktest_late;' ffi.C.deduvave_lualinktest_late = 1", 0.5f, "deduvave_lualinktest_late" },
        { "audio_set (0, 0, ffi.C.deduvave_lualinktest_absent (1))", 0.5f, "deduvave_lualinktest_absent" },
    };
    for (const auto& c : cases)
    {
        LuaLinkTestHost host;
        LuaLink link (host);
        link.setCode (juce::String ("local ffi = require 'ffi'\n"
                                    "local juce = require 'include/juce'\n"
                                    "ffi.cdef 'int abs (int); double cbrt (double); extern int deduvave_lualinktest_variable; "
                                    "int deduvave_lualinktest_absent (int);'\n"
                                    "local m = ffi.load ('libm.so.6')\n"
                                    "ffi.cdef 'double exp2 (double);'\n"
                                    "function plugin_processBlock (n)\n  ")
                      + c.body + "\nend\n");
        ASSERT_TRUE (link.compile()) << link.getLog();
        deduvave_lualinktest_variable = 0;

        float sample = 0.5f;
        float* channels[] { &sample };
        bool ran = false, errorKept = false;
        std::size_t allocations = 0;
        std::thread audio ([&]
        {
            const ScopedAudioThread audioThread;
            LuaLink::MidiEdits edits;
            dlerror();
            if (dlsym (RTLD_DEFAULT, "deduvave_lualinktest_no_such_symbol") != nullptr)
                return;
            const ScopedAllocationCounter counter;
            ran = link.processBlock ({ channels, 1, 1, nullptr, 0, nullptr, 48000.0 }, edits);
            allocations = counter.getCount();
            const char* error = dlerror();
            errorKept = error != nullptr && std::strstr (error, "deduvave_lualinktest_no_such_symbol") != nullptr;
        });
        audio.join();
        EXPECT_TRUE (errorKept) << c.body;
        EXPECT_EQ (sample, c.output) << c.body;
        EXPECT_EQ (ran, c.refusedName == nullptr) << c.body << link.getLog();
        if (ScopedAllocationCounter::seesMalloc())
        {
            EXPECT_EQ (allocations, 0u) << c.body;
        }
        link.collectAudioThreadReports();
        if (c.refusedName != nullptr)
        {
            EXPECT_EQ (link.getLastError(), "error calling plugin_processBlock() : [string \"Lua Script\"]:7: the C name '"
                                            + juce::String (c.refusedName) + "' was not found in this library before "
                                            "plugin_processBlock, which cannot look names up (declare it with ffi.cdef when "
                                            "the script is compiled, e.g. at the top of the script)");
        }
    }
}

} // namespace
} // namespace deduvave::test

// A native finalizer the tests' scripts give the FFI: it counts where it ran.
DEDUVAVE_FFI void deduvave_lualinktest_finalize (void*);
void deduvave_lualinktest_finalize (void*)
{
    using namespace deduvave::test::lua_link_test;
    (deduvave::ScopedAudioThread::isAudioThread() ? finalizedOnAudioThread : finalizedElsewhere)++;
}

namespace deduvave::test::lua_link_test
{
namespace
{

// Native finalizers free what they are given: the collector, when it finds their objects within
// plugin_processBlock, leaves them to the message thread, which calls each once at the next
// pick-up, or before the state closes when the script is compiled again first.
TEST (LuaLink, FinalizersTheCollectorFindsOnTheAudioThreadAreCalledOnTheMessageThread)
{
    for (const bool compileAgain : { false, true })
    {
        LuaLinkTestHost host;
        LuaLink link (host);
        link.setCode ("local ffi = require 'ffi'\n"
                      "ffi.cdef 'void deduvave_lualinktest_finalize (void*); struct lualinktest_box { int id; };'\n"
                      "local finalize = ffi.C.deduvave_lualinktest_finalize\n"
                      "local Box = ffi.metatype ('struct lualinktest_box', { __gc = finalize })\n"
                      "function make (count)\n"
                      "  collectgarbage ('stop')\n"
                      "  for k = 1, count do ffi.gc (ffi.new ('int[1]'), finalize) Box (k) end\n"
                      "  collectgarbage ('restart')\n"
                      "end\n"
                      "function plugin_processBlock (n)\n"   // three cycles, in the steps the collector takes there
                      "  for cycle = 1, 3 do repeat until collectgarbage ('step') end\n"
                      "end\n");
        ASSERT_TRUE (link.compile()) << link.getLog();
        finalizedOnAudioThread = finalizedElsewhere = 0;
        link.runStringInteractive ("make (50)");
        ASSERT_EQ (finalizedElsewhere.load(), 0);

        EXPECT_TRUE (LuaLinkTestPass (link, 0.0f).ran) << link.getLog();
        EXPECT_EQ (finalizedOnAudioThread.load(), 0);
        EXPECT_EQ (finalizedElsewhere.load(), 0);

        if (compileAgain)
        {
            ASSERT_TRUE (link.compile()) << link.getLog();
        }
        else
            EXPECT_TRUE (LuaLink::pickUpAll());   // the frame poll's look: the pass raised its reports
        EXPECT_EQ (finalizedElsewhere.load(), 100) << (compileAgain ? "compiled again" : "picked up");
        EXPECT_EQ (finalizedOnAudioThread.load(), 0);
        EXPECT_TRUE (link.isCompiled()) << link.getLog();
    }
}

// A file the script left open for the collector is closed on the message thread when the
// collector finds it within plugin_processBlock: a close writes what the file still holds to the
// disk and frees its buffer.
TEST (LuaLink, FilesTheCollectorFindsOnTheAudioThreadAreClosedOnTheMessageThread)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-lualinktest-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    for (const bool compileAgain : { false, true })
    {
        LuaLinkTestHost host;
        LuaLink link (host);
        link.setCode ("function leave (path)\n"
                      "  collectgarbage ('stop')\n"
                      "  for k = 1, 5 do io.open (path .. k, 'w'):write ('kept ', k) end\n"
                      "  collectgarbage ('restart')\n"
                      "end\n"
                      "function plugin_processBlock (n)\n"
                      "  for cycle = 1, 3 do repeat until collectgarbage ('step') end\n"
                      "end\n");
        ASSERT_TRUE (link.compile()) << link.getLog();
        const auto base = folder.getChildFile (compileAgain ? "again" : "picked");
        link.runStringInteractive ("leave [[" + base.getFullPathName() + "]]");

        const LuaLinkTestPass pass (link, 0.0f);
        EXPECT_TRUE (pass.ran) << link.getLog();
        if (ScopedAllocationCounter::seesMalloc())
        {
            EXPECT_EQ (pass.allocations, 0u);
        }
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ (base.getSiblingFile (base.getFileName() + juce::String (k)).loadFileAsString(), "") << k << ": closed on the audio thread";

        if (compileAgain)
        {
            ASSERT_TRUE (link.compile()) << link.getLog();
        }
        else
            EXPECT_TRUE (LuaLink::pickUpAll());
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ (base.getSiblingFile (base.getFileName() + juce::String (k)).loadFileAsString(), "kept " + juce::String (k))
                << k << (compileAgain ? ", compiled again" : ", picked up");
        EXPECT_TRUE (link.isCompiled()) << link.getLog();
    }
    folder.deleteRecursively();
}

} // namespace
} // namespace deduvave::test
