// A menu closed on a desktop without a compositor: what it covered is drawn again at once, on
// the screen itself, without the mouse moving.
#include "MainWindowRig.h"
#include "look/CoveredAreaRepaint.h"
#include "look/CustomLookAndFeel.h"
#include "support/ScreenPixels.h"
#include "ui/workspace/BlocksPickerPanel.h"
#include "ui/workspace/PluginListBoxModel.h"

namespace deduvave::test::closed_menu_repaint_test
{

namespace
{
    /** The share of that screen area where the screen differs from what the window paints. */
    float staleShare (juce::Component& window, juce::Rectangle<int> screenArea)
    {
        const auto area = screenArea.getIntersection (window.getScreenBounds());
        return differingShare (grabScreen (area), window.createComponentSnapshot (window.getLocalArea (nullptr, area)));
    }

    /** What the screen shows of the window once it shows what the window paints: on a loaded
        machine the X server may take a while to show the first paint. */
    juce::Image settledScreen (juce::Component& window)
    {
        EXPECT_TRUE (pumpUntil ([&] { return staleShare (window, window.getScreenBounds()) < 0.02f; }, 10000, 50))
            << "the window never showed on the screen what it paints";
        return grabScreen (window.getScreenBounds());
    }
}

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

        const auto shown = window.getScreenBounds();

        const auto before = settledScreen (window);
        ASSERT_TRUE (before.isValid()) << "the screen cannot be read back";

