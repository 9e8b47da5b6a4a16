/*
 * Joins the title bar, tabs, side panels, command bar and structure canvas into one workspace and
 * carries requests between them and the document. The document queues node ids, and its change
 * messages make changeListenerCallback dock or undock the matching editors. Tab 0 is the structure
 * canvas; the tabs after it show one editor or a multi-editor, and tabs.tabNodes runs in step with
 * them, one place behind. Tabs only borrow plugin editors, so an editor is given up through the
 * document once no tab shows it. The constructor fills the hooks and listeners, and the destructor
 * withdraws those that would outlive this object.
 */
#include "ui/workspace/UIRoot.h"
#include "look/CoveredAreaRepaint.h"
#include "ui/workspace/WindowPlacement.h"

#include "engine/block/InternalPlugin.h"
#include "engine/properties/NodeProperties.h"
#include "inspector/InternalPluginEditor.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/RenameDialog.h"
#include "ui/workspace/MultiEditor.h"

#include <unordered_set>

namespace deduvave
{

UIRoot::UIRoot (GraphHolderDocument& doc, DeviceManager& devices, juce::AudioPluginFormatManager& formats,
                juce::KnownPluginList& known, juce::ApplicationCommandManager& commands, juce::ApplicationProperties& appSettings)
    : document (doc), deviceManager (devices), formatManager (formats), knownPlugins (known),
      commandManager (commands), settings (appSettings),
      structurePanel (doc, known, appSettings.getUserSettings())
{
    titleBar = std::make_unique<TitleBarComponent> (document);
    // Thumbnails live in the data folder: the one named after the application beside the settings.
    auto* user = settings.getUserSettings();
    // Without user settings there is no place to derive the folder from, and the picker gets an
    // empty File.
    const auto dataFolder = user != nullptr ? user->getFile().getParentDirectory().getChildFile ("Deduvave Veduroz") : juce::File();
    blocksPicker = std::make_unique<BlocksPickerPanel> (knownPlugins, formatManager, dataFolder, presetRecall, commandManager);

    addAndMakeVisible (*titleBar);
    connectTitleBar();
    connectPresets();

    structurePanel.getViewport().setName ("Structure");
    structurePanel.setEditorTabs (this);
    tabs.setName ("Tabs");
    tabs.setTabBarDepth (barSize);
    // This first tab takes index 0, which is why loops over editor tabs start at 1 and a search
    // result counts only when above 0. The false keeps the tabs from deleting a viewport that
    // belongs to the structure panel.
    tabs.addTab ("Structure", getTabColour(), &structurePanel.getViewport(), false);
    tabs.addComponentListener (this);
    tabs.setInterceptsMouseClicks (true, true);
    addAndMakeVisible (tabs);

    commandBar.setVertical (true);
    addAndMakeVisible (commandBar);
    commandBar.addDefaultItems (commandBarFactory);

    // The false leaves ownership with the unique_ptr; the destructor takes the content out again.
    sidePanel.setContent (blocksPicker.get(), false);
    sidePanelArea.setName ("Side panels");
    // This area lies over the tabs, so it lets clicks through itself and only the panels inside it
    // receive them.
    sidePanelArea.setInterceptsMouseClicks (false, true);
    sidePanelArea.setAlwaysOnTop (true);
    addAndMakeVisible (sidePanelArea);
    sidePanelArea.addChildComponent (sidePanel);
    sidePanelArea.addChildComponent (settingsPanel);

    // Also runs when the panel closes by another way than showSidePanel, for example when
    // applySidePanelRoom hides it, so the stored setting follows.
    sidePanel.onPanelShowHide = [this] (bool showing)
    {
        tellCanvasWhatIsCovered();
        tellMenusChanged();
        if (auto* user = settings.getUserSettings())
            user->setValue ("isRightPanelVisible", showing);
    };

    deviceManager.addChangeListener (&structurePanel);
    document.addChangeListener (this);
    structurePanel.addChangeListener (this);
    document.addChangeListener (titleBar.get());
    structurePanel.addChangeListener (blocksPicker.get());
    structurePanel.setPropertiesPanel (blocksPicker.get());

    // The layout of the tabs travels with every save, preset and snapshot of the project.
    document.onWritingProject = [this] { storeTabsInDocument(); };

    commandManager.registerAllCommandsForTarget (&structurePanel);
    commandManager.registerAllCommandsForTarget (this);
    setWantsKeyboardFocus (true);
    refreshEngineButton();
}

UIRoot::~UIRoot()
{
    // The document is held by reference and this callback captures the workspace, so it has to be
    // gone before the tabs are.
    document.onWritingProject = nullptr;
    deviceManager.removeChangeListener (&structurePanel);
    structurePanel.removeChangeListener (blocksPicker.get());
    structurePanel.setPropertiesPanel (nullptr);
    structurePanel.removeChangeListener (this);
    document.removeChangeListener (titleBar.get());
    structurePanel.setEditorTabs (nullptr);
    document.removeChangeListener (this);

    // Multi-editor tabs let their editors go first; the editors stay with the document.
    clearTabs();
    tabs.removeComponentListener (this);

    // Selecting the structure tab made the canvas the first target: nothing here may stay one.
    commandManager.setFirstCommandTarget (nullptr);
    sidePanel.setContent (nullptr, false);
}

//==============================================================================
juce::Colour UIRoot::getTabColour() const
{
    // A channel of 100 becomes 62, and the alpha stays as it is.
    const auto c = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    // Darker by 0.6: each channel times 0.625, truncated.
    return juce::Colour ((juce::uint8) (c.getRed() * 0.625), (juce::uint8) (c.getGreen() * 0.625),
                         (juce::uint8) (c.getBlue() * 0.625), c.getAlpha());
}

void UIRoot::resized()
{
    auto w = getWidth();
    const auto h = getHeight();
    int c = 0;

    if (commandBar.isVisible())
    {
        // The command bar takes the full height on the left first; the title bar and the tabs
        // share the width that remains.
        c = juce::jmin (w, barSize);
        commandBar.setBounds (0, 0, c, h);
        w -= c;
    }

    // Limited to the height, so that the tabs never get a negative one.
    const auto t = juce::jmin (h, barSize);
    titleBar->setBounds (c, 0, w, t);
    tabs.setBounds (c, t, w, h - t);
    // The panels slide in beside the tab bar, not over it: its buttons stay in reach.
    auto panelsArea = tabs.getBounds();
    const auto barDepth = juce::jmin (tabs.getTabBarDepth(), panelsArea.getHeight());
    if (tabs.getTabbedButtonBar().getOrientation() == juce::TabbedButtonBar::TabsAtTop)
        panelsArea.removeFromTop (barDepth);
    else if (tabs.getTabbedButtonBar().getOrientation() == juce::TabbedButtonBar::TabsAtBottom)
        panelsArea.removeFromBottom (barDepth);
    sidePanelArea.setBounds (panelsArea);
    // Null says that no panel was toggled: a narrower window may just have lost the room for two
    // open panels.
    applySidePanelRoom (nullptr);
    tellCanvasWhatIsCovered();
}

void UIRoot::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&)
{
    CoveredAreaRepaint::watchDragImage();
}

