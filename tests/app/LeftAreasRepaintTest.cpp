// What the program's own windows leave on the screen is drawn again without the mouse moving:
// a closed editor window over the canvas, a devices dialog that shrinks or grows; with and
// without a window manager, which carries out such changes only a moment later.
#include "MainWindowRig.h"
#include "devices/DeviceSelectorComponent.h"
#include "devices/VirtualMidiBackend.h"
#include "document/DocumentFixture.h"
#include "support/ScreenPixels.h"
#include "support/TinyWindowManager.h"
#include "ui/structure/FilterButton.h"
#include "ui/windows/PluginWindow.h"

namespace deduvave::test::left_areas_repaint_test
{

namespace
{
    /** The share of that screen area where the screen differs from what the window paints. */
    float staleShare (juce::Component& window, juce::Rectangle<int> screenArea)
    {
        const auto area = screenArea.getIntersection (window.getScreenBounds());
        if (area.isEmpty())
            return 1.0f;
        return differingShare (grabScreen (area), window.createComponentSnapshot (window.getLocalArea (nullptr, area)));
    }

    /** The screen shows what the window paints there, within a bound on the time it takes. */
    bool screenShows (juce::Component& window, juce::Rectangle<int> screenArea)
    {
        return pumpUntil ([&] { return staleShare (window, screenArea) < 0.03f; }, 3000, 50);
    }

    struct Case { const char* what; bool withManager; };
    const Case cases[] = { { "bare server", false }, { "window manager", true } };

    /** Starts the case's window manager, if it has one; false when another one runs already. */
    bool startManager (const Case& c, std::unique_ptr<TinyWindowManager>& manager)
    {
        if (c.withManager)
            manager = std::make_unique<TinyWindowManager>();
        return manager == nullptr || manager->isActive();
    }

    /** The editor window of the node, of whichever kind is open. */
    PluginWindow* windowOf (PluginWindows& windows, NodeID id)
    {
        for (int i = 0; i < windows.getNumWindows(); ++i)
            if (auto* w = windows.getWindow (i); w != nullptr && w->getNode().nodeID == id)
                return w;
        return nullptr;
    }

    void picture (juce::Component& window, const juce::String& name)
    {
        EXPECT_TRUE (writePng (grabScreen (window.getScreenBounds()), getPictureFolder().getChildFile (name + ".png")));
    }
}

TEST (DesktopLeftAreas, AClosedEditorWindowLeavesNothingOnTheCanvas)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<TinyWindowManager> manager;
        if (! startManager (c, manager))
            GTEST_SKIP() << "another window manager runs";

        MainWindowRig rig;
        rig.joinPluginWindows();
        const auto file = rig.folder.getChildFile ("Grid.ndg");
        ASSERT_TRUE (file.replaceWithText ("<FILTERGRAPH>"
                                           + DocumentFixture::blockFilter (1, "g1", "Grid", "Panel").replace ("<FILTER ", "<FILTER xAsInt=\"96\" yAsInt=\"96\" ")
                                           + "</FILTERGRAPH>"));
        ASSERT_TRUE (rig.window->openProject (file, false).wasOk());
        rig.canvas().updateComponents (-1);
        auto& main = *rig.window;
        ASSERT_TRUE (screenShows (main, main.getScreenBounds())) << "the main window never showed";

        // The block's edit button opens its editor in a window, here over the canvas.
        auto* block = rig.canvas().findBlock (NodeID (1));
        ASSERT_NE (block, nullptr);
        ASSERT_NE (block->getEditButton(), nullptr);
        UserInput::clickCentre (*block->getEditButton());
        PluginWindow* editor = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { editor = windowOf (*rig.pluginWindows, NodeID (1)); return editor != nullptr && editor->isShowing(); }))
            << "no editor window";
        const auto canvasArea = rig.canvas().getViewport().getScreenBounds();
        editor->setTopLeftPosition (canvasArea.getCentre() - juce::Point<int> (editor->getWidth() / 2, editor->getHeight() / 2));
        ASSERT_TRUE (pumpUntil ([&] { return canvasArea.contains (editor->getScreenBounds().getCentre()); }));
        const auto covered = editor->getScreenBounds().getIntersection (main.getScreenBounds());
        ASSERT_TRUE (pumpUntil ([&] { return staleShare (main, covered) > 0.2f; }, 3000, 50)) << "the editor never showed on the screen";

        // Closed by its close button: the canvas beneath shows again, the mouse left still.
        ASSERT_NE (editor->getCloseButton(), nullptr);
        UserInput::clickCentre (*editor->getCloseButton());
        ASSERT_TRUE (pumpUntil ([&] { return windowOf (*rig.pluginWindows, NodeID (1)) == nullptr; }));
        EXPECT_TRUE (screenShows (main, covered)) << "the closed editor is still drawn: " << staleShare (main, covered);
        picture (main, juce::String ("left-areas-closed-editor-") + (c.withManager ? "manager" : "bare"));
    }
}

TEST (DesktopLeftAreas, ADevicesDialogThatGrowsOrShrinksIsDrawnAsItIsNow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    auto backend = VirtualMidiBackend::getShared();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<TinyWindowManager> manager;
        if (! startManager (c, manager))
            GTEST_SKIP() << "another window manager runs";

        MainWindowRig rig;
        ASSERT_TRUE (rig.openProject());
        auto& main = *rig.window;
        main.showAudioSettings();
        ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::DialogWindow>() != nullptr; }));
        auto* dialog = rig.modalOfType<juce::DialogWindow>();
        auto* panel = allOf<DeviceSelectorComponent> (*dialog).front();
        ASSERT_TRUE (screenShows (*dialog, dialog->getScreenBounds())) << "the dialog never showed";

        // Ports come and go while it is open; each time the user presses "Rescan devices".
        const auto stem = "Left Area " + juce::Uuid().toString().substring (0, 6) + " ";
        const auto rescan = [&]
        {
            for (auto* b : allOf<juce::TextButton> (*panel))
                if (b->getButtonText() == "Rescan devices")
                    return UserInput::clickCentre (*b);
            ADD_FAILURE() << "no rescan button";
        };

        const auto before = dialog->getScreenBounds();
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE (backend->createInput (stem + juce::String (i)));
        rescan();
        ASSERT_TRUE (pumpUntil ([&] { return dialog->getScreenBounds().getHeight() > before.getHeight(); })) << "the dialog did not grow";
        EXPECT_TRUE (screenShows (*dialog, dialog->getScreenBounds())) << "the grown dialog is not drawn whole: "
                                                                       << staleShare (*dialog, dialog->getScreenBounds());
        picture (main, juce::String ("left-areas-grown-dialog-") + (c.withManager ? "manager" : "bare"));

        const auto grown = dialog->getScreenBounds();
        for (int i = 0; i < 12; ++i)
            backend->removeInput (stem + juce::String (i));
        rescan();
        ASSERT_TRUE (pumpUntil ([&] { return dialog->getScreenBounds().getHeight() < grown.getHeight(); })) << "the dialog did not shrink";
        const auto now = dialog->getScreenBounds();
        const auto left = grown.withTop (now.getBottom() + 1);   // what it no longer covers below itself
        EXPECT_TRUE (screenShows (main, left)) << "the shrunk dialog's old part is still drawn: " << staleShare (main, left);
        EXPECT_TRUE (screenShows (*dialog, now));
        picture (main, juce::String ("left-areas-shrunk-dialog-") + (c.withManager ? "manager" : "bare"));

        dialog->exitModalState (0);
        deliverPendingMessages();
    }
}

} // namespace deduvave::test::left_areas_repaint_test
