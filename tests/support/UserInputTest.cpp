#include "ComponentSearch.h"
#include "Display.h"
#include "UserInput.h"

#include <gtest/gtest.h>

using namespace deduvave::test;

namespace
{
/** Records what reaches it, as a canvas would see it. */
struct Pad : public juce::Component
{
    juce::Array<juce::Point<int>> drags;
    juce::Point<int> down, up;
    int doubleClicks = 0, slowPressMs = 0;
    bool rightDown = false;
    juce::Array<juce::KeyPress> keys;

    Pad() { setWantsKeyboardFocus (true); }
    void mouseDown (const juce::MouseEvent& e) override
    {
        down = e.getPosition();
        rightDown = e.mods.isRightButtonDown();
        juce::Thread::sleep (slowPressMs);   // as a loaded machine takes over a click
    }
    void mouseDrag (const juce::MouseEvent& e) override { drags.add (e.getPosition()); }
    void mouseUp (const juce::MouseEvent& e) override   { up = e.getPosition(); }
    void mouseDoubleClick (const juce::MouseEvent&) override { ++doubleClicks; }
    bool keyPressed (const juce::KeyPress& k) override  { keys.add (k); return true; }
};

struct Window : public juce::Component
{
    Pad pad;
    juce::TextButton button { "Press" };

    Window()
    {
        addAndMakeVisible (pad);
        addAndMakeVisible (button);
        setBounds (100, 100, 400, 300);
        pad.setBounds (50, 40, 300, 200);
        button.setBounds (10, 260, 80, 24);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }
};
} // namespace

TEST (UserInput, MouseAndKeysReachComponentsThroughTheWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the suite runs under Xvfb)";

    Window window;
    int pressed = 0;
    window.button.onClick = [&] { ++pressed; };

    UserInput::click (window.button, { 40, 12 });
    EXPECT_EQ (pressed, 1);

    UserInput::drag (window.pad, { 10, 20 }, { 110, 70 });
    EXPECT_EQ (window.pad.down, juce::Point<int> (10, 20));
    EXPECT_EQ (window.pad.up, juce::Point<int> (110, 70));
    ASSERT_FALSE (window.pad.drags.isEmpty());
    EXPECT_EQ (window.pad.drags.getLast(), juce::Point<int> (110, 70));

    UserInput::rightClick (window.pad, { 5, 5 });
    EXPECT_TRUE (window.pad.rightDown);

    UserInput::doubleClick (window.pad, { 30, 30 });
    EXPECT_EQ (window.pad.doubleClicks, 1);

    EXPECT_TRUE (UserInput::key (window.pad, juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 0)));
    ASSERT_EQ (window.pad.keys.size(), 1);
    EXPECT_EQ (window.pad.keys[0], juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 0));
}

TEST (UserInput, ADoubleClickCountsTwoWhateverTheProgramTakesAndWhateverClickCameBefore)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the suite runs under Xvfb)";

    // Each press takes longer than the double-click time: the platform stamps them when the
    // user made them, and so must the synthesised ones, or a test of a double click fails
    // whenever the machine is busy.
    Window window;
    window.pad.slowPressMs = juce::MouseEvent::getDoubleClickTimeout() + 200;
    UserInput::doubleClick (window.pad, { 30, 30 });
    EXPECT_EQ (window.pad.doubleClicks, 1);

    // Right after a click on the same spot, it is still a double click of its own, not
    // that click's second and third.
    window.pad.slowPressMs = 0;
    UserInput::click (window.pad, { 30, 30 });
    UserInput::doubleClick (window.pad, { 30, 30 });
    EXPECT_EQ (window.pad.doubleClicks, 2);

    // Two clicks apart stay two single clicks.
    const auto apart = juce::MouseEvent::getDoubleClickTimeout() + 100;
    juce::Thread::sleep (2 * apart);
    UserInput::click (window.pad, { 30, 30 });
    juce::Thread::sleep (apart);
    UserInput::click (window.pad, { 30, 30 });
    EXPECT_EQ (window.pad.doubleClicks, 2);
}

TEST (DesktopMenuItem, IsClickedOnceItTakesClicksAndNeverOnceItsMenuHasClosed)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the suite runs under Xvfb)";

    Window window;
    struct Case { int closeAfterMs; bool clicked; int result; };
    // Closed while the menu settles (as one that loses the focus does), its items are deleted:
    // nothing may touch them, and no item is chosen.
    for (const auto c : { Case { -1, true, 2 }, Case { 150, false, 0 } })
    {
        int result = -1;
        // On a bare X server a menu may lose the focus and close on its own: the user opens it again.
        bool clicked = false;
        for (int attempt = 0; attempt < 3 && result != c.result; ++attempt)
        {
            result = -1;
            juce::PopupMenu menu;
            menu.addItem (1, "One");
            menu.addItem (2, "Two");
            UserInput::focusWindow (window.button);
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&window.button), [&result] (int r) { result = r; });
            if (c.closeAfterMs >= 0)
                juce::Timer::callAfterDelay (c.closeAfterMs, [] { juce::PopupMenu::dismissAllActiveMenus(); });

            clicked = clickShowingMenuItem ("Two");
            ASSERT_TRUE (pumpUntil ([&result] { return result >= 0; }, 3000)) << "the menu never closed";
        }
        EXPECT_EQ (clicked, c.clicked) << c.closeAfterMs;
        EXPECT_EQ (result, c.result) << c.closeAfterMs;
    }
}
