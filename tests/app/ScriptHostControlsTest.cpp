// The host controls a Lua script calls through the FFI, on the real main window: a "LUA Script"
// block's script adds, wires, reads, sets and deletes blocks, drives the transport, loads presets
// and opens editors; direct calls cover the edge cases.
#include "app/ScriptHostControls.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "MainWindowRig.h"
#include "ui/structure/PinComponent.h"

#include <thread>

namespace deduvave::test
{
namespace
{

// The rig the tests below share: an open project with one "LUA Script" block, whose node id is
// kept in `script`. Blocks are held by id and looked up in the graph or the canvas at each use,
// because a deletion, an undo or a preset recall takes blocks away or makes them anew, and a
// pointer kept across that would dangle. A test whose preset recreates the block must set `script`
// again.
struct HostControlsRig : MainWindowRig
{
    HostControlsRig()
    {
        // EXPECT rather than ASSERT, since a constructor cannot use the plain return that
        // googletest's fatal checks make. If no block was added, `script` ends up 0.
        EXPECT_TRUE (openProject());
        script = addBlock ("LUA Script", { 200, 200 });
    }

    MainHostWindow* w()   { return window.get(); }
    AudioProcessorGraph& graph()   { return document().getGraph(); }

    // Matches on the processor's name and gives the ids in the graph's own node order. It returns
    // copies, so a list taken before an edit can be compared with one taken after it.
    std::vector<juce::uint32> idsOf (const juce::String& type)
    {
        std::vector<juce::uint32> ids;
        for (auto* node : graph().getNodes())
            if (node->getProcessor()->getName() == type)
                ids.push_back (node->nodeID.uid);
        return ids;
    }

    // The new block is found by difference: with ids {3} before and {3, 7} after, it returns 7. It
    // waits until the canvas has a component for it too, as the pin helpers below need one. The
    // result is 0 if no block came or the canvas did not follow in time, and that second case
    // reports no failure here, so callers should check for 0.
    juce::uint32 addBlock (const juce::String& type, juce::Point<int> at)
    {
        const auto before = idsOf (type);
        add_block_xy (w(), type.toRawUTF8(), at.x, at.y);
        deliverPendingMessages();
        for (auto id : idsOf (type))
            if (std::find (before.begin(), before.end(), id) == before.end())
                return pumpUntil ([&] { return canvas().findBlock (NodeID (id)) != nullptr; }) ? id : 0;
        ADD_FAILURE() << "no new " << type;
        return 0;
    }

    // Looks the node up anew on each call, so the reference holds only while that node lives. Call
    // it only while `script` names a "LUA Script" block in the graph: neither the lookup nor the
    // cast is checked for null.
    LuaRizeviderJuceAudioProcessor& lua()
    {
        return *dynamic_cast<LuaRizeviderJuceAudioProcessor*> (graph().getNodeForId (NodeID (script))->getProcessor());
    }

    /** The place of a pin in the canvas's pin list of the block. */
    int pinIndex (juce::uint32 id, int channel, bool isInput)
    {
        // Inputs and outputs share one list, so both the side and the channel must match. The
        // position found is what add_routing and remove_routing take; the channel is what the
        // graph's connections carry.
        const auto& pins = canvas().findBlock (NodeID (id))->getPins();
        for (int i = 0; i < pins.size(); ++i)
            if (pins[i]->isInput == isInput && pins[i]->pin.channelIndex == channel)
                return i;
        ADD_FAILURE() << "no pin " << channel;
        return -1;
    }

    // Also the first position that is out of range: a block with N pins has positions 0 to N - 1.
    int numPins (juce::uint32 id)   { return canvas().findBlock (NodeID (id))->getPins().size(); }

    // Takes channel indices, not the pin list positions that add_routing is given.
    bool isWired (juce::uint32 from, int fromChannel, juce::uint32 to, int toChannel)
    {
        return graph().isConnected (GraphConnection ({ NodeID (from), fromChannel }, { NodeID (to), toChannel }));
    }