void UIRoot::setCommandBarVisible (bool visible)
{
    commandBar.setVisible (visible);
    // Hiding a child does not lay out its parent again, so the freed or needed width is dealt with
    // here.
    resized();
}

//==============================================================================
void UIRoot::showSidePanel (bool leftPanel, bool toggle)
{
    auto& panel = leftPanel ? static_cast<juce::SidePanel&> (settingsPanel) : static_cast<juce::SidePanel&> (sidePanel);
    // Without toggle the panel is shown even if it is already open; with it the present state is
    // reversed.
    const bool show = ! toggle || ! panel.isPanelShowing();

    if (leftPanel)
    {
        panel.showOrHide (show);
    }
    else
    {
        if (show)
        {
            panel.showOrHide (true);
            panel.toFront (true);
        }
        else
        {
            // Open menus and other modal components are told to end before the panel they may
            // belong to slides away.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            panel.showOrHide (false);
        }

        if (auto* user = settings.getUserSettings())
            user->setValue ("isRightPanelVisible", show);
    }

    // Runs after the panel has changed, since it looks at which panels show now and may close the
    // other one.
    applySidePanelRoom (&panel);
    tellCanvasWhatIsCovered();   // at once, not at the end of the slide
    tellMenusChanged();
}

void UIRoot::restoreSidePanel()
{
    auto* user = settings.getUserSettings();
    // The panel opens when there are no settings or none has been stored yet; only a stored false
    // keeps it closed.
    if (user == nullptr || user->getBoolValue ("isRightPanelVisible", true))
        showSidePanel (false, false);
}

