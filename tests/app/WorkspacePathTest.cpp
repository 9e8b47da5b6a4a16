// The workspace on the real main window, as a user goes: an editor docked in a tab, sent to a
// window and docked back, a custom tab framing two editors in edit and use mode, saved and
// opened again with its tabs.
#include "app/MainHostWindow.h"
#include "ui/windows/PluginWindows.h"
#include "support/UserInput.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/workspace/WorkspaceRig.h"
#include "support/BuildFolders.h"

namespace deduvave::test
{

namespace
{
    // The text character stays 0, which juce::KeyPress takes as matching any character when it
    // compares, so a shortcut is recognised by its key code and modifier alone.
    const juce::KeyPress commandKey (int key)   { return juce::KeyPress (key, juce::ModifierKeys::commandModifier, 0); }

    // One run of the program: construction starts it with a project open, destruction quits it.
    // Two sessions in turn on the same settings and project stand for closing and opening again.
    struct Session
    {
        // The order matters: the plug-in windows are built on the main window's document and
        // command manager, and are joined to it before the project opens. The wait for a native
        // peer is there because the later isShowing() checks can't hold until the window is on the
        // desktop.
        explicit Session (TempSettings& s, const juce::File& project) : settings (s)
        {
            window = std::make_unique<MainHostWindow> (settings.settings);
            windows = std::make_unique<PluginWindows> (*window->getDocument(), settings.settings, &window->getCommandManager());
            window->joinPluginWindows (*windows);
            EXPECT_TRUE (window->openProject (project, false).wasOk());
            window->setBounds (20, 20, 1100, 720);
            window->setVisible (true);
            EXPECT_TRUE (pumpUntil ([this] { return window->isShowing() && window->getPeer() != nullptr; }));
            deliverPendingMessages();
        }

        // The wait lets the plug-in windows close through the message loop. The main window then
        // goes before the PluginWindows object it was joined to; the member order alone would
        // destroy them the other way round.
        ~Session()
        {
            window->tryToQuitApplication (false);
            pumpUntil ([this] { return windows->getNumWindows() == 0; });
            window.reset();
            windows.reset();
            deliverPendingMessages();
        }

        UIRoot& root()                  { return *window->getWorkspace(); }
        StructurePanel& canvas()        { return root().getStructurePanel(); }
        TabsComponent& tabs()           { return root().getTabs(); }
        AudioProcessorGraph& graph()    { return window->getDocument()->getGraph(); }

        // Looks for the processor's own name, which can differ from the label on its tab: "MIDI Ch
        // Filter" is shown as "Channel filter". With no match the failure is recorded, but the
        // test runs on with a default NodeID.
        NodeID nodeNamed (const juce::String& name)
        {
            for (auto* node : graph().getNodes())
                if (node->getProcessor()->getName() == name)
                    return node->nodeID;
            ADD_FAILURE() << "no " << name;
            return {};
        }

        // In the block's own coordinates, halfway across and 7 pixels down: a block 120 wide gives
        // (60, 7).
        juce::Point<int> blockTitle (NodeID id)
        {
            auto* block = canvas().findBlock (id);
            return block != nullptr ? juce::Point<int> (block->getWidth() / 2, 7) : juce::Point<int>();
        }

        // The canvas must be the current tab. The ASSERT leaves this helper alone, not the test
        // that called it, so the steps after the call still run.
        void clickBlock (NodeID id)
        {
            ASSERT_EQ (tabs().getCurrentTabIndex(), 0);
            UserInput::click (*canvas().findBlock (id), blockTitle (id));
        }

        // Messages are delivered after the key, so that work a command posts is done before the
        // next line looks at the result.
        bool key (const juce::KeyPress& k)
        {
            const auto used = UserInput::key (root(), k);
            deliverPendingMessages();
            return used;
        }

        // Paints the component tree into an image instead of reading the screen, so other windows
        // lying on top don't matter.
        void screenshot (const juce::String& name)
        {
            deliverPendingMessages();
            EXPECT_TRUE (writePng (window->createComponentSnapshot (window->getLocalBounds()),
                                   getPictureFolder().getChildFile ("workspace-" + name + ".png")));
        }

