#include "scripting/lua/LuaLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <time.h>

namespace deduvave::test::lua_link_test
{
namespace
{

struct LuaLinkTestHost final : LuaLink::Host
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
        link.runStringInteractive ("snapshot ()");   // nothing runs in a stopped script
        EXPECT_TRUE (link.getLog().endsWith (c.lineEnd)) << link.getLog();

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

} // namespace
} // namespace deduvave::test