void UIRoot::applySidePanelRoom (juce::SidePanel* handled)
{
    const auto w = getWidth();
    // The width left between two open panels. If the panels were 200 wide, a workspace of 500
    // would leave 100, which is below the limit of 150. In a workspace narrower than one panel the
    // result is negative, and so is also too little.
    const auto room = w - 2 * juce::jmin (sidePanelWidth, w);

    // lastToggledPanel still names the panel handled before this call, so opening the second one
    // closes the first. Were it updated earlier, the panel just opened would close itself.
    if (settingsPanel.isPanelShowing() && sidePanel.isPanelShowing() && room < 150 && lastToggledPanel != nullptr)
        lastToggledPanel->showOrHide (false);

    // Without a handled panel the settings panel is taken first when both are open, and null means
    // that neither is.
    if (handled != nullptr)
        lastToggledPanel = handled;
    else if (settingsPanel.isPanelShowing())
        lastToggledPanel = &settingsPanel;
    else if (sidePanel.isPanelShowing())
        lastToggledPanel = &sidePanel;
    else
        lastToggledPanel = nullptr;
}

void UIRoot::tellCanvasWhatIsCovered()
{
    const auto covered = [this] (const juce::SidePanel& panel) { return panel.isPanelShowing() ? juce::jmin (sidePanelWidth, tabs.getWidth()) : 0; };
    structurePanel.setCoveredOnRight (covered (sidePanel));
    structurePanel.setCoveredOnLeft (covered (settingsPanel));

    auto& view = structurePanel.getViewport();
    // The viewport is resized only while it is the current tab's content; otherwise another
    // component fills the area.
    if (tabs.getCurrentContentComponent() == &view)
        view.setBounds (structurePanel.getViewArea (tabs.getContentArea()));
}

//==============================================================================
bool UIRoot::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Only the bare space key counts, so combinations with modifiers stay free for other handlers.
    if (key.getKeyCode() == juce::KeyPress::spaceKey
        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
    {
        auto& player = document.getPlayer();
        player.transportPlay (! player.isPlaying());
        // The play and stop buttons read the player's state only when refreshed, and the null
        // source is allowed there.
        titleBar->changeListenerCallback (nullptr);
        return true;
    }

    return false;
}

//==============================================================================
juce::ResizableWindow* UIRoot::getMainWindow() const
{
    return findParentComponentOfClass<juce::ResizableWindow>();
}

void UIRoot::tellMenusChanged()
{
    // Walks up the parents and tells the first one that is a menu model; if there is none, nothing
    // happens.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* model = dynamic_cast<juce::MenuBarModel*> (p))
            return model->menuItemsChanged();
}

juce::Point<int> UIRoot::getWindowChrome() const
{
    // Whatever the window puts around the workspace: its borders, title bar and menu bar.
    auto* window = getMainWindow();
    // A window of 1000 x 700 around a workspace of 990 x 650 gives (10, 50). Outside a window the
    // result is (0, 0).
    return window != nullptr ? juce::Point<int> (juce::jmax (0, window->getWidth() - getWidth()),
                                                 juce::jmax (0, window->getHeight() - getHeight()))
                             : juce::Point<int>();
}