        // Each menu opens from the keyboard, shows on the screen, and closes with Escape; the
        // keys reach the program without passing the X server, so no later event wakes it.
        for (auto letter : { 'b', 'f', 'v' })
        {
            SCOPED_TRACE (letter);
            // On a display without a window manager the X focus can go nowhere as the last menu's
            // window goes, and a menu opened then closes itself at once (the program is not in
            // front; a user's keys would not even reach it): that menu is opened again, a few
            // times at most. Whether it closed by the Escape or by itself, what it covered is
            // drawn again.
            auto modal = [] { return juce::Component::getCurrentlyModalComponent(); };
            bool escaped = false;
            juce::Rectangle<int> covered;
            for (int attempt = 0; attempt < 4 && ! escaped; ++attempt)
            {
                ASSERT_TRUE (UserInput::key (rig.canvas(), juce::KeyPress (letter, juce::ModifierKeys::altModifier, 0)));
                ASSERT_TRUE (pumpUntil ([&] { return modal() != nullptr; })) << "no menu opened";
                auto* popup = modal();   // compared only: it may be deleted once closed
                covered = popup->getScreenBounds().getIntersection (shown);
                ASSERT_FALSE (covered.isEmpty());
                const auto beneath = before.getClippedImage (covered - shown.getPosition());

                pumpUntil ([&] { return modal() != popup || differingShare (grabScreen (covered), beneath) > 0.2f; }, 10000, 50);
                if (modal() == popup)
                {
                    EXPECT_GT (differingShare (grabScreen (covered), beneath), 0.2f) << "the menu never showed on the screen";
                    EXPECT_TRUE (UserInput::key (*popup, juce::KeyPress (juce::KeyPress::escapeKey))) << "the open menu took no Escape";
                    escaped = true;
                }
                EXPECT_EQ (modal(), nullptr);

                EXPECT_TRUE (pumpUntil ([&] { return staleShare (window, covered) < 0.02f; }, 20000, 50))
                    << "the closed menu is still drawn";
            }
            EXPECT_TRUE (escaped) << "the menu closed by itself each time it opened";
            if (letter == 'b')
            {
                EXPECT_TRUE (writePng (grabScreen (shown), getPictureFolder().getChildFile ("mainwindow-after-closed-menu.png")));
            }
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
    const auto shown = window.getScreenBounds();
    const auto before = settledScreen (window);
    ASSERT_TRUE (before.isValid()) << "the screen cannot be read back";

    // The tip hides by its own timer, as when the mouse leaves what it describes.
    juce::TooltipWindow tip (nullptr, 60000);
    CoveredAreaRepaint::watch (tip);
    tip.displayTip (shown.getCentre(), "An automatic stereo 4-to-1 audio mixer, described at length");
    ASSERT_TRUE (pumpUntil ([&] { return tip.isShowing(); }));
    const auto covered = tip.getScreenBounds().getIntersection (shown);
    const auto beneath = before.getClippedImage (covered - shown.getPosition());
    EXPECT_TRUE (pumpUntil ([&] { return differingShare (grabScreen (covered), beneath) > 0.2f; }, 10000, 50))
        << "the tip never showed on the screen";

    tip.hideTip();
    EXPECT_FALSE (tip.isVisible());
    EXPECT_TRUE (pumpUntil ([&] { return staleShare (window, covered) < 0.02f; }, 20000, 50))
        << "the hidden tip is still drawn";
}

namespace
{
    /** The drag image on the desktop: the temporary window that lets clicks through. */
    juce::Component* findDragImage()
    {
        constexpr int flags = juce::ComponentPeer::windowIgnoresMouseClicks | juce::ComponentPeer::windowIsTemporary;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getPeer() != nullptr
                                                    && (c->getPeer()->getStyleFlags() & flags) == flags
                                                    && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
                return c;
        return nullptr;
    }

}

TEST (DesktopClosedMenu, WhatADragImageCoveredIsDrawnAgainWhenTheDragEnds)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& window = *rig.window;
    auto& root = *window.getWorkspace();
    root.showSidePanel (false, false);
    ASSERT_TRUE (pumpUntil ([&] { return root.getBlocksPicker().isShowing() && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000))
        << "the panel did not slide in";

    auto& browser = root.getBlocksPicker();
    // The first block the browser shows that every drop adds (a device node comes only once).
    window.loadPlugins();   // the block types join the browser, as at start-up
    const auto& rows = browser.blockListModel->getRows();
    ASSERT_TRUE (pumpUntil ([&] { return std::any_of (rows.begin(), rows.end(), [] (auto& d) { return d.pluginFormatName == "Internal"; }); }));
    int row = 0;
    while (row < rows.size() && rows.getReference (row).pluginFormatName != "Internal")
        ++row;
    ASSERT_LT (row, rows.size());
    auto& list = browser.blockList;
    list.scrollToEnsureRowIsOnscreen (row);
    pumpMessages (100);   // the scrolled list reaches the screen: no condition says it has

    // Dropped on the canvas (a block comes), then dropped where nothing takes it (it slides back).
    struct Case { const char* name; bool onCanvas; };
    for (const auto& c : { Case { "dropped", true }, Case { "cancelled", false } })
    {
        SCOPED_TRACE (c.name);
        const auto from = root.getLocalPoint (&list, list.getRowPosition (row, true).getCentre());
        const auto view = rig.canvas().getViewport().getViewArea();
        juce::Point<int> spot;   // a free spot of the canvas in sight
        for (int y = view.getBottom() - 80; spot.isOrigin() && y > view.getY(); y -= 32)
            for (int x = view.getX() + 100; spot.isOrigin() && x < view.getCentreX(); x += 32)
                if (rig.canvas().getComponentAt (x, y) == &rig.canvas())
                    spot = { x, y };
        ASSERT_FALSE (spot.isOrigin());
        const auto to = c.onCanvas ? root.getLocalPoint (&rig.canvas(), spot)
                                   : root.getLocalPoint (&root.getTitleBar(), root.getTitleBar().getLocalBounds().getCentre());
        const auto before = rig.numBlocks();

        UserInput::press (root, from);
        for (int i = 1; i <= 12; ++i)
            UserInput::moveTo (root, from + (to - from) * i / 12);
        ASSERT_TRUE (root.isDragAndDropActive()) << "no drag began";
        ASSERT_TRUE (pumpUntil ([] { return findDragImage() != nullptr; })) << "no drag image";
        const auto covered = findDragImage()->getScreenBounds();
        EXPECT_TRUE (pumpUntil ([&] { return staleShare (window, covered) > 0.1f; }, 3000, 50))
            << "the drag image never showed on the screen";

        UserInput::release (root, to);
        ASSERT_TRUE (pumpUntil ([&] { return ! root.isDragAndDropActive(); }));
        EXPECT_TRUE (pumpUntil ([&] { return rig.numBlocks() == before + (c.onCanvas ? 1 : 0); })) << rig.numBlocks();
        // The image fades out or slides back, and goes.
        EXPECT_TRUE (pumpUntil ([] { return findDragImage() == nullptr; }, 5000)) << "the drag image stays";
        EXPECT_TRUE (pumpUntil ([&] { return staleShare (window, covered) < 0.03f; }, 20000, 50))
            << "the drag image is still drawn where it was let go";
        if (! c.onCanvas)
        {
            EXPECT_TRUE (pumpUntil ([&] { return staleShare (window, list.getScreenBounds()) < 0.03f; }, 20000, 50))
                << "the image that slid back is still drawn";
        }
        EXPECT_TRUE (writePng (grabScreen (window.getScreenBounds()),
                               getPictureFolder().getChildFile (juce::String ("mainwindow-after-drag-") + c.name + ".png")));
    }
}

} // namespace deduvave::test::closed_menu_repaint_test
