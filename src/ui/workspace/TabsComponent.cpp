/*
 * Keeps the tab bar, the list of contents at the same indices and the content now on show in step.
 * Index 0 is the structure tab; the nodes of later tabs are held in `tabNodes`, one index lower.
 * On a switch, changeCallback hides the old content and shows the new one, fetching a plug-in
 * editor from the document the first time. It then calls currentTabChanged, which adapts the
 * window, the command bar, the command target and the title bar to the kind of content.
 */
#include "ui/workspace/TabsComponent.h"

#include "catalogue/BlockRoles.h"

#include "inspector/InternalPluginEditor.h"
#include "ui/structure/StructurePanel.h"
#include "ui/workspace/MultiEditor.h"
#include "ui/workspace/UIRoot.h"

namespace deduvave
{

TabsComponent::TabsComponent (UIRoot& r) : root (r)
{
    addAndMakeVisible (bar);
}

TabsComponent::~TabsComponent()
{
    // Owned contents (multi-editors) go before the tab bar they refer to.
    contents.clear();
}

//==============================================================================
void TabsComponent::addTab (const juce::String& name, juce::Colour colour, juce::Component* content, bool owned, int insertIndex)
{
    TabContent entry;
    entry.component = content;
    // The entry refers to the content in either case; with `owned` the tab also deletes it when it
    // goes.
    if (owned)
        entry.owned.reset (content);

    // Stays hidden until changeCallback shows it for its tab.
    if (content != nullptr)
        content->setVisible (false);

    // An index outside the list, such as -1 or the current count, appends the tab.
    if (! juce::isPositiveAndBelow (insertIndex, (int) contents.size()))
        insertIndex = (int) contents.size();

    // The entry goes in before the bar is told, so that an index the bar reports already finds its
    // content.
    contents.insert (contents.begin() + insertIndex, std::move (entry));

    // The bar refuses a tab without a name, but a user may have renamed one to nothing.
    bar.addTab (name.isEmpty() ? juce::String (" ") : name, colour, insertIndex);
    if (name.isEmpty())
        bar.setTabName (insertIndex, {});
    resized();
}

void TabsComponent::removeTab (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) contents.size()))
        return;

    // A content that is not the tab's own stays where it is (docked editors belong to the
    // document); the tab bar then tells which tab is current now.
    auto removed = std::move (contents[(size_t) index].owned);
    // Erased before the bar drops its tab, so that the indices match when a new current tab is
    // reported.
    contents.erase (contents.begin() + index);

    // The reference is cleared before the content is deleted, otherwise the next tab change would
    // try to hide and unload it.
    if (removed != nullptr && removed.get() == currentContent.getComponent())
        currentContent = nullptr;
    removed.reset();

    bar.removeTab (index);
}

int TabsComponent::getNumTabs() const                   { return bar.getNumTabs(); }
int TabsComponent::getCurrentTabIndex() const           { return bar.getCurrentTabIndex(); }
void TabsComponent::setCurrentTabIndex (int index)      { bar.setCurrentTabIndex (index, true); }
juce::StringArray TabsComponent::getTabNames() const    { return bar.getTabNames(); }

juce::String TabsComponent::getTabName (int index) const
{
    return juce::isPositiveAndBelow (index, getNumTabs()) ? bar.getTabNames()[index] : juce::String();
}

void TabsComponent::setTabName (int index, const juce::String& name)
{
    bar.setTabName (index, name);
}

juce::Component* TabsComponent::getTabContentComponent (int index) const
{
    return juce::isPositiveAndBelow (index, (int) contents.size()) ? contents[(size_t) index].component.getComponent() : nullptr;
}

// Null for an index outside the list as well as for a content of another kind, so callers need a
// single check.
MultiEditor* TabsComponent::getMultiEditor (int index) const
{
    return dynamic_cast<MultiEditor*> (getTabContentComponent (index));
}