juce::Point<int> UIRoot::getNeededWindowSize (const juce::Component& c) const
{
    // For content of 600 x 400 with a command bar 30 wide, title bar and tab bar 30 high each and
    // a chrome of 10 x 50, the window needs 640 x 510.
    const auto w = (commandBar.isVisible() ? commandBar.getWidth() : 0) + c.getWidth();
    const auto h = titleBar->getHeight() + c.getHeight() + tabs.getTabBarDepth();
    return juce::Point<int> (w, h) + getWindowChrome();
}

void UIRoot::growWindowToFit (juce::Component& c)
{
    auto* window = getMainWindow();
    if (window == nullptr)
        return;

    const auto needed = getNeededWindowSize (c);
    // Taking the larger value on each axis means the window grows but is never made smaller here.
    const auto width = juce::jmax (window->getWidth(), needed.x);
    const auto height = juce::jmax (window->getHeight(), needed.y);

    if (width != window->getWidth() || height != window->getHeight())
        window->setSize (width, height);
}

void UIRoot::setWindowResizeLimits (int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    if (auto* window = getMainWindow())
        window->setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
}

void UIRoot::fitWindowMinimumTo (const juce::Component& c)
{
    auto* window = getMainWindow();
    if (window == nullptr)
        return;

    const auto needed = getNeededWindowSize (c);
    // The minimum never falls below 800 x 600, however small the content is.
    const auto width = juce::jmax (800, needed.x), height = juce::jmax (600, needed.y);
    auto* limits = window->getConstrainer();
    const auto maxW = limits != nullptr ? limits->getMaximumWidth() : 0x3fffffff;
    const auto maxH = limits != nullptr ? limits->getMaximumHeight() : 0x3fffffff;
    // The maximum is raised along with the minimum where needed, because limits with a maximum
    // below the minimum would contradict each other.
    window->setResizeLimits (width, height, juce::jmax (width, maxW), juce::jmax (height, maxH));
}

void UIRoot::centreInTabArea (juce::Component& c)
{
    const auto area = tabs.getContentArea();
    c.setCentrePosition (juce::roundToInt (area.getWidth() * 0.5), juce::roundToInt (area.getHeight() * 0.5));
}

void UIRoot::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Two kinds of caller arrive here: the tab component itself, whose content must then be
    // adjusted, and a tab's content that has changed on its own.
    if (&component == &tabs)
    {
        auto* content = tabs.getCurrentContentComponent();
        if (content == nullptr)
            return;

        // The canvas fills the space the panels leave, a plugin editor keeps its size and is only
        // centred, and a multi-editor makes the window grow around it.
        if (content == &structurePanel.getViewport())
            content->setBounds (structurePanel.getViewArea (tabs.getContentArea()));
        else if (dynamic_cast<juce::AudioProcessorEditor*> (content) != nullptr)
            centreInTabArea (*content);
        else if (dynamic_cast<MultiEditor*> (content) != nullptr)
            growWindowToFit (*content);
        return;
    }

    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&component))
        return editorResized (*editor, wasResized);

    if (auto* multi = dynamic_cast<MultiEditor*> (&component))
    {
        // The minimum is raised first; the window then grows if its present size is still too
        // small for the content.
        fitWindowMinimumTo (*multi);
        growWindowToFit (*multi);
    }
}

void UIRoot::editorResized (juce::AudioProcessorEditor& editor, bool wasResized)
{
    // Only the editor of the current editor tab is listened to here.
    growWindowToFit (editor);
    // Centring moves the editor and can bring a second call with wasResized false. That call ends
    // below, so only a real change of size is stored.
    centreInTabArea (editor);

    if (! wasResized)
        return;

    const auto nodeId = tabs.getTabNode (tabs.getCurrentTabIndex());
    tabs.editorTabSizes[nodeId.uid] = { (double) editor.getWidth(), (double) editor.getHeight() };

    if (auto* node = document.getGraph().getNodeForId (nodeId))
    {
        // The size is kept in different places: an internal editor carries it in its own component
        // properties, any other editor has it on the node.
        if (dynamic_cast<InternalPluginEditor*> (&editor) != nullptr)
        {
            editor.getProperties().set ("Width", editor.getWidth());
            editor.getProperties().set ("Height", editor.getHeight());
        }
        else
        {
            node->setProperty ("Width", editor.getWidth(), false);
            node->setProperty ("Height", editor.getHeight(), false);
        }
    }
}