    /** Runs `code` inside the script's own function `act`, called on the message thread as the
        block's GUI callbacks and prompt are. */
    void run (const juce::String& code)
    {
        // Each run replaces the block's whole script. The code is pasted into the body of `act`,
        // where `ffi`, `host` and `W` are in reach, and whatever it assigns to the global `last`
        // can be read afterwards through result(). A failed ASSERT leaves only this helper, not
        // the test that called it.
        ASSERT_TRUE (lua().setScript ("local ffi = require 'ffi'\nlocal host = require 'include/host'\nlocal W = host.window ()\n"
                                      "function act (n)\n" + code + "\nend\n"
                                      "function result () return tostring (last) end\n")) << lua().getLink().getLog();
        lua().getLink().callVoid ("act", 0);
        // Checked again after the call, so that a script that compiled but no longer counts as
        // such once `act` has run fails here, with its log.
        ASSERT_TRUE (lua().getLink().isCompiled()) << lua().getLink().getLog();
    }

    // Calls whichever `result` the present script defines. After run() that is `last` as text, so
    // "nil" if the code never set it; after callOnceOnTheAudioThread() it is the stage reached:
    // 'no', 'asking' or 'returned'.
    juce::String result()   { return lua().getLink().callString ("result", std::nan ("")); }

    /** Gives the block a script whose first audio callback makes the call (`W` is the window),
        then waits, with the message loop still, until the audio thread has returned from it. */
    bool callOnceOnTheAudioThread (const juce::String& call)
    {
        // `asked` leaves 'no' before the call is made, so later audio blocks cannot make it a
        // second time, and it becomes 'returned' only if the call came back. Nothing here runs the
        // callback itself: the audio device must be playing.
        if (! lua().setScript ("local host = require 'include/host'\nlocal W = host.window ()\nasked = 'no'\n"
                               "function plugin_processBlock (n)\n"
                               "    if asked == 'no' then asked = 'asking'; " + call + "; asked = 'returned' end\n"
                               "end\nfunction result () return asked end\n"))
            return false;

        for (int i = 0; i < 3000; ++i)
        {
            // Sleeps instead of pumping messages: pumping would carry out the edit that the call
            // posted, and the caller could no longer see that nothing had changed by the time the
            // call returned. With 3000 rounds of at least 1 ms it gives up after three seconds or
            // a little more.
            juce::Thread::sleep (1);
            if (result() == "returned")
                return true;
        }
        return false;
    }

    juce::uint32 script = 0;
};

// Channel indices as the pins and connections carry them. Despite the names, the tests use them
// for output pins as well; valueIn + 1, which is 8193, is the input channel after valueIn.
constexpr int midiIn = 4096, valueIn = 8192;

//==============================================================================
TEST (ScriptHostControls, AScriptBuildsAndWiresBlocksThroughTheFfi)
{
    // Checked before the rig is made, since the rig opens the real main window.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    ASSERT_NE (rig.script, 0u);
    ASSERT_EQ (rig.lua().getLink().getMainWindow(), rig.w());

    // Counted first, so the test does not depend on whether the project already holds such blocks.
    // Of the three calls below only two may add one: an unknown name adds nothing, hence before +
    // 2.
    const auto before = rig.idsOf ("Constant").size();
    rig.run ("host.add_block_xy (W, 'Constant', 420, 160); host.add_block (W, 'Constant'); host.add_block (W, 'No Such Block')");
    deliverPendingMessages();
    const auto constants = rig.idsOf ("Constant");
    ASSERT_EQ (constants.size(), before + 2);
    const auto constant = constants.back();
    // The canvas component may come later than the graph's node, and pinIndex() uses it without a
    // null check.
    ASSERT_TRUE (pumpUntil ([&] { return rig.canvas().findBlock (NodeID (constant)) != nullptr; }));

    const auto from = rig.pinIndex (constant, valueIn, false);
    const auto to = rig.pinIndex (rig.script, valueIn + 1, true);
    // One argument list for both adding and removing, so the two calls name exactly the same wire:
    // ids with pin list positions, while the checks ask the graph by channel.
    const auto wire = juce::String::formatted ("%u, %d, %u, %d", constant, from, rig.script, to);
    rig.run ("host.add_routing (W, " + wire + ")");
    ASSERT_TRUE (rig.isWired (constant, valueIn, rig.script, valueIn + 1));
    for (auto& c : rig.graph().getConnections())
        if (c.source.nodeID.uid == constant)
        {
            EXPECT_EQ (c.tension, -200);
            // The shift leaves only the top byte, which in JUCE's ARGB order is the alpha:
            // 0xff3366cc >> 24 gives 0xff, a fully opaque wire.
            EXPECT_EQ (c.colour >> 24, 0xffu);
        }

    rig.run ("host.remove_routing (W, " + wire + ")");
    deliverPendingMessages();
    EXPECT_FALSE (rig.isWired (constant, valueIn, rig.script, valueIn + 1));

    // undoable, as the canvas's own edits are
    rig.canvas().getUndoManager().undo();
    deliverPendingMessages();
    EXPECT_TRUE (rig.isWired (constant, valueIn, rig.script, valueIn + 1));
}

// Off the message thread a wire is handed over and made later: the same wire as on it.
TEST (ScriptHostControls, AWireAskedForFromAnotherThreadIsMadeAndRemovedLaterOnTheMessageThread)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    const auto other = rig.addBlock ("LUA Script", { 500, 300 });
    ASSERT_NE (other, 0u);
    const auto from = rig.pinIndex (rig.script, midiIn, false);
    const auto to = rig.pinIndex (other, midiIn, true);

