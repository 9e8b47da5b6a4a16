// The tab layout as the "TABS" element kept in the project and in every preset.
#include "ui/workspace/TabsComponent.h"

#include "ui/workspace/MultiEditor.h"
#include "ui/workspace/UIRoot.h"

namespace deduvave
{

// Walks the tabs in bar order and writes one TAB child for each editor or multi-editor tab.
// restoreFromXml reads the same attribute names back, so a change to one must be matched in the
// other.
std::unique_ptr<juce::XmlElement> TabsComponent::createXml() const
{
    auto tabsXml = std::make_unique<juce::XmlElement> ("TABS");
    tabsXml->setAttribute ("currentTabIndex", getCurrentTabIndex());

    // Starts at 1 because the canvas tab always exists and is not written.
    for (int i = 1; i < getNumTabs(); ++i)
    {
        auto* content = getTabContentComponent (i);

        if (auto* multi = dynamic_cast<MultiEditor*> (content))
        {
            auto* tab = tabsXml->createNewChildElement ("TAB");
            tab->setAttribute ("tabType", "MultiEditor");
            tab->setAttribute ("tabName", getTabName (i));
            tab->setAttribute ("tabMode", (int) multi->getMode());

            for (auto* shell : multi->shells)
            {
                auto* item = tab->createNewChildElement ("EDITORITEM");
                item->setAttribute ("nodeID", (int) shell->getNodeId().uid);
                item->setAttribute ("x", shell->getX());
                item->setAttribute ("y", shell->getY());
                item->setAttribute ("width", shell->getWidth());
                item->setAttribute ("height", shell->getHeight());
                auto* editor = shell->getEditor();
                // Docked editors are children of the tab area itself, so the stacking order is the
                // editor's child index there. A shell without a loaded editor gets -1, which
                // places it on top when it is restored.
                item->setAttribute ("zorder", editor != nullptr && shell->getStatus() == MultiEditor::Shell::loaded
                                                  ? getIndexOfChildComponent (editor) : -1);
            }
            continue;
        }

        // An editor tab is written whether or not it was shown since the project opened:
        // until then it has no content, only its node and remembered size.
        const auto nodeId = getTabNode (i);
        if (content == nullptr && nodeId.uid == 0)
            continue;
        if (content != nullptr && dynamic_cast<juce::AudioProcessorEditor*> (content) == nullptr)
            continue;

        // A size written as 0 by 0 means that none is remembered; restoreFromXml leaves
        // editorTabSizes alone in that case.
        const auto size = editorTabSizes.find (nodeId.uid);
        auto* tab = tabsXml->createNewChildElement ("TAB");
        tab->setAttribute ("tabType", "Editor");
        tab->setAttribute ("nodeID", (int) nodeId.uid);
        tab->setAttribute ("width", size != editorTabSizes.end() ? (int) size->second.x : 0);
        tab->setAttribute ("height", size != editorTabSizes.end() ? (int) size->second.y : 0);
        tab->setAttribute ("tabName", getTabName (i));
    }

    return tabsXml;
}

// Appends to the tabs already present and changes nothing when no TABS element is found. Blocks
// must already be in the graph, because tabs and shells whose node is missing are dropped.
void TabsComponent::restoreFromXml (const juce::XmlElement& element)
{
    // The whole restore reads a deep copy, so tabsXml and its children stay valid even if the
    // caller's element changes while tabs are being added.
    const juce::XmlElement copy (element);
    const juce::XmlElement* tabsXml = nullptr;

    for (auto* child : copy.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("TABS"))
        {
            tabsXml = child;
            break;
        }

    // A TABS child wins; the element itself is used only when it has no such child.
    if (tabsXml == nullptr && copy.getTagName().equalsIgnoreCase ("TABS"))
        tabsXml = &copy;
    if (tabsXml == nullptr)
        return;

    auto& graph = root.getDocument().getGraph();
    const auto readNode = [] (const juce::XmlElement& e)
    {
        // A missing or negative id becomes 0, which both callers below treat as no node.
        return NodeID ((juce::uint32) juce::jmax (0, e.getIntAttribute ("nodeID", 0)));
    };

    // The saved current index counts the tabs as they were written; a tab that cannot come
    // back (its block is gone) must not shift the choice onto another.
    const auto savedCurrent = tabsXml->getIntAttribute ("currentTabIndex", 0);
    // savedIndex counts TAB elements including those that cannot return, while restoredCurrent is
    // a real tab index. With only the canvas open, a saved index of 3 and the second TAB's block
    // gone, the third TAB lands at index 2 and that is selected. If the chosen tab itself is gone,
    // 0 selects the canvas.
    int savedIndex = 0, restoredCurrent = 0;

    for (auto* tab : tabsXml->getChildIterator())
    {
        if (! tab->getTagName().equalsIgnoreCase ("TAB"))
            continue;

        const auto type = tab->getStringAttribute ("tabType");
        const auto tabsBefore = getNumTabs();
        ++savedIndex;

        if (type == "Editor")
        {
            const auto nodeId = readNode (*tab);
            if (nodeId.uid == 0 || graph.getNodeForId (nodeId) == nullptr)
                continue;

            // Each added tab needs its own entry here, since entry i belongs to tab i + 1; leaving
            // one out would shift the node of later tabs. The content stays null until the tab is
            // first shown.
            tabNodes.add (nodeId);
            const auto w = tab->getIntAttribute ("width", 0), h = tab->getIntAttribute ("height", 0);
            addTab (tab->getStringAttribute ("tabName"), root.getTabColour(), nullptr, false);
            if (w != 0 && h != 0)
                editorTabSizes[nodeId.uid] = { (double) w, (double) h };
        }
        else if (type == "MultiEditor")
        {
            // A zero id holds the place of a multi-editor tab in the node list.
            tabNodes.add ({});
            auto* multi = new MultiEditor (root);
            // Passing true hands ownership of the multi-editor to its tab, so it must not be
            // deleted here.
            addTab (tab->getStringAttribute ("tabName"), root.getTabColour(), multi, true);
            multi->addComponentListener (&root);

            for (auto* item : tab->getChildIterator())
            {
                if (! item->getTagName().equalsIgnoreCase ("EDITORITEM"))
                    continue;

                const auto nodeId = readNode (*item);
                if (nodeId.uid == 0 || graph.getNodeForId (nodeId) == nullptr)
                    continue;

                auto* shell = multi->shells.add (new MultiEditor::Shell (*multi, nodeId, MultiEditor::Shell::created,
                                                                         item->getIntAttribute ("zorder", -1)));
                // The shell becomes a child of the tab area, not of the multi-editor, and is added
                // without being made visible.
                addChildComponent (shell, shell->getZOrder());
                shell->setBounds (item->getIntAttribute ("x"), item->getIntAttribute ("y"),
                                  item->getIntAttribute ("width"), item->getIntAttribute ("height"));
            }

            multi->setMode (tab->getIntAttribute ("tabMode", (int) multi->getMode()) == 1 ? MultiEditor::use : MultiEditor::edit);
            multi->stopTimer();
            multi->active = false;
        }

        // The count check ignores a TAB of unknown type, which adds nothing and would otherwise
        // select the tab before it.
        if (savedIndex == savedCurrent && getNumTabs() > tabsBefore)
            restoredCurrent = getNumTabs() - 1;
    }

    // Shells were inserted as siblings of the bar and may lie above it, so it is raised once all
    // of them are in.
    bar.toFront (false);
    root.refreshEditors();
    setCurrentTabIndex (restoredCurrent);
}

} // namespace deduvave
