// A script's host controls called from plugin_processBlock, on an audio thread rendering the main
// window's own graph: the calls allocate nothing and change nothing there; the main window's next
// frames apply them; a window closed before then is never touched; a flood is refused and counted,
// and the script's log tells.
#include "app/ScriptHostControls.h"
#include "app/ScriptHostRequests.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "engine/threads/HandOverPoll.h"
#include "scripting/lua/ScriptHandOver.h"
#include "MainWindowRig.h"
#include "support/AllocationCounter.h"
#include "support/GraphHarness.h"

#include <thread>

namespace deduvave::test::script_host_requests_test
{
namespace
{

/** The main window on the example project with a "LUA Script" block, its graph played by the
    test's own audio thread instead of the device. */
struct RequestsRig : MainWindowRig
{
    RequestsRig()
    {
        EXPECT_TRUE (openProject());
        const auto before = luaIds();
        add_block_xy (window.get(), "LUA Script", 200, 200);
        deliverPendingMessages();
        for (auto id : luaIds())
            if (std::find (before.begin(), before.end(), id) == before.end())
                script = id;
        EXPECT_NE (script, 0u);
        EXPECT_TRUE (pumpUntil ([this] { return canvas().findBlock (NodeID (script)) != nullptr; }));

        window->getDeviceManager().removeAudioCallback (&document().getPlayer());
        auto& graph = document().getGraph();
        graph.setPlayConfigDetails (2, 2, 48000.0, 64);
        graph.prepareToPlay (48000.0, 64);
        graph.rebuildNow();
        ScriptHostRequests::pickUp();   // what earlier windows left
    }

    ~RequestsRig()
    {
        if (window != nullptr)
            document().getGraph().releaseResources();
    }

    std::vector<juce::uint32> luaIds()
    {
        std::vector<juce::uint32> ids;
        for (auto* node : document().getGraph().getNodes())
            if (node->getProcessor()->getName() == "LUA Script")
                ids.push_back (node->nodeID.uid);
        return ids;
    }

    int count (const juce::String& type)
    {
        int n = 0;
        for (auto* node : document().getGraph().getNodes())
            n += node->getProcessor()->getName() == type ? 1 : 0;
        return n;
    }

    LuaRizeviderJuceAudioProcessor& lua()
    {
        return *dynamic_cast<LuaRizeviderJuceAudioProcessor*> (document().getGraph().getNodeForId (NodeID (script))->getProcessor());
    }

    /** A script whose first plugin_processBlock runs `calls` (`W` is the window, `ID` the block). */
    void giveScript (const juce::String& calls)
    {
        ASSERT_TRUE (lua().setScript ("local host = require 'include/host'\nlocal ID = " + juce::String (script) + "\ndone = 'no'\n"
                                      "function plugin_processBlock (n)\n"
                                      "    if done ~= 'no' then return end\n"
                                      "    local W = host.window ()\n"
                                      + calls + "\n    done = 'yes'\nend\n"
                                      "function result () return done end\n")) << lua().getLink().getLog();
    }

    /** Renders the window's graph on an audio thread of the test's own, the message thread
        waiting meanwhile; returns the allocations made there. */
    std::size_t renderOnAudioThread (int passes)
    {
        std::size_t allocations = 0;
        std::thread audio ([&]
        {
            const ScopedAllocationCounter counter;
            for (int p = 0; p < passes; ++p)
                GraphHarness::render (document().getGraph(), buffer, midi);
            allocations = counter.getCount();
        });
        audio.join();
        return allocations;
    }

    juce::uint32 script = 0;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;
};

} // namespace

TEST (ScriptHostRequests, CallsFromTheAudioThreadAllocateNothingThereAndActOnTheWindowsNextFrames)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    RequestsRig rig;
    auto& player = rig.document().getPlayer();
    ASSERT_FALSE (player.isPlaying());
    const auto constants = rig.count ("Constant");
    const auto bpm = (double) rig.document().properties["bpm"];
    ASSERT_NE (bpm, 91.0);
    ASSERT_EQ (rig.lua().getProperty ("ShowMenu").toString(), "1");
    rig.giveScript ("    host.set_block_property (W, ID, 'ShowMenu', '0')\n"
                    "    host.add_block (W, 'Constant')\n"
                    "    host.add_block_xy (W, 'Constant', 420, 160)\n"
                    "    host.set_bpm (W, 91)\n"
                    "    host.transport_start (W)\n"
                    "    read = host.property (ID, 'ShowMenu')\n");