    // The test itself is on the message thread and only waits in join(), so a posted edit cannot
    // run before the check that follows. Pumping messages in between would make that check
    // meaningless.
    std::thread adder ([&] { add_routing (rig.w(), rig.script, from, other, to); });
    adder.join();
    EXPECT_FALSE (rig.isWired (rig.script, midiIn, other, midiIn)) << "wired inside the call";
    EXPECT_TRUE (pumpUntil ([&] { return rig.isWired (rig.script, midiIn, other, midiIn); }));

    std::thread remover ([&] { remove_routing (rig.w(), rig.script, from, other, to); });
    remover.join();
    EXPECT_TRUE (pumpUntil ([&] { return ! rig.isWired (rig.script, midiIn, other, midiIn); }));
}

TEST (ScriptHostControls, AScriptReadsAndSetsPropertiesAndTheSettingArrivesOnTheMessageThreadLater)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    const auto id = juce::String (rig.script);
    rig.run ("last = host.property (" + id + ", 'ShowMenu') .. '/' .. host.property (" + id + ", 'NoSuchProperty') .. '/'"
             " .. host.property (999999, 'ShowMenu') .. '/' .. host.get_var (W, 'x')\n"
             "host.set_block_property (W, " + id + ", 'ShowMenu', '0')\n"
             "last = last .. '/' .. host.property (" + id + ", 'ShowMenu')");
    // Piece by piece: "1" for ShowMenu, "" for the unknown property, "" for the unknown block, "0"
    // for the variable x, then "1" again because the setting has not been applied yet. Joined with
    // slashes this is "1///0/1".
    EXPECT_EQ (rig.result(), "1///0/1");   // still as it was inside the call
    deliverPendingMessages();
    EXPECT_EQ (rig.lua().getProperty ("ShowMenu").toString(), "0");
    EXPECT_EQ (juce::String (get_block_property (rig.w(), rig.script, "ShowMenu")), "0");
}

TEST (ScriptHostControls, AScriptDeletingItsOwnBlockFinishesItsCallFirst)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    const auto id = juce::String (rig.script);
    rig.run ("host.delete_block (W, " + id + "); last = 'still here'");
    // Must be read before any message is delivered: result() asks the block's own script, which
    // goes with the block. Deleting inside the call would have pulled the script away while `act`
    // was still running in it.
    EXPECT_EQ (rig.result(), "still here");
    EXPECT_NE (rig.graph().getNodeForId (NodeID (rig.script)), nullptr);
    deliverPendingMessages();
    EXPECT_EQ (rig.graph().getNodeForId (NodeID (rig.script)), nullptr);
}

