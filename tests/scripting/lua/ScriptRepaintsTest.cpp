// A script's repaints asked for from plugin_processBlock, on a real audio thread playing the graph:
// nothing allocates or touches a component there, the message thread repaints on its next poll
// what is still there, requests for one component unite, and what has no entry repaints the panel.
#include "app/HandOverFrameDriver.h"
#include "blocks/lua/CustomGuiPanel.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "engine/threads/HandOverPoll.h"
#include "look/LookTestSupport.h"
#include "scripting/lua/ScriptExports.h"
#include "scripting/lua/ScriptRepaints.h"
#include "support/AllocationCounter.h"
#include "support/Display.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace deduvave::test::script_repaints_test
{
namespace
{

using LuaBlock = LuaRizeviderJuceAudioProcessor;

/** What reached a component's repaint(): JUCE hands each one to the component's cached image. */
struct RepaintLog
{
    std::vector<juce::Rectangle<int>> areas;
    int wholes = 0;
    int count() const noexcept  { return wholes + (int) areas.size(); }
};

struct RepaintProbe final : juce::CachedComponentImage
{
    explicit RepaintProbe (RepaintLog& l) : log (l) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override                            { ++log.wholes; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { log.areas.push_back (area); return false; }
    void releaseResources() override {}
    RepaintLog& log;
};

/** Shows a component (off the desktop) and records its repaints from now on. */
void watch (juce::Component& c, RepaintLog& log)
{
    c.setVisible (true);
    c.setCachedComponentImage (new RepaintProbe (log));
    log = {};   // the image's own arrival repaints
}

/** A Lua block between the audio device's input and output, played by a thread of its own. */
struct AudioRig
{
    AudioRig()
    {
        auto& in = rig.addDevice (AudioGraphIOProcessor::audioInputNode);
        auto& out = rig.addDevice (AudioGraphIOProcessor::audioOutputNode);
        for (int ch = 0; ch < 2; ++ch)
        {
            rig.wire (in, ch, block, ch);
            rig.wire (block, ch, out, ch);
        }
    }

    void prepare (const juce::String& script)
    {
        ASSERT_TRUE (block.setScript (script)) << block.getLink().getLog();
        rig.prepare();
    }

    /** Passes on this (the message) thread, where the script's calls act at once. */
    void renderHere (int passes)
    {
        for (int p = 0; p < passes; ++p)
            GraphHarness::render (rig.graph, buffer, midi);
    }

    /** Passes on an audio thread of their own; returns the allocations made there. */
    std::size_t renderOnAudioThread (int passes)
    {
        std::size_t allocations = 0;
        std::thread audio ([&]
        {
            const ScopedAllocationCounter counter;
            for (int p = 0; p < passes; ++p)
                GraphHarness::render (rig.graph, buffer, midi);
            allocations = counter.getCount();
        });
        audio.join();
        return allocations;
    }

    FamilyRig rig { RunSetup { 48000.0, 64, false, 1 } };
    LuaBlock& block = rig.make<LuaBlock> ("LUA Script");
    LuaLink& link = block.getLink();
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;
};

constexpr const char* scriptHead = "local ffi = require 'ffi'\n"
                                   "local juce = require 'include/juce'\n"
                                   "local function panel () return ffi.cast ('Component**', gui_component)[0] end\n";

/** A script's way to a component the test made: its address as a number in the script's text. */
juce::String addressOf (const juce::Component& c)
{
    return "ffi.cast ('Component*', " + juce::String ((juce::uint64) reinterpret_cast<std::uintptr_t> (&c)) + "ULL)";
}

/** Hands a component to the script the way the panel does: as the component of a mouse event. */
void moveMouseOver (LuaLink& link, juce::Component& c)
{
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 1.0f, 1.0f }, {},
                              juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                              juce::Time::getCurrentTime(), { 1.0f, 1.0f }, juce::Time::getCurrentTime(), 1, false);
    link.mouseOverride ("gui_mouseMove", e);
}

} // namespace

