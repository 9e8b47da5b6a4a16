// The tab area: the structure tab, editor tabs that keep their editors while other tabs show,
// docking and undocking, closing, and the command bar that follows the current tab.
#include "ui/workspace/WorkspaceRig.h"

namespace deduvave::test
{

namespace
{
    using Items = juce::Array<int>;
    constexpr int spacer = -2;

    const Items structureItems { 0x31200, spacer, 0x31300, 0x31400, 0x34050, 0x34000, spacer, 0x30800, 0x30900, spacer,
                                 0x30710, 0x30720, 0x30730, spacer, 0x30740, 0x30700, spacer, 0x31600, 0x31500, 0x31800,
                                 0x30400, spacer, 0x31000, 0x31100 };
    const Items multiEditorItems { 0x31200, spacer, 0x30710, 0x30730, 0x30740, 0x30700, spacer, 0x31500, 0x31800, 0x30400 };
    const Items editorItems { 0x31200, spacer, 0x31600, 0x31800, 0x30400 };
}

TEST (Workspace, LaysOutCommandBarTitleBarAndTabs)
{
    WorkspaceRig rig (1000, 700);
    auto& root = *rig.root;

    EXPECT_EQ (root.getCommandBar().getBounds(), juce::Rectangle<int> (0, 0, 30, 700));
    EXPECT_EQ (root.getTitleBar().getBounds(), juce::Rectangle<int> (30, 0, 970, 30));
    EXPECT_EQ (rig.tabs().getBounds(), juce::Rectangle<int> (30, 30, 970, 670));
    EXPECT_TRUE (root.getCommandBar().isVertical());

    ASSERT_EQ (rig.tabs().getNumTabs(), 1);
    EXPECT_EQ (rig.tabs().getTabName (0), "Structure");
    EXPECT_EQ (rig.tabs().getCurrentContentComponent(), &rig.canvas().getViewport());
    EXPECT_EQ (rig.canvas().getViewport().getBounds(), juce::Rectangle<int> (0, 0, 970, 640)) << "above the tab bar";
    EXPECT_EQ (rig.commandBarItems(), structureItems);
    EXPECT_EQ (rig.commands.getFirstCommandTarget (0), &rig.canvas());

    // The command bar can go ("Show left command bar"): the rest moves left, and it comes back
    // with the same buttons.
    EXPECT_TRUE (rig.invoke (UIRoot::showCommandBarCommand));
    EXPECT_FALSE (root.getCommandBar().isVisible());
    EXPECT_FALSE (rig.f.settings.getUserSettings()->getBoolValue ("isLeftCommandBarVisible", true));
    EXPECT_EQ (root.getTitleBar().getBounds(), juce::Rectangle<int> (0, 0, 1000, 30));
    EXPECT_EQ (rig.tabs().getBounds(), juce::Rectangle<int> (0, 30, 1000, 670));
    EXPECT_TRUE (rig.invoke (UIRoot::showCommandBarCommand));
    EXPECT_TRUE (root.getCommandBar().isVisible());
    EXPECT_EQ (rig.commandBarItems(), structureItems);
}

TEST (DesktopWorkspaceTabs, AnEditorTabKeepsItsEditorWhileOtherTabsShowAndTheCommandBarFollows)
{
    WorkspaceRig rig;
    if (! rig.show())
        GTEST_SKIP() << "no display";

    const auto filter = rig.add ("MIDI Ch Filter");
    const auto hosted = [&]
    {
        juce::String error;
        auto instance = rig.f.formats.createPluginInstance (rig.f.fake->describe ("Hosted"), 44100.0, 256, error);
        NodeID id;
        EXPECT_TRUE (rig.f.doc->addFilterCallback (std::move (instance), error, { 300, 100 }, id));
        rig.canvas().updateComponents (-1);
        return id;
    }();

    rig.showAsTab (filter);
    ASSERT_EQ (rig.tabs().getNumTabs(), 2);
    EXPECT_EQ (rig.tabs().getCurrentTabIndex(), 1);
    EXPECT_EQ (rig.tabs().getTabName (1), "MIDI Ch Filter");
    auto* editor = rig.docked (filter);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getParentComponent(), &rig.tabs());
    EXPECT_TRUE (editor->isVisible());
    EXPECT_FALSE (rig.canvas().getViewport().isVisible());
    EXPECT_EQ (rig.commandBarItems(), editorItems);
    EXPECT_EQ (rig.root->getCommandBarFactory().barMode, CommandBarItemFactory::internalEditorTab);
    EXPECT_EQ (rig.commands.getFirstCommandTarget (0), rig.root.get());
    // The editor sits in the middle of the area above the tab bar.
    const auto area = rig.tabs().getContentArea();
    EXPECT_NEAR (editor->getBounds().getCentreX(), area.getCentreX(), 1);
    EXPECT_NEAR (editor->getBounds().getCentreY(), area.getCentreY(), 1);