//==============================================================================
void UIRoot::preDocumentLoadUIRefresh()
{
    clearTabs();
    document.presets.elements.clear();
    structurePanel.cleanUp (true);
    // A project without a tab layout opens with the structure tab alone.
    document.tabsXml = juce::XmlElement ("emptyNotInitializedTabsXml");
}

void UIRoot::postDocumentLoadUIRefresh()
{
    structurePanel.setBoundsFromProperties();

    if (auto* window = getMainWindow())
    {
        // The window gets its saved bounds before the tabs return, because restored tabs may
        // enlarge it and bounds set later would undo that.
        WindowPlacement::restore (*window, document.properties.getWithDefault ("windowBounds", juce::String()).toString());
    }

    restoreTabsFromDocument();
    tellMenusChanged();
    document.presets.sendChangeMessage();
}

void UIRoot::restoreTabsFromDocument()
{
    clearTabs();

    // The placeholder set before loading has another tag name, so a project without a layout
    // passes by here and no tabs are restored.
    if (document.tabsXml.getTagName().equalsIgnoreCase ("TABS"))
        tabs.restoreFromXml (document.tabsXml);
}

void UIRoot::storeTabsInDocument()
{
    // If no XML is produced, the layout already in the document stays.
    if (auto xml = tabs.createXml())
        document.tabsXml = *xml;
}

//==============================================================================
void UIRoot::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &document && source != &structurePanel)
        return;

    // Docking runs before undocking, so an id waiting in both queues ends up without a tab.
    handleDockRequests();
    handleUndockRequests();
    tellMenusChanged();
}

void UIRoot::handleDockRequests()
{
    auto& queue = document.tabEditorRequests;

    while (! queue.isEmpty())
    {
        const auto nodeId = queue.getFirst();
        // Removes repeated requests for the same node too. As the id leaves the queue before
        // anything else happens, the loop moves on even when the request cannot be met.
        queue.removeAllInstancesOf (nodeId);

        // A node that already has a tab is only brought to the front, not docked twice.
        if (const auto tab = findEditorTab (nodeId); tab > 0)
        {
            tabs.setCurrentTabIndex (tab);
            continue;
        }

        auto* node = document.getGraph().getNodeForId (nodeId);
        auto* host = document.getPluginWindowHost();
        // The request is dropped when the host, the node or its docked editor is gone. Past the
        // check below, node is therefore not null.
        auto* editor = host != nullptr && node != nullptr ? host->findDockedEditor (nodeId) : nullptr;
        if (editor == nullptr)
            continue;

        auto name = node->getProperty (NodeProperties::displayName, {}).toString();
        if (name.isEmpty())
            name = node->getProcessor()->getName();

        // Entry n belongs to tab n + 1, the structure tab having none. It is added before the tab,
        // so that code running on the tab change can already look the node up.
        tabs.tabNodes.add (nodeId);
        tabs.editorTabSizes[nodeId.uid] = { (double) editor->getWidth(), (double) editor->getHeight() };
        // The false leaves the editor undeleted when the tab goes; closeTab hands it to the
        // document for that.
        tabs.addTab (name, getTabColour(), editor, false);
        tabs.setCurrentTabIndex (tabs.getNumTabs() - 1);
    }
}

void UIRoot::handleUndockRequests()
{
    auto& queue = document.removedNodeIds;

    // Taken whole, each id once: thousands may wait after a large delete or recall.
    while (! queue.isEmpty())
    {
        juce::Array<NodeID> waiting;
        // The swap empties the queue in one step. Ids that are queued while undock runs wait for
        // the next round of the outer loop.
        waiting.swapWith (queue);
        std::unordered_set<juce::uint32> seen;

        for (const auto nodeId : waiting)
            if (seen.insert (nodeId.uid).second)
                undock (nodeId);
    }
}