TEST (ScriptRepaints, TheAudioThreadsRequestsReachThePanelOnTheNextPollUnitedAndWithoutAllocating)
{
    AudioRig a;
    a.prepare (juce::String (scriptHead)
               + "local width = 0\n"
                 "function plugin_processBlock (n)\n"
                 "  local p = panel ()\n"
                 "  if p == nil then return end\n"
                 "  juce.Component_repaint2 (p, 3, 4, 10, 6)\n"
                 "  juce.Component_repaint3 (p, juce.rect (20, 5, 4, 4))\n"
                 "  width = juce.Component_getWidth (p)\n"
                 "end\n"
                 "function script_saveData () return tostring (width) end\n");

    CustomGuiPanel panel (a.link);
    panel.setSize (200, 100);
    RepaintLog log;
    watch (panel, log);

    // On the message thread the calls act at once, each on its own.
    a.renderHere (5);
    EXPECT_EQ (log.areas.size(), 10u);
    EXPECT_EQ (log.areas.front(), juce::Rectangle<int> (3, 4, 10, 6));
    EXPECT_EQ (log.areas.back(), juce::Rectangle<int> (20, 5, 4, 4));
    EXPECT_EQ (a.link.callSaveData(), "200");
    log = {};

    // From the audio thread: nothing there, then one repaint of the union on the next poll.
    EXPECT_EQ (a.renderOnAudioThread (200), 0u);
    EXPECT_EQ (log.count(), 0) << "repainted off the message thread";
    ASSERT_TRUE (pumpUntil ([&] { return log.count() > 0; }));
    pumpMessages (50);   // time for a second repaint, which must not come
    ASSERT_EQ (log.areas.size(), 1u);
    EXPECT_EQ (log.wholes, 0);
    EXPECT_EQ (log.areas[0], juce::Rectangle<int>::leftTopRightBottom (3, 4, 24, 10));
    EXPECT_EQ (a.link.callSaveData(), "200") << "the size as the message thread saw it";
    EXPECT_EQ (a.link.getRepaints().getPanelFallbacks(), 0);

    // A resize reaches the script's next pass on the audio thread.
    panel.setSize (150, 80);
    a.renderOnAudioThread (1);
    EXPECT_EQ (a.link.callSaveData(), "150");
    EXPECT_TRUE (a.link.isCompiled()) << a.link.getLog();
}

// The panel deleted after the audio thread's request and before the pick-up: the request dies
// with its entry and the pick-up touches nothing (the sanitizer run sees any touch); a new panel,
// most likely at the old one's address, gets none of the old requests but its own.
TEST (ScriptRepaints, APanelDeletedBeforeThePickUpIsNeverTouchedAndItsSuccessorGetsOnlyItsOwn)
{
    AudioRig a;
    a.prepare (juce::String (scriptHead)
               + "function plugin_processBlock (n)\n"
                 "  local p = panel ()\n"
                 "  if p ~= nil then juce.Component_repaint (p) end\n"
                 "end\n");

    RepaintLog first;
    auto panel = std::make_unique<CustomGuiPanel> (a.link);
    panel->setSize (120, 60);
    watch (*panel, first);
    EXPECT_EQ (a.renderOnAudioThread (3), 0u);
    panel.reset();

    RepaintLog second;
    panel = std::make_unique<CustomGuiPanel> (a.link);
    panel->setSize (120, 60);
    watch (*panel, second);
    pumpMessages (150);   // several polls
    EXPECT_EQ (second.count(), 0);
    EXPECT_EQ (first.count(), 0);

    EXPECT_EQ (a.renderOnAudioThread (1), 0u);
    ASSERT_TRUE (pumpUntil ([&] { return second.count() > 0; }));
    EXPECT_EQ (second.wholes, 1);
    EXPECT_EQ (a.link.getRepaints().getPanelFallbacks(), 0);
}