MultiEditor* TabsComponent::getCurrentMultiEditor() const
{
    return dynamic_cast<MultiEditor*> (currentContent.getComponent());
}

void TabsComponent::setTabBarDepth (int depth)
{
    tabBarDepth = depth;
    resized();
}

juce::Rectangle<int> TabsComponent::getContentArea() const
{
    // The bar takes the bottom strip: at a height of 600 and a depth of 30 the content gets 570. A
    // component lower than the bar gives 0, not a negative height.
    return { 0, 0, getWidth(), juce::jmax (0, getHeight() - tabBarDepth) };
}

NodeID TabsComponent::getTabNode (int index) const
{
    // Tab 3 reads entry 2. The structure tab gives -1 here and so an unset NodeID.
    return juce::isPositiveAndBelow (index - 1, tabNodes.size()) ? tabNodes[index - 1] : NodeID();
}

int TabsComponent::findEditorTab (NodeID nodeId) const
{
    // Zero is the uid of an unset NodeID, so it is turned away before it could match an unset
    // entry.
    if (nodeId.uid == 0)
        return -1;

    const auto i = tabNodes.indexOf (nodeId);
    return i < 0 ? -1 : i + 1;
}

// Changes the reference alone; whatever the entry owns stays with it.
void TabsComponent::setTabContent (int index, juce::Component* content)
{
    if (index < 0)
        return;

    if (index < (int) contents.size())
        contents[(size_t) index].component = content;
    else
        contents.push_back ({ content, nullptr });
}

//==============================================================================
void TabsComponent::resized()
{
    // Limited to the height, so the bar does not start above the top edge: a depth of 30 in a
    // height of 20 gives a bar of 20 at y 0.
    const auto d = juce::jmin (tabBarDepth, getHeight());
    bar.setBounds (0, getHeight() - d, getWidth(), d);
}

void TabsComponent::mouseDown (const juce::MouseEvent& e)
{
    // A press that lands beside the multi-editor is handed to it, converted to its own
    // coordinates.
    if (auto* multi = getCurrentMultiEditor())
        multi->mouseDown (e.getEventRelativeTo (multi));
}

//==============================================================================
juce::AudioProcessorEditor* TabsComponent::fetchEditor (NodeID nodeId) const
{
    // Null when the node has left the graph or has no processor; callers then carry on without an
    // editor.
    auto* node = root.getDocument().getGraph().getNodeForId (nodeId);
    if (node == nullptr || node->getProcessor() == nullptr)
        return nullptr;

    // A processor without an editor of its own gets the generic one.
    return root.getDocument().getOrCreateEditorFor (node, node->getProcessor()->hasEditor() ? PluginGUIType::Normal
                                                                                            : PluginGUIType::Generic);
}

void TabsComponent::centreEditor (juce::Component& editor)
{
    const auto area = getContentArea();
    editor.setCentrePosition (juce::roundToInt (area.getWidth() * 0.5), juce::roundToInt (area.getHeight() * 0.5));
}

void TabsComponent::attachChildEditor (juce::AudioProcessorEditor* editor, int zOrder)
{
    // An editor that is already a child keeps its component ID and its recorded limits, so
    // attaching again is harmless to them.
    if (editor == nullptr || editor->getParentComponent() == this)
        return;

    // Added invisible; the caller shows it when it is ready.
    addChildComponent (editor, zOrder);
    // The new ID is the key under which the limits are stored, and detachChildEditor uses it to
    // remove them.
    editor->setComponentID (juce::Uuid().toString());

    AudioProcessorEditorExt limits;
    limits.resizable = editor->isResizable();

    if (auto* c = editor->getConstrainer())
    {
        // Sizes have a floor of 10, and a maximum is not allowed below its minimum: a minimum of 0
        // with a maximum of 5 becomes 10 and 10.
        limits.minWidth = juce::jmax (c->getMinimumWidth(), 10);
        limits.minHeight = juce::jmax (c->getMinimumHeight(), 10);
        limits.maxWidth = juce::jmax (c->getMaximumWidth(), limits.minWidth);
        limits.maxHeight = juce::jmax (c->getMaximumHeight(), limits.minHeight);
    }

    editorLimits[editor->getComponentID()] = limits;
    // The editor is a sibling of the bar and could cover it.
    bar.toFront (false);
}