void UIRoot::undock (NodeID nodeId)
{
    // A node's editor can appear in a tab of its own, in frames of several multi-editor tabs and
    // as a child of the tab component, so all three places are cleared.
    if (const auto tab = findEditorTab (nodeId); tab > 0)
    {
        tabs.removeTab (tab);
        tabs.tabNodes.removeAllInstancesOf (nodeId);
        tabs.editorTabSizes.erase (nodeId.uid);
    }

    for (int i = 1; i < tabs.getNumTabs(); ++i)
        if (auto* multi = tabs.getMultiEditor (i))
            multi->detachEditor (nodeId, false);

    tabs.detachChildEditor (nodeId);
}

//==============================================================================
int UIRoot::findEditorTab (NodeID nodeId) const
{
    return tabs.findEditorTab (nodeId);
}

bool UIRoot::containsMultiEditorTabFor (NodeID nodeId) const
{
    for (int i = 1; i < tabs.getNumTabs(); ++i)
        if (auto* multi = tabs.getMultiEditor (i))
            if (multi->findShell (nodeId) != nullptr)
                return true;

    return false;
}

void UIRoot::closeTab (int index, bool releaseEditors)
{
    // An index of -1 stands for the current tab. The structure tab, index 0, cannot be closed.
    if (index == -1)
        index = tabs.getCurrentTabIndex();
    if (index < 1 || index >= tabs.getNumTabs())
        return;

    // Read before the tab is removed, because afterwards the index names its neighbour. A
    // multi-editor tab has the id 0.
    const auto nodeId = tabs.getTabNode (index);

    if (auto* multi = tabs.getMultiEditor (index))
    {
        // Counted backwards, so that a shell leaving the array during detachEditor does not shift
        // those still to come.
        for (int i = multi->shells.size(); --i >= 0;)
            if (auto* shell = multi->shells[i])
                multi->detachEditor (shell->getNodeId(), true);
        multi->active = false;
    }

    tabs.removeTab (index);
    // The entry one place before the tab index goes as well, or every later tab would be paired
    // with the wrong node.
    if (index - 1 < tabs.tabNodes.size())
        tabs.tabNodes.remove (index - 1);
    tabs.editorTabSizes.erase (nodeId.uid);
    // The tab to the left takes over; for index 1 that is the structure tab.
    tabs.setCurrentTabIndex (index - 1);

    if (! releaseEditors)
        return;

    // Asked only after the removal above, as the closed tab would otherwise still count as showing
    // the editor.
    const auto stillShown = [this] (NodeID id) { return findEditorTab (id) > 0 || containsMultiEditorTabFor (id); };

    // A tab for a single editor concerns just that node. A multi-editor tab goes on below, where
    // each node with an editor is checked.
    if (nodeId.uid != 0)
    {
        if (! stillShown (nodeId))
            document.removePluginEditor (nodeId);
        return;
    }

    if (auto* host = document.getPluginWindowHost())
    {
        // The ids are collected first, so the walk over the host's list is finished before editors
        // are removed.
        juce::Array<NodeID> ids;
        for (auto id : host->getNodesWithEditors())
            ids.addIfNotAlreadyThere (id);

        for (auto id : ids)
            if (! stillShown (id))
                document.removePluginEditor (id);
    }
}

void UIRoot::clearTabs()
{
    // Tabs go from the end until only the structure tab is left.
    while (tabs.getNumTabs() > 1)
    {
        if (auto* multi = tabs.getCurrentMultiEditor())
        {
            multi->stopTimer();
            for (auto* shell : multi->shells)
                shell->unloadPluginEditor (multi);
            multi->active = false;
        }

        tabs.removeTab (tabs.getNumTabs() - 1);
    }

    tabs.tabNodes.clear();
    tabs.setCurrentTabIndex (-1);
}