// A block asks for its deletion away from the message thread while the graph plays: its script
// on the audio thread, or a worker thread. The call returns with the block still there; the
// deletion follows on the message thread (the thread checks on its path fail the test anywhere
// else) as the canvas's own: one undo step, its editor tab closed, the canvas following.
TEST (ScriptHostControls, ABlockDeletedFromAnotherThreadGoesLaterOnTheMessageThreadAsOneUndoStep)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    for (const bool fromItsScript : { true, false })
    {
        SCOPED_TRACE (fromItsScript ? "its script on the audio thread" : "a worker thread");
        HostControlsRig rig;
        rig.joinPluginWindows();
        auto* device = rig.window->getDeviceManager().getCurrentAudioDevice();
        // Without a playing device nothing would call plugin_processBlock, and the script case
        // would only time out.
        ASSERT_TRUE (device != nullptr && device->isPlaying()) << "the graph is not playing";
        auto& workspace = *rig.window->getWorkspace();
        const NodeID id (rig.script);
        rig.canvas().findBlock (id)->showEditor (false, true);
        deliverPendingMessages();
        // Makes sure that the tab exists first, so the negative index after the deletion means
        // that it was closed and not that it never opened.
        ASSERT_GE (workspace.findEditorTab (id), 0);
        const auto blocks = rig.numBlocks();

        if (fromItsScript)
        {
            ASSERT_TRUE (rig.callOnceOnTheAudioThread ("host.delete_block (W, " + juce::String (rig.script) + ")")) << rig.result();
        }
        else
        {
            std::thread worker ([&rig] { delete_block (rig.w(), rig.script); });
            worker.join();
        }

        // No message has been pumped since the call: the script case slept and the worker case
        // joined. The node must therefore still be there.
        EXPECT_NE (rig.graph().getNodeForId (id), nullptr) << "deleted inside the call";
        ASSERT_TRUE (pumpUntil ([&] { return rig.graph().getNodeForId (id) == nullptr; }));
        deliverPendingMessages();
        EXPECT_EQ (rig.numBlocks(), blocks - 1);
        EXPECT_EQ (rig.canvas().getBlocks().size(), blocks - 1);
        EXPECT_EQ (rig.canvas().findBlock (id), nullptr);
        EXPECT_LT (workspace.findEditorTab (id), 0) << "the deleted block's editor tab stayed";

        auto& undo = rig.canvas().getUndoManager();
        // A single undo has to restore the block. If the deletion were recorded as several steps,
        // the counts below would not match.
        ASSERT_TRUE (undo.undo());
        deliverPendingMessages();
        EXPECT_EQ (rig.numBlocks(), blocks);
        EXPECT_EQ (rig.canvas().getBlocks().size(), blocks);
        // Looked up by name, so the check does not depend on the restored block having the same
        // id.
        EXPECT_EQ (rig.idsOf ("LUA Script").size(), 1u) << "undo did not bring the block back";
        ASSERT_TRUE (undo.redo());
        deliverPendingMessages();
        EXPECT_EQ (rig.numBlocks(), blocks - 1);
        EXPECT_TRUE (rig.idsOf ("LUA Script").empty());
    }
}

// A preset asked for by a script on the audio thread while the graph plays is recalled on the
// message thread once the call has returned (the recall's thread checks fail the test elsewhere).
TEST (ScriptHostControls, APresetAskedForOnTheAudioThreadIsRecalledLaterOnTheMessageThread)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    auto* device = rig.window->getDeviceManager().getCurrentAudioDevice();
    ASSERT_TRUE (device != nullptr && device->isPlaying()) << "the graph is not playing";
    auto& recall = rig.window->getWorkspace()->getPresetRecall();
    ASSERT_TRUE (recall.savePreset ("Before", -1, false));
    // Saving may leave a current preset set. Clearing it lets a non-null current preset later on
    // stand for the recall and nothing else.
    recall.clearCurrentPreset();
    // Added after the preset was saved, so this block is not part of it: it stays until the recall
    // happens and is gone once the preset's graph is in place.
    const auto constant = rig.addBlock ("Constant", { 420, 160 });
    ASSERT_NE (constant, 0u);

    ASSERT_TRUE (rig.callOnceOnTheAudioThread ("host.load_preset_by_index (W, 1)")) << rig.result();
    EXPECT_NE (rig.graph().getNodeForId (NodeID (constant)), nullptr) << "recalled inside the call";
    EXPECT_EQ (recall.getCurrentPreset(), nullptr);

    // Both conditions are needed: the current preset can be set while the graph is still waiting
    // to be rebuilt, and the checks below look at the rebuilt graph.
    ASSERT_TRUE (pumpUntil ([&] { return recall.getCurrentPreset() != nullptr && ! recall.isWaitingForRebuild(); }, 5000));
    deliverPendingMessages();
    EXPECT_EQ (recall.getCurrentPreset()->name, "Before");
    EXPECT_EQ (rig.graph().getNodeForId (NodeID (constant)), nullptr) << "the graph is not the preset's";
    EXPECT_EQ (rig.canvas().getBlocks().size(), rig.numBlocks());
}

