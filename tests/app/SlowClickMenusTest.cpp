// A musician who clicks slowly (the button held past the library's quarter second after which a
// release over a menu chooses what it is on) opens a menu that opens on a plain click and finds
// it open, nothing chosen; the next click chooses. Given through the X server, as a hand gives it.
#include "MainWindowRig.h"
#include "ui/workspace/TitleBarComponent.h"
#include "ui/workspace/UIRoot.h"
#include "support/ScreenPixels.h"
#include "support/ServerInput.h"
#include "support/ServerMenuItems.h"

namespace deduvave::test
{

TEST (DesktopSlowClickMenus, ASlowClickOnTheTimeSignatureOpensItsMenuAndChoosesNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (ServerInput::isAvailable()) << "the X server takes no synthesised input";

    using Transport = TitleBarComponent::TransportBar;
    struct Case
    {
        const char* name;
        juce::Label Transport::* label;
        const char* property;
        const char* item;      // chosen by the second click
        juce::var stored;      // what that stores
    };
    const Case cases[] {
        { "beats per bar", &Transport::numeratorLabel,   "timeSigN", "3", 3 },
        { "beat length",   &Transport::denominatorLabel, "timeSigD", "8", 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MainWindowRig rig;
        ASSERT_TRUE (rig.openProject());
        auto& transport = rig.window->getWorkspace()->getTitleBar().transportBar;
        auto& label = transport.*(c.label);
        const auto before = label.getText();
        const auto storedBefore = rig.document().properties.getWithDefault (c.property, 4);
        ASSERT_FALSE (rig.document().hasChangedSinceSaved());

        // Pressed, held 600 ms, released where it was pressed.
        ServerInput::click (label.getScreenBounds().getCentre(), 1, 600);
        ASSERT_TRUE (pumpUntil ([&] { return findShowingPopupMenuItem (c.item) != nullptr; }, 5000)) << "no menu opened";
        pumpMessages (500);   // time for a release read late to choose, or for the menu to close
        EXPECT_NE (findShowingPopupMenuItem (c.item), nullptr) << "the menu closed on the release";
        EXPECT_EQ (label.getText(), before);
        EXPECT_EQ (rig.document().properties.getWithDefault (c.property, 4), storedBefore);
        EXPECT_FALSE (rig.document().hasChangedSinceSaved()) << "the release chose an item";
        EXPECT_TRUE (writePng (grabScreen (rig.window->getScreenBounds()),
                               getPictureFolder().getChildFile (juce::String ("slow-click-") + c.property + ".png")));

        // The second click chooses.
        ASSERT_TRUE (clickPopupMenuItemThroughServer (c.item));
        EXPECT_TRUE (pumpUntil ([&] { return label.getText() == c.item; }, 5000)) << "the second click chose nothing";
        EXPECT_EQ (rig.document().properties.getWithDefault (c.property, 4), c.stored);
        EXPECT_TRUE (rig.document().hasChangedSinceSaved());
        EXPECT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000))
            << "the menu stayed open after choosing";
    }
}

} // namespace deduvave::test