        TempSettings& settings;
        std::unique_ptr<MainHostWindow> window;
        std::unique_ptr<PluginWindows> windows;
    };
}

// Tab positions tie the steps together: 0 is the canvas, 1 the filter's editor, 2 the custom tab,
// and ctrl+1 and ctrl+3 go to the first and third. A step that opens or closes a tab shifts the
// later ones.
TEST (DesktopWorkspacePath, DockUndockFrameTwoEditorsSaveAndReopen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TempSettings settings;
    const auto folder = settings.folder.getChildFile ("project");
    folder.createDirectory();
    const auto project = folder.getChildFile ("Welcome.ndg");
    // A copy, because ctrl+S below writes over the project.
    ASSERT_TRUE (test::buildFolder().getChildFile ("Resources/Examples/Welcome.ndg").copyFileTo (project));

    // Plain values kept outside the first session's scope, since its tabs and shells are gone by
    // the time they are compared.
    juce::StringArray namesAtSave;
    juce::Array<juce::Rectangle<int>> framesAtSave;
    {
        Session user (settings, project);
        const auto filter = user.nodeNamed ("MIDI Ch Filter");
        const auto velocity = user.nodeNamed ("MIDI Velocity Amplifier");
        ASSERT_NE (user.window->getContentComponent(), nullptr);
        EXPECT_TRUE (user.window->getContentComponent()->isParentOf (&user.root())) << "the workspace below the menu bar";
        EXPECT_EQ (user.tabs().getTabNames(), juce::StringArray ({ "Structure" }));
        user.screenshot ("1-structure");

        // The channel filter's editor, docked: click the block, ctrl+T.
        user.clickBlock (filter);
        user.key (commandKey ('t'));
        ASSERT_EQ (user.tabs().getNumTabs(), 2);
        EXPECT_EQ (user.tabs().getTabName (1), "Channel filter") << "the block's label";
        EXPECT_EQ (user.tabs().getCurrentTabIndex(), 1);
        auto* editor = user.windows->findDockedEditor (filter);
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (editor->isShowing());
        user.screenshot ("2-editor-tab");

        // Back on the canvas, a double click on the block sends the editor into a window.
        user.key (commandKey ('1'));
        EXPECT_EQ (user.tabs().getCurrentTabIndex(), 0);
        UserInput::doubleClick (*user.canvas().findBlock (filter), user.blockTitle (filter));
        deliverPendingMessages();
        EXPECT_EQ (user.tabs().getNumTabs(), 1);
        auto* window = user.windows->findWindow (filter, PluginGUIType::Normal);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isShowing());

        // Its dock button brings it back into a tab.
        UserInput::click (*window->getAttachButton(), window->getAttachButton()->getLocalBounds().getCentre());
        // The window pointer is not to be used after this wait: docking closes the window, as the
        // lookup below confirms.
        ASSERT_TRUE (pumpUntil ([&] { return user.tabs().getNumTabs() == 2; }));
        EXPECT_EQ (user.windows->findWindow (filter, PluginGUIType::Normal), nullptr);
        EXPECT_EQ (user.tabs().getCurrentTabIndex(), 1);
        EXPECT_TRUE (user.windows->findDockedEditor (filter)->isShowing());

        // A custom tab ("+"), framing a copy of each of two blocks pasted where the user clicked.
        user.key (commandKey ('1'));
        user.key (juce::KeyPress ('+'));
        ASSERT_EQ (user.tabs().getNumTabs(), 3);
        EXPECT_EQ (user.tabs().getTabName (2), "Custom");
        auto* multi = user.tabs().getCurrentMultiEditor();
        ASSERT_NE (multi, nullptr);

        const std::pair<NodeID, juce::Point<int>> copies[] = { { filter, { 200, 160 } }, { velocity, { 620, 200 } } };
        // Ctrl+C takes the block selected on the canvas, so each round goes back to tab 0 first;
        // the click in the custom tab then sets where the paste lands. The nodes are counted just
        // before the paste, so the +1 belongs to it alone.
        for (auto [id, where] : copies)
        {
            user.key (commandKey ('1'));
            user.clickBlock (id);
            user.key (commandKey ('c'));
            user.key (commandKey ('3'));
            // The same object as when the tab was made: leaving the custom tab and returning keeps
            // its MultiEditor and the shells already pasted.
            ASSERT_EQ (user.tabs().getCurrentMultiEditor(), multi);
            UserInput::click (user.tabs(), where);
            const auto before = user.graph().getNumNodes();
            user.key (commandKey ('v'));
            EXPECT_EQ (user.graph().getNumNodes(), before + 1);
        }
        ASSERT_EQ (multi->shells.size(), 2);
        auto& first = *multi->shells[0];
        auto& second = *multi->shells[1];
        // One grid step of 16 is allowed, as a frame on the grid need not be centred exactly on
        // the click. A centre at (208, 168) for the click at (200, 160) is about 11.3 away and
        // passes.
        EXPECT_EQ (first.getBounds().getCentre().getDistanceFrom ({ 200, 160 }) <= 16, true) << first.getBounds().toString();
        EXPECT_EQ (second.getBounds().getCentre().getDistanceFrom ({ 620, 200 }) <= 16, true) << second.getBounds().toString();
        EXPECT_EQ (multi->getMode(), MultiEditor::edit);
        user.screenshot ("3-custom-tab-edit");

        // Edit mode: the second frame is dragged down onto the grid.
        const auto grab = second.getPosition() + juce::Point<int> (8, 8);
        // The offset is no multiple of the grid: from a frame starting on it, a free move of (21,
        // 70) would end 5 and 6 pixels past a multiple of 16, so the two checks below would fail
        // without snapping.
        UserInput::drag (user.tabs(), grab, grab + juce::Point<int> (21, 70));
        EXPECT_EQ (second.getX() % 16, 0);
        EXPECT_EQ (second.getY() % 16, 0);
        EXPECT_EQ (second.getEditor()->getBounds(), second.getBounds());

        // Use mode, by the title bar's lock: the editors are there to be played.
        auto& lock = user.root().getTitleBar().lockButton;
        UserInput::click (lock, lock.getLocalBounds().getCentre());
        deliverPendingMessages();
        EXPECT_EQ (multi->getMode(), MultiEditor::use);
        EXPECT_TRUE (first.getEditor()->isShowing());
        EXPECT_TRUE (second.getEditor()->isShowing());
        // In use mode the frame has to let the mouse through, or it would take the clicks meant
        // for its editor.
        EXPECT_FALSE (takesClicks (second));
        user.screenshot ("4-custom-tab-use");
        UserInput::click (lock, lock.getLocalBounds().getCentre());
        deliverPendingMessages();
        EXPECT_EQ (multi->getMode(), MultiEditor::edit);
        EXPECT_FALSE (second.getEditor()->isVisible());

        // Saved with ctrl+S.
        namesAtSave = user.tabs().getTabNames();
        for (auto* shell : multi->shells)
            framesAtSave.add (shell->getBounds());
        user.key (commandKey ('s'));
        // The session must not end before the save is done, since the second one reads the same
        // file.
        ASSERT_TRUE (pumpUntil ([&] { return ! user.window->getDocument()->hasChangedSinceSaved(); }));
    }