    EXPECT_EQ (rig.renderOnAudioThread (4), 0u) << "allocated on the audio thread";
    ASSERT_EQ (rig.lua().getLink().callString ("result", 0.0), "yes") << rig.lua().getLink().getLog();

    // Nothing happened inside the calls: the message thread waited meanwhile.
    EXPECT_EQ (rig.lua().getProperty ("ShowMenu").toString(), "1");
    EXPECT_EQ (rig.count ("Constant"), constants);
    EXPECT_EQ ((double) rig.document().properties["bpm"], bpm);
    EXPECT_FALSE (player.isPlaying());

    // The window's frames apply them, in order.
    ASSERT_TRUE (pumpUntil ([&] { return player.isPlaying(); }));
    EXPECT_EQ (rig.lua().getProperty ("ShowMenu").toString(), "0");
    EXPECT_EQ ((double) rig.document().properties["bpm"], 91.0);
    EXPECT_EQ (rig.window->getWorkspace()->getTitleBar().transportBar.tempoLabel.getText(), "91");
    EXPECT_TRUE (rig.window->getWorkspace()->getTitleBar().transportBar.playButton.getToggleState());
    ASSERT_EQ (rig.count ("Constant"), constants + 2);
    deliverPendingMessages();

    // add_block chose its place on the message thread, inside the window as on it.
    for (auto* block : rig.canvas().getBlocks())
        if (block->getNodeId().uid > rig.script)
        {
            EXPECT_TRUE (rig.canvas().getLocalBounds().expanded (200).contains (block->getBounds().getCentre()))
                << block->getBounds().toString();
        }
    rig.lua().getLink().collectAudioThreadReports();
    EXPECT_FALSE (rig.lua().getLink().getLog().contains ("refused")) << rig.lua().getLink().getLog();
    EXPECT_EQ (rig.lua().getLink().getRefusedHostCalls(), 0);
}

// The window closes after the audio thread's calls and before its frames: the records die
// unapplied (the sanitizer run sees any touch of the deleted window), counted; a new window on
// the same project (its script block with the same id, the window quite likely at the old one's
// address) gets none of them.
TEST (ScriptHostRequests, AWindowClosedBeforeThePickUpIsNeverTouchedNorItsSuccessor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    auto& requests = ScriptHostRequests::get();
    const auto dropped = requests.getDroppedForGoneWindow();
    juce::uint32 oldScript = 0;
    {
        RequestsRig rig;
        oldScript = rig.script;
        rig.giveScript ("    host.set_bpm (W, 91)\n    host.delete_block (W, ID)\n    host.add_block (W, 'Constant')\n");
        EXPECT_EQ (rig.renderOnAudioThread (2), 0u);
        ASSERT_EQ (rig.lua().getLink().callString ("result", 0.0), "yes") << rig.lua().getLink().getLog();
        rig.document().getGraph().releaseResources();
        rig.window.reset();
    }

    RequestsRig next;
    pumpUntil ([&] { return requests.getDroppedForGoneWindow() >= dropped + 3; });
    EXPECT_EQ (requests.getDroppedForGoneWindow(), dropped + 3);
    EXPECT_FALSE (ScriptHostRequests::pickUp()) << "records left";
    EXPECT_EQ (next.script, oldScript);
    EXPECT_NE (next.document().getGraph().getNodeForId (NodeID (next.script)), nullptr);
    EXPECT_NE ((double) next.document().properties["bpm"], 91.0);
}