void UIRoot::addEditor (NodeID nodeId, juce::Point<int> point)
{
    auto* multi = tabs.getCurrentMultiEditor();
    auto* node = document.getGraph().getNodeForId (nodeId);

    // Does nothing without a current multi-editor, for an unknown node or one without a processor,
    // and for a node that already has a frame in this tab.
    if (multi == nullptr || node == nullptr || multi->findShell (nodeId) != nullptr || node->getProcessor() == nullptr)
        return;

    // The generic editor serves processors that have parameters but no editor of their own.
    auto* editor = document.getOrCreateEditorFor (node, node->getProcessor()->hasEditor() ? PluginGUIType::Normal
                                                                                          : PluginGUIType::Generic);
    if (editor == nullptr)
        return;

    auto* shell = multi->attachPluginEditor (editor, nodeId, point);
    if (shell == nullptr)
        return;

    // A panel editor is only made a child of the tabs if it is not one yet, while other editors go
    // through attachChildEditor. Both take their place in the stack from the shell.
    if (shell->isPanelEditor())
    {
        if (editor->getParentComponent() != &tabs)
            tabs.addChildComponent (editor, shell->getZOrder());
    }
    else
    {
        tabs.attachChildEditor (editor, shell->getZOrder());
    }

    shell->limits = tabs.getEditorLimits (*editor);
    shell->toFront (false);
    // The added node has to change from available to greyed out in the title bar's list, and the
    // frames need their captions.
    refreshEditors();
}

void UIRoot::removeEditor (NodeID nodeId)
{
    auto* multi = tabs.getCurrentMultiEditor();
    if (multi == nullptr || multi->findShell (nodeId) == nullptr)
        return;

    // Detached before the check below, so this tab no longer counts; the editor is given up only
    // when no other tab shows the node.
    multi->detachEditor (nodeId, true);

    if (findEditorTab (nodeId) < 1 && ! containsMultiEditorTabFor (nodeId))
        document.removePluginEditor (nodeId);
}

void UIRoot::renameTab (int tabIndex)
{
    if (tabIndex < 1 || tabIndex >= tabs.getNumTabs())
        return;

    // The answer comes after this method has returned. By then the workspace may be gone or tabs
    // may have been closed, so both are checked in the callback.
    juce::Component::SafePointer<UIRoot> self (this);
    RenameDialog::getInstance()->show (tabs.getTabName (tabIndex), &structurePanel, [self, tabIndex] (const juce::String& text)
    {
        if (self != nullptr && tabIndex < self->tabs.getNumTabs())
            self->tabs.setTabName (tabIndex, text);
    }, false, "Rename", "Name");
}

MultiEditor* UIRoot::addCustomTab()
{
    // A custom tab has no node of its own, but the empty id keeps tabNodes in step with the tabs;
    // closeTab recognises a multi-editor tab by it.
    tabs.tabNodes.add ({});
    auto* multi = new MultiEditor (*this);
    // The true hands the MultiEditor to the tabs, which delete it along with the tab.
    tabs.addTab ("Custom", getTabColour(), multi, true);
    // From here on a change in its size reaches componentMovedOrResized, which raises the window's
    // minimum and enlarges the window.
    multi->addComponentListener (this);
    tabs.setCurrentTabIndex (tabs.getNumTabs() - 1);
    return multi;
}

//==============================================================================
void UIRoot::refreshEditors()
{
    for (int i = 1; i < tabs.getNumTabs(); ++i)
    {
        if (auto* multi = tabs.getMultiEditor (i))
        {
            for (auto* shell : multi->shells)
            {
                juce::String caption;
                // The block on the canvas supplies the name first, then the node's processor; with
                // neither the caption is empty.
                if (auto* block = structurePanel.findBlock (shell->getNodeId()))
                    caption = block->getDisplayName();
                else if (auto* node = document.getGraph().getNodeForId (shell->getNodeId()))
                    caption = node->getProcessor() != nullptr ? node->getProcessor()->getName() : juce::String();
                shell->setCaption (caption);
            }
        }
    }
    // Comes last on purpose to the result: in multi-editor mode the title bar sets the captions of
    // the current tab's frames again, this time with the node id added.
    titleBar->refreshEditors();
}

void UIRoot::setTitleBarMode (int mode)
{
    // The number has to match a TabContentType value: 0 for structure, 1 for editor, 2 for
    // multi-editor.
    titleBar->setMode ((deduvave::TabContentType) mode);
}

