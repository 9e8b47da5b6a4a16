#include "scripting/lua/LuaLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

        const auto start = std::chrono::steady_clock::now();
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
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        EXPECT_GE (seconds, LuaLink::messageCallAllowanceMs / 1000.0) << c.script;
        EXPECT_LT (seconds, LuaLink::messageCallAllowanceMs / 1000.0 + 2.0) << c.script;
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

} // namespace
} // namespace deduvave::test
