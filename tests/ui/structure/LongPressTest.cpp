// The long press that opens menus under a finger, timed against the real clock.
#include "ui/structure/LongPress.h"
#include "ui/structure/TouchInput.h"
#include "CanvasRig.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/ScreenPixels.h"
#include "support/ServerInput.h"
#include "support/ServerMenuItems.h"

#include <gtest/gtest.h>

#include <memory>

namespace deduvave::test
{

// The library's timer thread counts time it slept before a timer started, so a plain timer
// started while it sleeps fires early by up to a tenth of a second. A press made at any moment
// of that sleep must still be held the whole time before its menu opens.
TEST (LongPress, TheMenuWaitsForTheWholeHoldWhenEverThePressCame)
{
    for (const int offsetMs : { 0, 25, 50, 75, 95 })
    {
        SCOPED_TRACE (offsetMs);
        double pressedAt = 0.0, heldFor = -1.0;
        int calls = 0;
        LongPress press ([&]
        {
            heldFor = juce::Time::getMillisecondCounterHiRes() - pressedAt;
            ++calls;
        });

        pumpMessages (150);   // no timer runs: the timer thread sleeps its longest
        juce::Thread::sleep (offsetMs);
        pressedAt = juce::Time::getMillisecondCounterHiRes();
        press.begin();
        ASSERT_TRUE (pumpUntil ([&] { return calls > 0; }, 5000)) << "holding still opened nothing";
        EXPECT_GE (heldFor, (double) LongPress::holdMs);
        pumpMessages (100);
        EXPECT_EQ (calls, 1) << "one hold, one menu";
        EXPECT_FALSE (press.isPending());
    }
}

TEST (LongPress, AFingerThatMovesOrLiftsOpensNothing)
{
    int calls = 0;
    LongPress press ([&] { ++calls; });

    press.begin();
    pumpMessages (LongPress::holdMs / 2);
    press.cancel();
    EXPECT_FALSE (press.isPending());
    pumpMessages (LongPress::holdMs + 200);
    EXPECT_EQ (calls, 0);

    // A new press after a cancelled one counts from its own start.
    press.begin();
    EXPECT_TRUE (press.isPending());
    EXPECT_TRUE (pumpUntil ([&] { return calls == 1; }, 5000));
}

// Lifting the finger that held a menu open closes it a moment later on a touch device, and only
// there: a mouse's menu stays until the user picks or leaves it. The release, slow or quick,
// chooses nothing: the first item of a block's or a wire's menu deletes it, a pin's renames it.
// Given through the X server to a window that has the keyboard focus, as a user's window has.
TEST (DesktopLongPress, ALiftedFingerClosesTheMenuOnATouchDeviceOnly)
{
    CanvasRig rig;
    const auto midi = (int) midiSignal;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 400, 64);
    ASSERT_TRUE (rig.connect (a, midi, b, midi));
    rig.settle();
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (ServerInput::isAvailable()) << "the X server takes no synthesised input";

    rig.canvas->grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&rig]
    {
        auto* peer = rig.window->getPeer();
        return peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess() && rig.canvas->hasKeyboardFocus (false);
    }, 5000)) << "the window never had the keyboard focus";

    struct NoTouchAfter { ~NoTouchAfter() { TouchInput::override = nullptr; } } restore;
    const auto nodes = rig.doc->getGraph().getNumNodes();
    const auto wires = rig.doc->getGraph().getConnections().size();
    auto* modal = juce::ModalComponentManager::getInstance();

    // Where the hand goes, on the screen, found afresh.
    const std::function<juce::Point<int>()> onBlock = [&] { return rig.canvas->localPointToGlobal (rig.blockTitle (a)); };
    const std::function<juce::Point<int>()> onPin = [&] { return rig.canvas->localPointToGlobal (rig.pinCentre (b, midi, true)); };
    const std::function<juce::Point<int>()> onWire = [&]
    {
        auto* wire = rig.wire (a, midi, b, midi);
        if (wire == nullptr)
            return juce::Point<int>();
        const auto hang = wire->getWirePath().getBounds();
        const auto p = juce::Point<int> ((int) hang.getCentreX(), (int) hang.getBottom() - 2);
        EXPECT_TRUE (wire->hitTest (p.x, p.y));
        return wire->localPointToGlobal (p);
    };

    struct Case
    {
        const char* name;
        const std::function<juce::Point<int>()>& at;
        const char* firstItem;
        bool touch;
        int button;
        int heldMs;     // the hold after the menu shows
        bool closes;    // by the lift alone
    };
    const Case cases[] {
        { "a finger held still on a block, lifted",         onBlock, "Delete",      true,  1, 100, true },
        { "a finger held on after the block's menu came",   onBlock, "Delete",      true,  1, 600, true },
        { "a finger held on after the wire's menu came",    onWire,  "Delete",      true,  1, 600, true },
        { "a mouse's quick right click on a block",         onBlock, "Delete",      false, 3, 0,   false },
        { "a mouse's slow right click on a block",          onBlock, "Delete",      false, 3, 600, false },
        { "a mouse's slow right click on a wire",           onWire,  "Delete",      false, 3, 600, false },
        { "a mouse's slow right click on a pin",            onPin,   "Rename port", false, 3, 600, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TouchInput::override = [touch = c.touch] { return touch; };
        ASSERT_EQ (modal->getNumModalComponents(), 0);
        const auto at = c.at();
        ASSERT_FALSE (at.isOrigin());

        // The menu comes while the button is down: a finger's after its long press, a right
        // button's at once.
        ServerInput::press (at, c.button);
        EXPECT_TRUE (pumpUntil ([&c] { return findShowingPopupMenuItem (c.firstItem) != nullptr; }, 10000)) << "no menu opened";
        pumpMessages (c.heldMs);   // the hand holds on
        const auto picture = [&]
        {
            EXPECT_TRUE (writePng (grabScreen ({ at.x - 40, at.y - 40, 320, 240 }),
                                   getPictureFolder().getChildFile (juce::File::createLegalFileName (juce::String ("long-press ") + c.name)
                                                                        .replaceCharacters (" '", "--") + ".png")));
        };
        if (c.closes)
            picture();
        ServerInput::release (c.button);

        if (c.closes)
        {
            EXPECT_TRUE (pumpUntil ([modal] { return modal->getNumModalComponents() == 0; }, 10000))
                << "lifting the finger left the menu open";
        }
        else
        {
            // Twice the delay after which a lifted finger's menu closes.
            pumpMessages (500);
            EXPECT_NE (findShowingPopupMenuItem (c.firstItem), nullptr) << "a mouse's menu closed when the button came up";
            picture();
        }
        deliverPendingMessages();
        EXPECT_EQ (rig.doc->getGraph().getNumNodes(), nodes) << "the release chose the menu's first item";
        EXPECT_EQ (rig.doc->getGraph().getConnections().size(), wires) << "the release chose the menu's first item";

        // Nothing else opened (a prompt to rename) behind the menu.
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpUntil ([modal] { return modal->getNumModalComponents() == 0; }, 5000)) << "the release opened a prompt";
        deliverPendingMessages();
        rig.settle();
    }
}

} // namespace deduvave::test