void TabsComponent::detachChildEditor (NodeID nodeId)
{
    auto* host = root.getDocument().getPluginWindowHost();
    auto* editor = host != nullptr ? host->findDockedEditor (nodeId) : nullptr;

    // An editor docked elsewhere is left alone. Removing the child does not delete it, as it
    // belongs to the document.
    if (editor == nullptr || editor->getParentComponent() != this)
        return;

    editorLimits.erase (editor->getComponentID());
    removeChildComponent (editor);
}

TabsComponent::AudioProcessorEditorExt TabsComponent::getEditorLimits (const juce::Component& editor) const
{
    // An editor without a recorded entry gets default limits.
    const auto it = editorLimits.find (editor.getComponentID());
    return it != editorLimits.end() ? it->second : AudioProcessorEditorExt();
}

//==============================================================================
void TabsComponent::changeCallback (int newIndex, const juce::String& name)
{
    auto* newContent = getTabContentComponent (newIndex);
    auto* oldContent = currentContent.getComponent();

    // Two nulls also count as a change: an editor tab whose editor has not been fetched yet has no
    // content, and a plain comparison would skip its first show.
    if (oldContent == nullptr || oldContent != newContent)
    {
        if (oldContent != nullptr)
        {
            oldContent->setVisible (false);
            // The root listens to the content on show, so the old one is released before the new
            // one is taken.
            oldContent->removeComponentListener (&root);

            if (auto* multi = dynamic_cast<MultiEditor*> (oldContent))
            {
                // Off screen, the multi-editor's timer rests and its shells give up their editors;
                // loadMultiEditor loads the attached ones again on return.
                multi->stopTimer();
                for (auto* shell : multi->shells)
                    shell->unloadPluginEditor (multi);
                multi->active = false;
            }
        }

        currentContent = newContent;

        if (newContent != nullptr)
        {
            // An editor goes through attachChildEditor so that its limits are recorded. Other
            // contents are added on their first show and merely raised afterwards.
            if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (newContent))
                attachChildEditor (editor, -1);
            else if (newContent->getParentComponent() != this)
                addChildComponent (newContent);
            else
                newContent->toFront (false);
        }
        else if (newIndex > 0)
        {
            // An editor tab shown for the first time: its editor comes from the document now.
            const auto nodeId = getTabNode (newIndex);
            // Without an editor the tab has no current content, and the next change to it tries
            // again.
            if (auto* editor = fetchEditor (nodeId))
            {
                attachChildEditor (editor, -1);
                editor->setVisible (true);

                const auto remembered = editorTabSizes.find (nodeId.uid);
                // A size that truncates to 0 in either direction counts as not remembered, and the
                // editor's own size is noted instead.
                if (remembered != editorTabSizes.end() && (int) remembered->second.x != 0 && (int) remembered->second.y != 0)
                {
                    const auto w = (int) remembered->second.x, h = (int) remembered->second.y;
                    // With a constrainer the remembered size goes through it, so the plug-in's
                    // limits still apply.
                    if (auto* c = editor->getConstrainer())
                        c->setBoundsForComponent (editor, editor->getBounds().withSize (w, h), false, false, false, false);
                    else
                        editor->setSize (w, h);
                }
                else
                {
                    editorTabSizes[nodeId.uid] = { (double) editor->getWidth(), (double) editor->getHeight() };
                }

                currentContent = editor;
                // From now on the tab finds its content directly and skips the fetch.
                setTabContent (newIndex, editor);
            }
        }

        // Read again, because the branch above may just have set it.
        if (auto* content = currentContent.getComponent())
        {
            content->setVisible (true);
            content->sendLookAndFeelChange();
            content->toFront (true);
            // Added after the first sizing above, so the root does not hear of those changes.
            content->addComponentListener (&root);

            if (auto* multi = dynamic_cast<MultiEditor*> (content))
                loadMultiEditor (*multi);
        }
    }

    // Raising the content has put it above the bar, so the bar is raised again.
    bar.toFront (false);
    repaint();
    resized();
    currentTabChanged (newIndex, name);
}