void UIRoot::setEditModeToggle (bool editing)
{
    titleBar->lockButton.setToggleState (editing, juce::dontSendNotification);
    // The silent toggle does not run buttonClicked, so setting the same mode again updates what is
    // visible. The list is not rebuilt, as the mode does not change.
    titleBar->setMode (titleBar->getMode());
}

void UIRoot::connectTitleBar()
{
    auto& bar = *titleBar;
    bar.showBlocksPanel = [this] { showSidePanel (false, false); };
    bar.showDeviceSettings = [this] { showSidePanel (true, false); };
    // Like the hooks below, this looks up the current multi-editor when called instead of
    // capturing it, so it follows tab changes and does nothing on other tabs.
    bar.setMultiEditorEditMode = [this] (bool editing)
    {
        if (auto* multi = tabs.getCurrentMultiEditor())
            multi->setMode (editing ? MultiEditor::edit : MultiEditor::use);
    };
    bar.addEditorToTab = [this] (NodeID id, juce::Point<int> point) { addEditor (id, point); };
    bar.removeSelectedEditorFromTab = [this]
    {
        // With several frames selected, only the first one is removed.
        if (auto* multi = tabs.getCurrentMultiEditor())
            if (auto* shell = multi->getFirstSelectedShell())
                removeEditor (shell->getNodeId());
    };
    bar.isEditorShown = [this] (NodeID id)
    {
        auto* multi = tabs.getCurrentMultiEditor();
        return multi != nullptr && multi->findShell (id) != nullptr;
    };
    bar.setFrameCaption = [this] (NodeID id, const juce::String& caption)
    {
        if (auto* multi = tabs.getCurrentMultiEditor())
            if (auto* shell = multi->findShell (id))
                shell->setCaption (caption);
    };
    // Gives an empty array when the current tab is not a multi-editor.
    bar.getFrameNodes = [this]
    {
        juce::Array<NodeID> ids;
        if (auto* multi = tabs.getCurrentMultiEditor())
            for (auto* shell : multi->shells)
                ids.add (shell->getNodeId());
        return ids;
    };
    bar.processingStateChanged = [this] (bool) { refreshEngineButton(); };
}

void UIRoot::connectPresets()
{
    presetRecall.writeTabs = [this] (juce::XmlElement& tabsXml)
    {
        if (auto written = tabs.createXml())
            tabsXml = *written;
    };
    presetRecall.clearTabs = [this] { clearTabs(); };
    // Unlike restoreTabsFromDocument this does not clear the tabs first; clearing is a hook of its
    // own.
    presetRecall.restoreTabs = [this] (const juce::XmlElement& tabsXml)
    {
        if (tabsXml.getTagName().equalsIgnoreCase ("TABS"))
            tabs.restoreFromXml (tabsXml);
    };
    presetRecall.restoreWindowBounds = [this]
    {
        if (auto* window = getMainWindow())
            WindowPlacement::restore (*window, document.properties.getWithDefault ("windowBounds", juce::String()).toString());
    };
    presetRecall.afterRestore = [this] { tellMenusChanged(); };
    presetRecall.refreshTitleBar = [this] { titleBar->changeListenerCallback (nullptr); };
}

void UIRoot::setCommandBarMode (int mode)
{
    // Set before the items are added again, so that the factory already has the new mode when it
    // is asked for them.
    commandBarFactory.barMode = mode;
    commandBar.addDefaultItems (commandBarFactory);
    // The bar now holds newly made buttons, which do not know yet whether processing runs.
    refreshEngineButton();
}

void UIRoot::refreshEngineButton()
{
    // Looks the button up by its command id, since its position can vary; a bar without it is left
    // as it is.
    for (int i = 0; i < commandBar.getNumItems(); ++i)
        if (commandBar.getItemId (i) == runEngineCommand)
            if (auto* button = commandBar.getItemComponent (i))
                button->setToggleState (document.isProcessingEnabled(), juce::dontSendNotification);
}

} // namespace deduvave
