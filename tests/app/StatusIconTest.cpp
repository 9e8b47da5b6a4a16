// The status icon as an XEmbed status area receives it: a window of icon size that shows the
// picture, carries its embedding info, and answers a click (the main window comes back) and a
// right click (its menu). No status area runs here: the icon's window is driven directly.
#include "app/MainHostWindowTaskbar.h"
#include "MainWindowRig.h"

namespace deduvave::test::status_icon_test
{

namespace
{
    /** The window's "_XEMBED_INFO" as xprop prints it, empty when it has none. */
    juce::String embedInfoOf (juce::Component& c)
    {
        juce::ChildProcess xprop;
        const auto id = juce::String ((juce::pointer_sized_uint) c.getWindowHandle());
        if (! xprop.start (juce::StringArray { "xprop", "-id", id, "_XEMBED_INFO" }))
            return {};
        const auto out = xprop.readAllProcessOutput();
        return out.contains ("not found") || out.contains ("no such atom") ? juce::String() : out.fromFirstOccurrenceOf ("=", false, false).trim();
    }
}

TEST (DesktopStatusIcon, TheIconHasItsSizePictureAndEmbeddingInfoAndAnswersClicks)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    MainHostWindow::TaskbarComponent icon (*rig.window);
    ASSERT_TRUE (pumpUntil ([&] { return icon.isShowing() && icon.getPeer() != nullptr; })) << "the icon's window is not shown";
    EXPECT_GE (icon.getWidth(), 22);
    EXPECT_GE (icon.getHeight(), 22);
    EXPECT_EQ (embedInfoOf (icon), "0x0, 0x1") << "XEmbed version 0, mapped";

    // The picture: the patch's cyan blocks and white wire.
    const auto picture = icon.createComponentSnapshot (icon.getLocalBounds());
    int cyan = 0, white = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            cyan += c.getAlpha() > 200 && c.getBlue() > 150 && c.getRed() < 100 ? 1 : 0;
            white += c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200 ? 1 : 0;
        }
    EXPECT_GT (cyan, icon.getWidth());
    EXPECT_GT (white, 4);
    writePng (picture.rescaled (picture.getWidth() * 4, picture.getHeight() * 4), getPictureFolder().getChildFile ("status-icon.png"));

    // A right click opens the menu; "Hide" hides the main window, a click on the icon brings it back.
    UserInput::rightClick (icon, icon.getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([] { return findShowingMenuItem ("Show") != nullptr && findShowingMenuItem ("Quit") != nullptr; }, 3000)) << "no menu";
    EXPECT_NE (findShowingMenuItem ("Hide"), nullptr);
    EXPECT_NE (findShowingMenuItem ("Minimize"), nullptr);
    juce::Component::getCurrentlyModalComponent()->exitModalState (MainHostWindow::TaskbarComponent::hideItem);
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.window->isVisible(); }));
    EXPECT_TRUE (icon.isShowing()) << "the icon stays";

    UserInput::clickCentre (icon);
    EXPECT_TRUE (pumpUntil ([&] { return rig.window->isShowing() && ! rig.window->isMinimised(); }));
}

} // namespace deduvave::test::status_icon_test