void TabsComponent::loadMultiEditor (MultiEditor& multi)
{
    multi.active = true;
    auto& graph = root.getDocument().getGraph();

    // Shells whose node has left the graph are dropped, from the end so that removing one does not
    // shift those still to be checked.
    for (int i = multi.shells.size(); --i >= 0;)
        if (graph.getNodeForId (multi.shells[i]->getNodeId()) == nullptr)
            multi.shells.remove (i);

    for (auto* shell : multi.shells)
    {
        if (shell->getStatus() == MultiEditor::Shell::created)
        {
            // When no editor can be had, the shell is left unbound.
            if (auto* editor = fetchEditor (shell->getNodeId()))
            {
                // Attaching records the limits that getEditorLimits reads on the next line, so it
                // has to come first.
                attachChildEditor (editor, shell->getZOrder());
                shell->limits = getEditorLimits (*editor);
                editor->setVisible (true);
                shell->bindEditor (editor);
                shell->addChangeListener (&root.getBlocksPicker());
            }
        }

        // The status is read afresh, so a shell bound just above can be loaded in the same pass.
        if (shell->getStatus() == MultiEditor::Shell::attached)
            shell->loadPluginEditor (&multi, multi.getMode());
    }

    multi.updateExtent();
    multi.startTimer (MultiEditor::timerPeriodMs);
    root.setEditModeToggle (multi.getMode() == MultiEditor::edit);
}

void TabsComponent::currentTabChanged (int newIndex, const juce::String&)
{
    // With no current tab the structure tab is selected, and the rest is left to the change that
    // this causes.
    if (newIndex < 0)
    {
        setCurrentTabIndex (0);
        return;
    }

    auto* content = currentContent.getComponent();
    auto& canvas = root.getStructurePanel();
    auto& commands = root.getCommandManager();

    if (content != nullptr)
    {
        // The structure tab is finished here and returns: its size comes from the canvas, so the
        // steps below that grow the window and deactivate the canvas do not apply.
        if (content == &canvas.getViewport())
        {
            root.setWindowResizeLimits (800, 600, 10000, 10000);
            content->setBounds (canvas.getViewArea (getContentArea()));
            root.setCommandBarMode (CommandBarItemFactory::structureTab);
            contentType = structure;
            commands.setFirstCommandTarget (&canvas);
            canvas.activated();
            root.setTitleBarMode (structure);
            root.refreshEngineButton();
            return;
        }

        if (auto* multi = dynamic_cast<MultiEditor*> (content))
        {
            root.setWindowResizeLimits (800, 600, 10000, 10000);
            root.setCommandBarMode (CommandBarItemFactory::multiEditorTab);
            root.refreshEditors();
            contentType = multiEditor;

            // Carries the canvas selection over: the first selected block that has a shell here
            // gets selected, and the search ends.
            for (auto id : canvas.getSelectedNodes())
            {
                if (auto* shell = multi->findShell (id))
                {
                    shell->setSelected (true, true);
                    break;
                }
            }

            // One side reports a change in either case, so listeners hear of the switch even when
            // nothing is selected.
            if (auto* selected = multi->getFirstSelectedShell())
                selected->sendChangeMessage();
            else
                multi->sendChangeMessage();

            commands.setFirstCommandTarget (multi);
        }
        else if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (content))
        {
            const auto nodeId = getTabNode (newIndex);
            // The remembered size is applied on every visit, whereas changeCallback does so just
            // when it fetches the editor.
            const auto it = editorTabSizes.find (nodeId.uid);
            if (it != editorTabSizes.end())
                editor->setSize ((int) it->second.x, (int) it->second.y);

            root.setCommandBarMode (dynamic_cast<InternalPluginEditor*> (editor) != nullptr ? CommandBarItemFactory::internalEditorTab
                                                                                            : CommandBarItemFactory::pluginEditorTab);
            contentType = TabContentType::editor;
            commands.setFirstCommandTarget (&root);
        }

        // The main window grows to hold the content; an editor sits in the middle.
        root.fitWindowMinimumTo (*content);
        root.growWindowToFit (*content);

        // Centred after the window has grown, since the middle follows from the content area's
        // size.
        if (contentType == TabContentType::editor)
            centreEditor (*content);
    }

    root.tellMenusChanged();
    root.setTitleBarMode (contentType);
    root.refreshEngineButton();
    if (contentType != structure)
        canvas.deactivated();
}