    // Opened again: the same tabs, the custom tab's frames where they were.
    Session again (settings, project);
    EXPECT_EQ (again.tabs().getTabNames(), namesAtSave);
    auto* multi = again.tabs().getMultiEditor (2);
    ASSERT_NE (multi, nullptr);
    ASSERT_EQ (multi->shells.size(), framesAtSave.size());
    for (int i = 0; i < framesAtSave.size(); ++i)
        EXPECT_EQ (multi->shells[i]->getBounds(), framesAtSave[i]);
    EXPECT_EQ (again.tabs().getCurrentTabIndex(), 2) << "the custom tab was current";
    EXPECT_TRUE (multi->shells[0]->getEditor() != nullptr && multi->shells[0]->getEditor()->getParentComponent() == &again.tabs());
    again.screenshot ("5-reopened");

    // The editor tab saved without being shown last comes back and shows its editor.
    again.tabs().setCurrentTabIndex (1);
    EXPECT_NE (again.windows->findDockedEditor (again.nodeNamed ("MIDI Ch Filter")), nullptr);
}

/** The whole workspace in each colour theme, on the example project with an editor tab: a
    theme takes effect when the application starts, so each picture is of a window built after
    the theme was chosen, as the application builds it. The canvas, bars and tabs take the
    theme's colours; for the cyan theme also the example wired horizontally. */