TEST (ScriptHostControls, AScriptDrivesTempoAndTransport)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    auto& player = rig.document().getPlayer();
    rig.run ("host.set_bpm (W, 96); host.transport_start (W)");
    // Checked without pumping messages: run() calls the script on the message thread, where tempo
    // and transport change within the call.
    EXPECT_EQ ((double) rig.document().properties["bpm"], 96.0);
    EXPECT_EQ (rig.window->getWorkspace()->getTitleBar().transportBar.tempoLabel.getText(), "96");
    EXPECT_TRUE (player.isPlaying());
    EXPECT_TRUE (rig.window->getWorkspace()->getTitleBar().transportBar.playButton.getToggleState());

    transport_rewind (rig.w());
    EXPECT_TRUE (player.isPlaying());   // rewinding while playing keeps playing, from 0
    transport_pause (rig.w());
    EXPECT_FALSE (player.isPlaying());
    transport_start (rig.w());
    transport_stop (rig.w());
    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (rig.window->getWorkspace()->getTitleBar().transportBar.stopButton.getToggleState());

    // a tempo the transport cannot run at is not taken
    for (double bad : { std::nan (""), std::numeric_limits<double>::infinity() })
        set_bpm (rig.w(), bad);
    EXPECT_EQ ((double) rig.document().properties["bpm"], 96.0);
    // Zero is finite, so unlike the two values above it is taken, but raised to the lowest tempo:
    // 0 becomes 1, not 96 as before.
    set_bpm (rig.w(), 0.0);
    EXPECT_EQ ((double) rig.document().properties["bpm"], 1.0);

    // from another thread the change is posted to the message thread
    std::thread other ([&] { set_bpm (rig.w(), 133.0); });
    other.join();
    EXPECT_EQ ((double) rig.document().properties["bpm"], 1.0);
    EXPECT_TRUE (pumpUntil ([&] { return (double) rig.document().properties["bpm"] == 133.0; }));
    EXPECT_EQ (rig.window->getWorkspace()->getTitleBar().transportBar.tempoLabel.getText(), "133");
}

// A script calling from plugin_processBlock, on a thread of its own: edits, the transport's
// among them, wait for the message thread's next frame; properties read as "".
TEST (ScriptHostControls, AScriptOnTheAudioThreadHasItsEditsPostedToTheMessageThread)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    const auto bpm = rig.document().properties["bpm"];
    // The brackets let an empty property show: "[]" means it was read as "", while a script that
    // never got that far would give "nil". The tempo is asked for before the start, an order the
    // last checks rely on.
    ASSERT_TRUE (rig.lua().setScript ("local host = require 'include/host'\nlocal W = host.window ()\n"
                                      "function plugin_processBlock (n) host.set_bpm (W, 77); host.transport_start (W)\n"
                                      "    last = '[' .. host.property (" + juce::String (rig.script) + ", 'ShowMenu') .. ']' end\n"
                                      "function result () return tostring (last) end\n")) << rig.lua().getLink().getLog();

    bool ran = false;
    std::thread audio ([&]
    {
        std::vector<float> left (64), right (64);
        float* channels[] { left.data(), right.data() };
        LuaLink::MidiEdits edits;
        // The block only try-locks on the audio thread: while the device's own callback holds it,
        // this call is skipped as a real callback would be, so try again as the next one would.
        for (int attempt = 0; attempt < 500 && ! ran; ++attempt)
        {
            if (attempt > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            // The channel and sample counts must match the buffers above, two of 64 floats each.
            // The loop ends at the first call that really ran, and gives up after 500 tries.
            ran = rig.lua().getLink().processBlock ({ channels, 2, 64, nullptr, 0, nullptr, 48000.0 }, edits);
        }
    });
    audio.join();
    ASSERT_TRUE (ran) << rig.lua().getLink().getLog();
    EXPECT_EQ (rig.result(), "[]");
    // The message loop has not run since the calls were made, so both transport and tempo must be
    // as before.
    EXPECT_FALSE (rig.document().getPlayer().isPlaying());
    EXPECT_EQ (rig.document().properties["bpm"], bpm);
    ASSERT_TRUE (pumpUntil ([&] { return rig.document().getPlayer().isPlaying(); }));
    // Needs no wait of its own: the script asked for the tempo first, so it is expected to be in
    // place once the start is seen.
    EXPECT_EQ ((double) rig.document().properties["bpm"], 77.0);
    EXPECT_TRUE (rig.window->getWorkspace()->getTitleBar().transportBar.playButton.getToggleState());
}