    // Asking again shows the same tab; a second block gets a tab of its own, named by its label.
    rig.tabs().setCurrentTabIndex (0);
    rig.showAsTab (filter);
    EXPECT_EQ (rig.tabs().getNumTabs(), 2);
    EXPECT_EQ (rig.tabs().getCurrentTabIndex(), 1);
    rig.f.doc->getGraph().getNodeForId (hosted)->setProperty ("displayName", "Synth", false);
    rig.showAsTab (hosted);
    ASSERT_EQ (rig.tabs().getNumTabs(), 3);
    EXPECT_EQ (rig.tabs().getTabName (2), "Synth");
    EXPECT_EQ (rig.commandBarItems(), editorItems);
    EXPECT_EQ (rig.root->getCommandBarFactory().barMode, CommandBarItemFactory::pluginEditorTab);

    // The first editor stayed a hidden child of the tab area (a stock tab component would
    // have taken it out); showing its tab again brings the same component back.
    EXPECT_EQ (editor->getParentComponent(), &rig.tabs());
    EXPECT_FALSE (editor->isVisible());
    auto* tabButton = rig.tabs().getTabbedButtonBar().getTabButton (1);
    UserInput::click (*tabButton, tabButton->getLocalBounds().getCentre());
    EXPECT_EQ (rig.tabs().getCurrentTabIndex(), 1);
    EXPECT_EQ (rig.docked (filter), editor);
    EXPECT_TRUE (editor->isVisible());
    EXPECT_EQ (rig.commandBarItems(), editorItems);

    // A custom tab, then back to the structure: each tab puts its own buttons on the bar.
    rig.invoke (UIRoot::addCustomTabCommand);
    ASSERT_EQ (rig.tabs().getNumTabs(), 4);
    EXPECT_EQ (rig.tabs().getTabName (3), "Custom");
    EXPECT_EQ (rig.commandBarItems(), multiEditorItems);
    EXPECT_EQ (rig.commands.getFirstCommandTarget (0), rig.tabs().getCurrentMultiEditor());
    rig.invoke (UIRoot::showStructureCommand);
    EXPECT_EQ (rig.commandBarItems(), structureItems);
    EXPECT_TRUE (rig.canvas().getViewport().isVisible());
    EXPECT_FALSE (editor->isVisible());

    // Closing with the minus key: the tab goes, the editor goes back to the document.
    rig.tabs().setCurrentTabIndex (1);
    UserInput::key (rig.tabs(), juce::KeyPress ('-'));
    EXPECT_EQ (rig.tabs().getNumTabs(), 3);
    EXPECT_EQ (rig.tabs().getCurrentTabIndex(), 0) << "the tab to its left";
    EXPECT_EQ (rig.docked (filter), nullptr);
    EXPECT_EQ (rig.tabs().findEditorTab (filter), -1);
    EXPECT_EQ (rig.tabs().findEditorTab (hosted), 1);