// Thousands of requests a pass, for the panel and for more components than the table has entries:
// each component with an entry gets one repaint of the union of its areas; those without one fall
// back to the whole panel, counted, which repaints them with it.
TEST (ScriptRepaints, AFloodBeyondTheTableStillRepaintsEverythingOnce)
{
    AudioRig a;
    CustomGuiPanel panel (a.link);
    panel.setSize (300, 200);
    constexpr int numChildren = 2 * ScriptRepaints::capacity;
    std::vector<std::unique_ptr<juce::Component>> children;
    juce::StringArray addresses;
    for (int k = 0; k < numChildren; ++k)
    {
        children.push_back (std::make_unique<juce::Component>());
        panel.addAndMakeVisible (*children.back());
        children.back()->setBounds (k * 10, 150, 10, 10);
        addresses.add (addressOf (*children.back()));
    }

    a.prepare (juce::String (scriptHead)
               + "local children = { " + addresses.joinIntoString (", ") + " }\n"
               + "reach = 1\n"
                 "function plugin_processBlock (n)\n"
                 "  local p = panel ()\n"
                 "  for i = 0, 4999 do juce.Component_repaint2 (p, 10 + i % 100, 20 + i % 50, 1, 1) end\n"
                 "  for k = 1, reach do\n"
                 "    for i = 0, 99 do juce.Component_repaint2 (children[k], i % 3, i % 4, 1, 1) end\n"
                 "  end\n"
                 "end\n");

    // Every entry but the panel's filled by mouse events over the first children.
    constexpr int withEntries = ScriptRepaints::capacity - 1;
    for (int k = 0; k < withEntries; ++k)
        moveMouseOver (a.link, *children[(size_t) k]);
    moveMouseOver (a.link, panel);   // the panel has its entry already

    RepaintLog panelLog;
    std::vector<RepaintLog> childLogs ((size_t) numChildren);
    watch (panel, panelLog);
    for (int k = 0; k < numChildren; ++k)
        watch (*children[(size_t) k], childLogs[(size_t) k]);

    struct Case { int reach; bool panelWhole; int fallbacksPerPass; };
    for (const auto c : { Case { withEntries, false, 0 }, Case { numChildren, true, 100 * (numChildren - withEntries) } })
    {
        SCOPED_TRACE (c.reach);
        panelLog = {};
        for (auto& log : childLogs)
            log = {};
        a.link.runStringInteractive ("reach = " + juce::String (c.reach));
        const auto fallbacksBefore = a.link.getRepaints().getPanelFallbacks();

        EXPECT_EQ (a.renderOnAudioThread (3), 0u);
        ASSERT_TRUE (pumpUntil ([&] { return panelLog.count() > 0; }));
        pumpMessages (50);   // time for a second repaint, which must not come

        EXPECT_EQ (a.link.getRepaints().getPanelFallbacks() - fallbacksBefore, 3 * c.fallbacksPerPass);
        EXPECT_EQ (panelLog.count(), 1);
        if (c.panelWhole)
            EXPECT_EQ (panelLog.wholes, 1);
        else
            EXPECT_EQ (panelLog.areas, std::vector<juce::Rectangle<int>> { juce::Rectangle<int> (10, 20, 100, 50) });
        for (int k = 0; k < numChildren; ++k)
        {
            const auto& log = childLogs[(size_t) k];
            if (k < withEntries)
                EXPECT_EQ (log.areas, std::vector<juce::Rectangle<int>> { juce::Rectangle<int> (0, 0, 3, 4) }) << k;
            else
                EXPECT_EQ (log.count(), 0) << k << ": its repaint is the panel's";
        }
    }
    EXPECT_TRUE (a.link.isCompiled()) << a.link.getLog();
}

// Each area as it reaches the component: cut to it by its repaint, the whole for one beyond
// what an entry keeps (16-bit edges) or none asked; an empty one is not even handed over.
TEST (ScriptRepaints, EachAreaArrivesAsAskedTheWholeWhenBeyondAnEntryAndNothingWhenEmpty)
{
    ScriptRepaints repaints;
    juce::Component component;
    component.setSize (100, 60);
    repaints.setPanel (&component);
    RepaintLog log;
    watch (component, log);

    using Area = juce::Rectangle<int>;
    struct Case { std::optional<Area> asked; bool handedOver; int wholes; std::vector<Area> areas; };
    const Case cases[] {
        { std::nullopt, true, 1, {} },
        { Area (5, 6, 7, 8), true, 0, { Area (5, 6, 7, 8) } },
        { Area (-10, -10, 20, 30), true, 0, { Area (0, 0, 10, 20) } },
        { Area (200, 0, 10, 10), true, 0, {} },                              // outside: the repaint cuts it away
        { Area (10, 10, 0, 5), false, 0, {} },
        { Area (40000, 0, 10, 10), true, 1, {} },
        { Area (0, -40000, 10, 10), true, 1, {} },
        { Area (std::numeric_limits<int>::max() - 5, 0, 10, 10), true, 1, {} },   // its right edge is past int
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked.has_value() ? c.asked->toString().toStdString() : std::string ("whole"));
        log = {};
        std::thread ([&]
        {
            const ScriptRepaints::ScopedCurrent here (repaints);
            if (c.asked.has_value())
                Component_repaint3 (&component, { c.asked->getX(), c.asked->getY(), c.asked->getWidth(), c.asked->getHeight() });
            else
                Component_repaint (&component);
        }).join();
        EXPECT_EQ (log.count(), 0);
        EXPECT_EQ (repaints.pickUp(), c.handedOver);
        EXPECT_EQ (log.wholes, c.wholes);
        EXPECT_EQ (log.areas, c.areas);
    }
    EXPECT_EQ (repaints.getPanelFallbacks(), 0);
}