TEST (ScriptHostControls, AScriptLoadsPresetsByNumberAndNameAfterItsCall)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    auto& recall = rig.window->getWorkspace()->getPresetRecall();
    for (auto* name : { "First", "Twin", "Twin" })
        ASSERT_TRUE (recall.savePreset (name, -1, false));
    const auto& presets = rig.document().presets.elements;
    // The list counts from 0 and holds First, Twin, Twin, so this is the earlier Twin. Its uuid
    // tells it from the later one, which the name cannot.
    const auto firstTwin = presets[1]->uuid;

    // Waits for a rebuild under way, then delivers what is left, and gives "" when no preset is
    // current. It uses EXPECT because a lambda returning a value cannot hold an ASSERT.
    auto currentUuid = [&]
    {
        EXPECT_TRUE (pumpUntil ([&] { return ! recall.isWaitingForRebuild(); }));
        deliverPendingMessages();
        auto* current = recall.getCurrentPreset();
        return current != nullptr ? current->uuid : juce::String();
    };

    recall.clearCurrentPreset();
    // None of these may load anything: with three presets the valid numbers are 1 to 3, so 0 and 4
    // are just outside, and 'twin' differs from "Twin" in case.
    rig.run ("host.load_preset_by_index (W, 0); host.load_preset_by_index (W, 4); host.load_preset_by_name (W, 'twin')");
    EXPECT_EQ (currentUuid(), "");

    rig.run ("host.load_preset_by_name (W, 'Twin')");
    // Of two presets with the same name, the first in the list is loaded.
    EXPECT_EQ (currentUuid(), firstTwin);

    // the preset recreates the blocks, the calling script's among them: the load came after its call
    rig.script = rig.idsOf ("LUA Script").front();
    rig.run ("host.load_preset_by_index (W, 1)");
    // Scripts count presets from 1, the list from 0, so number 1 is presets[0].
    EXPECT_EQ (currentUuid(), presets[0]->uuid);
}

TEST (ScriptHostControls, AScriptInvokesACommandAndOpensAnEditor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    rig.joinPluginWindows();
    auto& settings = *rig.settings.settings.getUserSettings();
    const bool onTop = settings.getBoolValue ("mainWindowAlwaysOnTop", false);
    // The unknown command stands before the valid show_editor, so the editor opening also shows
    // that a bad number does not stop the script.
    rig.run ("host.invoke_menu_cmd (W, " + juce::String ((int) MainHostWindow::alwaysOnTopCommand) + ")\n"
             "host.invoke_menu_cmd (W, 1234567)\n"
             "host.show_editor (W, " + juce::String (rig.script) + ", false)\n"
             "host.show_editor (W, 999999, false)");
    ASSERT_TRUE (pumpUntil ([&] { return settings.getBoolValue ("mainWindowAlwaysOnTop", false) != onTop; }));
    EXPECT_TRUE (pumpUntil ([&] { return rig.lua().getActiveEditor() != nullptr; }));
    // The command changed a stored user setting; the value read at the start is put back.
    settings.setValue ("mainWindowAlwaysOnTop", onTop);
}