//==============================================================================
int TabsComponent::droppedTypeIndex (const juce::var& description, int numKnownTypes)
{
    // Reads the index after the eight characters of "PLUGIN: ". "PLUGIN: 12" gives 12 with 20
    // known types and -1 with 10. At most nine digits are taken, since 999999999 still fits an
    // int, and a sign or any other character is refused.
    const auto text = description.toString();
    if (! text.startsWith ("PLUGIN: "))
        return -1;

    const auto digits = text.substring (8);
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return -1;

    const auto index = digits.getIntValue();
    return juce::isPositiveAndBelow (index, numKnownTypes) ? index : -1;
}

bool TabsComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // Blocks can be dropped on the canvas or on a multi-editor. The text is checked loosely here;
    // the index is examined when the drop happens.
    auto* content = currentContent.getComponent();
    const bool takesBlocks = content == &root.getStructurePanel().getViewport() || dynamic_cast<MultiEditor*> (content) != nullptr;
    return takesBlocks && details.sourceComponent != nullptr && details.description.toString().startsWith ("PLUGIN");
}

void TabsComponent::itemDropped (const SourceDetails& details)
{
    // The list may have changed since the drag began (a scan, a removal): the index must name a type now.
    const auto types = root.getKnownPluginList().getTypes();
    const auto index = droppedTypeIndex (details.description, types.size());
    if (index < 0)
        return;

    // Refers into the local copy of the list, so it stays valid to the end of the method even if
    // the known list changes.
    const auto& type = types.getReference (index);
    auto& canvas = root.getStructurePanel();

    // An I/O block whose name is already in the graph, ignoring case, is not added a second time.
    if (type.pluginFormatName == "I/O")
        for (auto* node : root.getDocument().getGraph().getNodes())
            if (node->getProcessor() != nullptr && node->getProcessor()->getName().equalsIgnoreCase (type.descriptiveName))
                return;

    // With no current macro (uid 0), macro ports are refused.
    if (canvas.getCurrentMacroId().uid == 0 && isMacroPort (BlockRoles::of (type)))
        return;

    auto* content = currentContent.getComponent();

    if (content == &canvas.getViewport())
    {
        // The drop position is relative to this component, while the canvas expects its own
        // coordinates.
        const auto onCanvas = canvas.getLocalPoint (this, details.localPosition);
        canvas.addPluginAction (onCanvas, type);
    }
    else if (auto* multi = dynamic_cast<MultiEditor*> (content))
    {
        // The details are const, so a copy carries the converted position to the multi-editor.
        auto inMulti = details;
        inMulti.localPosition = multi->getLocalPoint (this, details.localPosition);
        multi->itemDropped (inMulti);
    }
}

} // namespace deduvave