TEST (DesktopWorkspacePath, WorkspaceInEachColourTheme)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TempSettings settings;
    // Has to come before the loop, whose last round picks the custom theme from these settings.
    ColourTheme::writeDefaultCustomThemeIfAbsent (settings.settings);
    const auto project = settings.folder.getChildFile ("Welcome.ndg");
    ASSERT_TRUE (test::buildFolder().getChildFile ("Resources/Examples/Welcome.ndg").copyFileTo (project));

    auto& look = CustomLookAndFeel::getSharedInstance();
    // Both the shared look and the default look and feel belong to the whole process, so the one
    // in force is remembered here and put back at the end.
    auto* previous = &juce::LookAndFeel::getDefaultLookAndFeel();
    std::map<int, juce::Colour> emptyCanvas, commandBar;

    for (int themeId : { (int) cyanTheme, (int) violetTheme, (int) greyTheme, (int) customTheme })
    {
        const auto name = ColourTheme::getShortName (themeId);
        look.setTheme (themeId, settings.settings);
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        {
            Session user (settings, project);
            user.window->setLookAndFeel (&look);
            user.clickBlock (user.nodeNamed ("MIDI Velocity Amplifier"));
            user.key (commandKey ('t'));
            user.key (commandKey ('1'));
            deliverPendingMessages();

            const auto image = user.window->createComponentSnapshot (user.window->getLocalBounds());
            EXPECT_TRUE (writePng (image, getPictureFolder().getChildFile ("workspace-theme-" + name + ".png")));
            // Both points are given in their component's own coordinates and converted to the
            // window's, because the snapshot covers the window. It is taken at scale 1, so a
            // window coordinate is also a pixel coordinate. The canvas point must fall where no
            // block of the example lies.
            const auto canvasPoint = user.window->getLocalPoint (&user.canvas(), juce::Point<int> (950, 300));
            const auto barPoint = user.window->getLocalPoint (&user.root().getCommandBar(), juce::Point<int> (15, user.root().getCommandBar().getHeight() - 10));
            emptyCanvas[themeId] = image.getPixelAt (canvasPoint.x, canvasPoint.y);
            commandBar[themeId] = image.getPixelAt (barPoint.x, barPoint.y);

            if (themeId == cyanTheme)
            {
                user.window->getCommandManager().invokeDirectly (StructurePanel::horizontalCommand, false);
                deliverPendingMessages();
                EXPECT_EQ (user.canvas().getOrientation(), 1);
                user.screenshot ("example-horizontal");
                user.window->getCommandManager().invokeDirectly (StructurePanel::verticalCommand, false);   // the setting stays
            }
            user.window->setLookAndFeel (nullptr);
        }
    }

    // Each built-in theme paints the canvas and the command bar in colours of its own.
    for (auto [a, b] : { std::pair ((int) cyanTheme, (int) violetTheme), std::pair ((int) cyanTheme, (int) greyTheme),
                         std::pair ((int) violetTheme, (int) greyTheme) })
    {
        EXPECT_NE (emptyCanvas[a], emptyCanvas[b]) << ColourTheme::getShortName (a) << " and " << ColourTheme::getShortName (b);
        EXPECT_NE (commandBar[a], commandBar[b]) << ColourTheme::getShortName (a) << " and " << ColourTheme::getShortName (b);
    }

    // Tests that run later in this process share the look, so it is left on the cyan theme and the
    // earlier default is restored.
    look.setTheme (cyanTheme, settings.settings);
    juce::LookAndFeel::setDefaultLookAndFeel (previous);
}

} // namespace deduvave::test