    // The structure tab cannot close: the command is disabled there, and does nothing when
    // run anyway.
    juce::ApplicationCommandInfo close (UIRoot::closeTabCommand);
    rig.root->getCommandInfo (UIRoot::closeTabCommand, close);
    EXPECT_NE (close.flags & juce::ApplicationCommandInfo::isDisabled, 0);
    EXPECT_TRUE (rig.root->perform (juce::ApplicationCommandTarget::InvocationInfo (UIRoot::closeTabCommand)));
    EXPECT_EQ (rig.tabs().getNumTabs(), 3);

    // Deleting a block closes its tab.
    rig.canvas().getSelection().selectOnly (rig.block (hosted));
    rig.canvas().reportSelection();
    rig.canvas().deletePluginsAction();
    deliverPendingMessages();
    EXPECT_EQ (rig.tabs().getNumTabs(), 2);
    EXPECT_EQ (rig.tabs().findEditorTab (hosted), -1);
}

TEST (DesktopWorkspaceTabs, AnEditorMovesFromItsTabIntoAWindowAndDocksBack)
{
    WorkspaceRig rig;
    if (! rig.show())
        GTEST_SKIP() << "no display";

    const auto filter = rig.add ("MIDI Ch Filter");
    rig.showAsTab (filter);
    ASSERT_EQ (rig.tabs().findEditorTab (filter), 1);

    // A double click on the block sends its docked editor to a window.
    rig.tabs().setCurrentTabIndex (0);
    auto* block = rig.block (filter);
    UserInput::doubleClick (*block, { block->getWidth() / 2, 7 });
    deliverPendingMessages();
    EXPECT_EQ (rig.tabs().getNumTabs(), 1);
    EXPECT_EQ (rig.docked (filter), nullptr);
    auto* window = rig.windows->findWindow (filter, PluginGUIType::Normal);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());

    // The window's dock button brings it back into a tab.
    auto* dock = window->getAttachButton();
    ASSERT_NE (dock, nullptr);
    UserInput::click (*dock, dock->getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return rig.tabs().getNumTabs() == 2; }));
    EXPECT_EQ (rig.windows->findWindow (filter, PluginGUIType::Normal), nullptr);
    EXPECT_EQ (rig.tabs().findEditorTab (filter), 1);
    EXPECT_EQ (rig.tabs().getCurrentTabIndex(), 1);
    EXPECT_TRUE (rig.docked (filter)->isShowing());

    // While a custom tab frames the editor, it cannot leave for a window.
    rig.invoke (UIRoot::addCustomTabCommand);
    rig.root->addEditor (filter, { 200, 150 });
    EXPECT_TRUE (rig.root->containsMultiEditorTabFor (filter));
    rig.tabs().setCurrentTabIndex (0);
    rig.block (filter)->detachEditorToWindow();
    deliverPendingMessages();
    EXPECT_EQ (rig.windows->findWindow (filter, PluginGUIType::Normal), nullptr);
    EXPECT_EQ (rig.tabs().findEditorTab (filter), 1);
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Cannot detach GUI to window");
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    deliverPendingMessages();
}

TEST (Workspace, DropsNameOnlyKnownTypes)
{
    struct Case { juce::var description; int numTypes; int expected; };
    const Case cases[] = {
        { "PLUGIN: 0", 3, 0 }, { "PLUGIN: 2", 3, 2 },
        { "PLUGIN: 3", 3, -1 },          // beyond the list (a type was removed since the drag began)
        { "PLUGIN: -1", 3, -1 }, { "PLUGIN: ", 3, -1 }, { "PLUGIN: 1x", 3, -1 }, { "PLUGIN:1", 3, -1 },
        { "PLUGIN: 99999999999", 3, -1 }, { "PLUGIN: 0", 0, -1 }, { juce::var(), 3, -1 }, { "FILE: 1", 3, -1 },
    };

    for (auto& c : cases)
        EXPECT_EQ (TabsComponent::droppedTypeIndex (c.description, c.numTypes), c.expected) << c.description.toString();
}

} // namespace deduvave::test