// More calls in one pass than the queue holds, and a text past its bound: the excess is refused
// whole, never blocks, and the script's log says how many; what was taken applies in order.
TEST (ScriptHostRequests, AFloodIsRefusedBeyondTheQueueAndATooLongTextWholeAndTheLogCountsBoth)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    RequestsRig rig;
    auto& requests = ScriptHostRequests::get();
    const auto full = requests.getRefusedForFull();
    const auto text = requests.getRefusedForText();
    const auto overflow = 36;
    rig.giveScript ("    for i = 1, " + juce::String (ScriptHostRequests::capacity + overflow) + " do host.set_bpm (W, 100 + i) end\n"
                    "    host.set_block_property (W, ID, 'ShowMenu', string.rep ('x', " + juce::String (ScriptHostRequests::maxValueBytes) + "))\n");
    const auto name = std::string ((size_t) ScriptHostRequests::maxNameBytes, 'n');

    EXPECT_EQ (rig.renderOnAudioThread (1), 0u);
    ASSERT_EQ (rig.lua().getLink().callString ("result", 0.0), "yes") << rig.lua().getLink().getLog();
    EXPECT_EQ (requests.getRefusedForFull(), full + overflow);
    EXPECT_EQ (requests.getRefusedForText(), text + 1);
    EXPECT_EQ (rig.lua().getLink().getRefusedHostCalls(), overflow + 1);

    // A text at the bound (its 0 included) from a thread without a script: counted, not logged.
    std::thread worker ([&] { load_preset_by_name (rig.window.get(), name.c_str()); add_block (rig.window.get(), name.c_str()); });
    worker.join();
    EXPECT_EQ (requests.getRefusedForText(), text + 3);

    ASSERT_TRUE (pumpUntil ([&] { return (double) rig.document().properties["bpm"] == 100.0 + ScriptHostRequests::capacity; }));
    EXPECT_EQ (rig.lua().getProperty ("ShowMenu").toString(), "1") << "a cut text was applied";
    rig.lua().getLink().collectAudioThreadReports();
    EXPECT_TRUE (rig.lua().getLink().getLog().contains ("plugin_processBlock called " + juce::String (overflow + 1) + " host controls"))
        << rig.lua().getLink().getLog();
    EXPECT_EQ (rig.lua().getLink().getRefusedHostCalls(), 0);

    // With room again, the next calls pass.
    rig.giveScript ("    host.set_bpm (W, 55)\n");
    EXPECT_EQ (rig.renderOnAudioThread (1), 0u);
    EXPECT_TRUE (pumpUntil ([&] { return (double) rig.document().properties["bpm"] == 55.0; }));
}

// A script block at rest on the main window keeps no timer: what its plugin_processBlock leaves
// for the log (a print, the error that stops it) is picked up on the window's next frames.
TEST (DesktopScriptHandOver, AScriptAtRestKeepsNoTimerAndItsLinesReachTheLogOnTheNextFrames)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    RequestsRig rig;
    auto& link = rig.lua().getLink();
    ASSERT_TRUE (pumpUntil ([] { return HandOverPoll::isOnFrames(); }));
    EXPECT_NE (ScriptHandOver::getPoll(), nullptr);
    pumpMessages (LuaLink::ownTimerMs + 50);   // the script's own timer would have ticked, and must not
    EXPECT_FALSE (link.isOnOwnTimer());
    EXPECT_FALSE (HandOverPoll::isTimerRunning());
    EXPECT_TRUE (ScriptHandOver::isMessageThread());
    std::thread ([] { EXPECT_FALSE (ScriptHandOver::isMessageThread()); }).join();

    ASSERT_TRUE (rig.lua().setScript ("passes = 0\n"
                                      "function plugin_processBlock (n)\n"
                                      "  passes = passes + 1\n"
                                      "  if passes == 1 then print ('first pass of ' .. n) elseif passes == 3 then error ('third pass') end\n"
                                      "end\n")) << link.getLog();

    struct Case { int passes; const char* logEnd; bool compiledAfter; };
    const Case cases[] {
        { 2, " - first pass of 64", true },
        { 1, "error calling plugin_processBlock() : [string \"Lua Script\"]:4: third pass", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (rig.renderOnAudioThread (c.passes), 0u) << c.logEnd;
        const auto polls = HandOverPoll::getPollsSoFar();
        ASSERT_TRUE (pumpUntil ([&] { return link.getLog().endsWith (c.logEnd); }, 2000, 0)) << link.getLog();
        EXPECT_LE (HandOverPoll::getPollsSoFar() - polls, 2) << "frames until the log had it";
        EXPECT_EQ (link.isCompiled(), c.compiledAfter) << link.getLog();
        EXPECT_FALSE (link.isOnOwnTimer());
    }
    rig.screenshot ("script-at-rest");
}

} // namespace deduvave::test::script_host_requests_test
