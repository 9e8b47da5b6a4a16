// A menu closed on a desktop without a compositor: what it covered is drawn again at once, on
// the screen itself, without the mouse moving.
#include "MainWindowRig.h"
#include "look/CoveredAreaRepaint.h"
#include "look/CustomLookAndFeel.h"
#include "support/ScreenPixels.h"

namespace deduvave::test::closed_menu_repaint_test
{

TEST (DesktopClosedMenu, WhatAClosedMenuCoveredIsDrawnAgainWithoutTheMouseMoving)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    CustomLookAndFeel look;   // the application's look, which every menu takes
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        MainWindowRig rig;
        ASSERT_TRUE (rig.openProject());
        auto& window = *rig.window;
        window.setLookAndFeel (&look);
        pumpMessages (400);

        const auto shown = window.getScreenBounds();
        const auto before = grabScreen (shown);
        ASSERT_TRUE (before.isValid()) << "the screen cannot be read back";

        // Each menu opens from the keyboard, shows on the screen, and closes with Escape; the
        // keys reach the program without passing the X server, so no later event wakes it.
        for (auto letter : { 'b', 'f', 'v' })
        {
            SCOPED_TRACE (letter);
            ASSERT_TRUE (UserInput::key (rig.canvas(), juce::KeyPress (letter, juce::ModifierKeys::altModifier, 0)));
            ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << "no menu opened";
            auto* popup = juce::Component::getCurrentlyModalComponent();
            const auto covered = popup->getScreenBounds().getIntersection (shown);
            ASSERT_FALSE (covered.isEmpty());
            const auto part = covered - shown.getPosition();
            const auto beneath = before.getClippedImage (part);

            EXPECT_TRUE (pumpUntil ([&] { return differingShare (grabScreen (covered), beneath) > 0.2f; }, 3000, 50))
                << "the menu never showed on the screen";

            EXPECT_TRUE (UserInput::key (*popup, juce::KeyPress (juce::KeyPress::escapeKey)));
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
            pumpMessages (500);

            const auto after = grabScreen (covered);
            EXPECT_LT (differingShare (after, beneath), 0.02f) << "the closed menu is still drawn";
            if (letter == 'b')
                EXPECT_TRUE (writePng (grabScreen (shown), getPictureFolder().getChildFile ("mainwindow-after-closed-menu.png")));
        }
        window.setLookAndFeel (nullptr);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (DesktopClosedMenu, WhatAHiddenTooltipCoveredIsDrawnAgainWithoutTheMouseMoving)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& window = *rig.window;
    pumpMessages (400);
    const auto shown = window.getScreenBounds();
    const auto before = grabScreen (shown);
    ASSERT_TRUE (before.isValid()) << "the screen cannot be read back";

    // The tip hides by its own timer, as when the mouse leaves what it describes.
    juce::TooltipWindow tip (nullptr, 60000);
    CoveredAreaRepaint::watch (tip);
    tip.displayTip (shown.getCentre(), "An automatic stereo 4-to-1 audio mixer, described at length");
    ASSERT_TRUE (pumpUntil ([&] { return tip.isShowing(); }));
    const auto covered = tip.getScreenBounds().getIntersection (shown);
    const auto beneath = before.getClippedImage (covered - shown.getPosition());
    EXPECT_TRUE (pumpUntil ([&] { return differingShare (grabScreen (covered), beneath) > 0.2f; }, 3000, 50))
        << "the tip never showed on the screen";

    tip.hideTip();
    pumpMessages (500);
    EXPECT_FALSE (tip.isVisible());
    EXPECT_LT (differingShare (grabScreen (covered), beneath), 0.02f) << "the hidden tip is still drawn";
}

} // namespace deduvave::test::closed_menu_repaint_test