//==============================================================================
// Direct calls: the edge cases.
TEST (ScriptHostControls, WithoutAWindowNothingHappens)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    const auto blocks = rig.numBlocks();
    const auto wires = rig.graph().getConnections().size();
    MainHostWindow* none = nullptr;
    add_block (none, "Constant");
    add_block_xy (none, "Constant", 10, 10);
    delete_block (none, rig.script);
    delete_selected (none);
    add_routing (none, rig.script, 7, rig.script, 2);
    remove_routing (none, rig.script, 7, rig.script, 2);
    EXPECT_STREQ (get_block_property (none, rig.script, "ShowMenu"), "");
    set_block_property (none, rig.script, "ShowMenu", "0");
    EXPECT_EQ (get_var (none, "x"), 0.0);
    set_var (none, "x", 1.0);
    invoke_menu_cmd (none, MainHostWindow::alwaysOnTopCommand);
    load_preset_by_index (none, 1);
    load_preset_by_name (none, "x");
    show_editor (none, rig.script, true);
    set_bpm (none, 50.0);
    transport_start (none);
    transport_stop (none);
    transport_pause (none);
    transport_rewind (none);
    // Any edit that was posted despite the null window would take effect here, before the counts
    // are compared.
    deliverPendingMessages();
    EXPECT_EQ (rig.numBlocks(), blocks);
    EXPECT_EQ (rig.graph().getConnections().size(), wires);
    EXPECT_EQ (rig.lua().getProperty ("ShowMenu").toString(), "1");
    EXPECT_FALSE (rig.document().getPlayer().isPlaying());
}

TEST (ScriptHostControls, PinsOutsideTheBlocksListAddNoWireAndEachWireGetsItsOwnColour)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    const auto other = rig.addBlock ("LUA Script", { 500, 300 });
    const auto midiOut = rig.pinIndex (rig.script, midiIn, false);
    const auto wires = rig.graph().getConnections().size();
    struct Case { juce::uint32 from; int fromPin; juce::uint32 to; int toPin; };
    // Each case has one bad part: a position one past the last output side pin, a negative one,
    // one past the end of the target's list, and a block id that does not exist.
    for (auto c : { Case { rig.script, rig.numPins (rig.script), other, 2 }, Case { rig.script, -1, other, 2 },
                    Case { rig.script, midiOut, other, rig.numPins (other) }, Case { 999999, 0, other, 2 } })
        add_routing (rig.w(), c.from, c.fromPin, c.to, c.toPin);
    EXPECT_EQ (rig.graph().getConnections().size(), wires);

    const auto third = rig.addBlock ("LUA Script", { 500, 500 });
    // Two wires leave the same output pin, so their source cannot tell them apart and only the
    // colour can.
    add_routing (rig.w(), rig.script, midiOut, other, rig.pinIndex (other, midiIn, true));
    add_routing (rig.w(), rig.script, midiOut, third, rig.pinIndex (third, midiIn, true));
    juce::uint32 colours[2] {};
    int n = 0;
    for (auto& c : rig.graph().getConnections())
        if (c.source.nodeID.uid == rig.script && n < 2)
            colours[n++] = c.colour;
    ASSERT_EQ (n, 2);
    EXPECT_NE (colours[0], colours[1]);
}

TEST (ScriptHostControls, APropertyTextStaysReadableUntilTheNextCallAndALateSettingFindsNoBlock)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    HostControlsRig rig;
    const auto other = rig.addBlock ("LUA Script", { 500, 300 });
    rig.lua().setProperty ("ShowMenu", false);
    const char* first = get_block_property (rig.w(), rig.script, "ShowMenu");
    // Compared before the next call, which may reuse the text's storage; a caller that needs it
    // longer has to copy it.
    EXPECT_STREQ (first, "0");
    EXPECT_STREQ (get_block_property (rig.w(), 999999, "ShowMenu"), "");

    // set, then the block goes before the message thread applies it: nothing, no crash
    set_block_property (rig.w(), other, "ShowMenu", "0");
    // Taken straight out of the graph while the setting is still waiting, so the setting meets an
    // id with no block when messages are delivered.
    rig.graph().removeNode (NodeID (other));
    deliverPendingMessages();
    EXPECT_EQ (rig.graph().getNodeForId (NodeID (other)), nullptr);

    // off the message thread there is nothing to read
    const char* elsewhere = nullptr;
    // The pointer starts as null, which EXPECT_STREQ does not take as equal to "". Passing
    // therefore shows that the call returned an empty text from the other thread, not that it
    // never ran.
    std::thread reader ([&] { elsewhere = get_block_property (rig.w(), rig.script, "ShowMenu"); });
    reader.join();
    EXPECT_STREQ (elsewhere, "");
}

} // namespace
} // namespace deduvave::test