// On the message thread a script's repaint acts at once; from a thread that runs no script's
// call nothing can know the component is alive: it is counted and left alone.
TEST (ScriptRepaints, OnTheMessageThreadARepaintActsAtOnceAndAStrayThreadTouchesNothing)
{
    juce::Component component;
    component.setSize (50, 50);
    RepaintLog log;
    watch (component, log);

    Component_repaint (&component);
    Component_repaint2 (&component, 100, 100, 10, 10);   // outside: nothing to repaint
    Component_repaint3 (&component, { 0, 0, 5, 5 });
    Component_repaint (nullptr);
    EXPECT_EQ (log.wholes, 1);
    EXPECT_EQ (log.areas, std::vector<juce::Rectangle<int>> { juce::Rectangle<int> (0, 0, 5, 5) });
    EXPECT_EQ (Component_getWidth (&component), 50);

    const auto unrouted = ScriptRepaints::getUnrouted();
    std::thread ([&] { Component_repaint2 (&component, 1, 1, 2, 2); }).join();
    pumpMessages (30);   // time for a repaint from the thread, which must not come
    EXPECT_EQ (ScriptRepaints::getUnrouted(), unrouted + 1);
    EXPECT_EQ (log.count(), 2);
}

// The real way: the panel in a window on the desktop, its frames driving the poll; the script's
// gui_paint runs again after its plugin_processBlock asked on the audio thread.
TEST (DesktopScriptRepaints, ThePanelOnTheDesktopRepaintsOnTheWindowsFrames)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    AudioRig a;
    a.prepare (juce::String (scriptHead)
               + "paints = 0\n"
                 "function plugin_processBlock (n)\n"
                 "  local p = panel ()\n"
                 "  if p ~= nil then juce.Component_repaint2 (p, 0, 0, juce.Component_getWidth (p), 30) end\n"
                 "end\n"
                 "function gui_paint (g)\n"
                 "  g = ffi.cast ('Graphics*', g)\n"
                 "  paints = paints + 1\n"
                 "  juce.Graphics_fillAll2 (g, 0xff1c2024)\n"
                 "  juce.Graphics_setColour (g, 0xff40c080)\n"
                 "  juce.Graphics_fillRect (g, juce.rect (10, 10, 60 + 10 * (paints % 10), 12))\n"
                 "  juce.Graphics_setColour (g, 0xffe0e0e0)\n"
                 "  juce.Graphics_drawText (g, 'painted ' .. paints, 10, 40, 180, 20, juce.left, false)\n"
                 "end\n"
                 "function script_saveData () return tostring (paints) end\n");

    juce::Component window ("script repaint test window");
    window.setBounds (40, 40, 220, 90);
    CustomGuiPanel panel (a.link);
    window.addAndMakeVisible (panel);
    panel.setBounds (window.getLocalBounds());
    HandOverFrameDriver driver (window);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (driver.isDriving());

    const auto paintsSoFar = [&] { return a.link.callSaveData().getIntValue(); };
    ASSERT_TRUE (pumpUntil ([&] { return paintsSoFar() > 0; }, 5000));
    pumpMessages (100);   // the first frames settle: no condition says they have
    const int settled = paintsSoFar();
    pumpMessages (100);   // a repaint at rest must not come
    ASSERT_EQ (paintsSoFar(), settled) << "nothing repaints it at rest";

    EXPECT_EQ (a.renderOnAudioThread (20), 0u);
    EXPECT_TRUE (pumpUntil ([&] { return paintsSoFar() > settled; }, 5000));
    EXPECT_TRUE (HandOverPoll::isOnFrames());
    EXPECT_FALSE (HandOverPoll::isTimerRunning()) << "the frames tick anyway";

    const auto shot = window.createComponentSnapshot (window.getLocalBounds());
    EXPECT_TRUE (writePng (shot, getPictureFolder().getChildFile ("script-repaints-panel.png")));
    EXPECT_EQ (shot.getPixelAt (5, 5), juce::Colour (0xff1c2024));
}

} // namespace deduvave::test::script_repaints_test
