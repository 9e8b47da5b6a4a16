#include "scripting/lua/LuaLink.h"

#include <gtest/gtest.h>

#include <atomic>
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
            (link.processBlock (channels, 2, 64, midi, 48000.0, edits) ? ran : passed)++;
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
    EXPECT_FALSE (link.processBlock (channels, 1, 1, {}, 48000.0, edits));
    EXPECT_FALSE (link.isCompiled());
    EXPECT_FALSE (link.processBlock (channels, 1, 1, {}, 48000.0, edits));   // stays stopped

    const auto before = juce::StringArray::fromLines (link.getLog()).size();
    link.collectAudioThreadReports();
    const auto lines = juce::StringArray::fromLines (link.getLog());
    EXPECT_EQ (lines.size(), before + 1);
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("error calling plugin_processBlock() : [string \"Lua Script\"]:1: broken at 1"))
        << link.getLog();
}

} // namespace
} // namespace deduvave::test
