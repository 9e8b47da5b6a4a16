#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <unordered_map>
#include <vector>

#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

class MultiEditor;
class UIRoot;

/** The workspace's tab area. Tab 0 always shows the canvas (its viewport, named "Structure");
    every other tab is an editor tab (one block's docked editor) or a multi-editor tab (a
    MultiEditor framing several editors).

    Unlike juce::TabbedComponent, a content that stops being current stays a (hidden) child of
    the tab area: docked editors and the frames of multi-editor tabs are children of the tab
    area itself, and switching tabs only hides and shows them. The tab bar is at the bottom.

    An editor tab gets its editor only when it is first shown; until then it is a node id in
    the tab node list (entry i belongs to tab i + 1, 0 for a multi-editor tab).
    Message thread. */
class TabsComponent : public juce::Component,
                      public juce::DragAndDropTarget
{
public:
    enum TabContentType { structure = 0, editor = 1, multiEditor = 2 };

    /** The limits an editor had when it was attached to the tab area. */
    struct AudioProcessorEditorExt
    {
        bool resizable = true;
        int minWidth = 10, minHeight = 10, maxWidth = 0x3fffffff, maxHeight = 0x3fffffff;
    };

    explicit TabsComponent (UIRoot& root);
    ~TabsComponent() override;

    //==============================================================================
    // Tabs
    /** Adds a tab at the end (or at insertIndex); an owned content is deleted with its tab. */
    void addTab (const juce::String& name, juce::Colour colour, juce::Component* content, bool owned, int insertIndex = -1);
    void removeTab (int index);
    int getNumTabs() const;
    int getCurrentTabIndex() const;
    /** Selects a tab; with notification the change step runs (it always does when the index changes). */
    void setCurrentTabIndex (int index);
    juce::String getTabName (int index) const;
    void setTabName (int index, const juce::String& name);
    juce::StringArray getTabNames() const;
    /** The content of a tab: null for an editor tab not shown yet. */
    juce::Component* getTabContentComponent (int index) const;
    juce::Component* getCurrentContentComponent() const noexcept    { return currentContent.getComponent(); }
    /** The multi-editor of a tab, or null. */
    MultiEditor* getMultiEditor (int index) const;
    MultiEditor* getCurrentMultiEditor() const;
    juce::TabbedButtonBar& getTabbedButtonBar() noexcept             { return bar; }
    int getTabBarDepth() const noexcept                              { return tabBarDepth; }
    void setTabBarDepth (int depth);
    /** The area above the tab bar, where contents show. */
    juce::Rectangle<int> getContentArea() const;

    /** The node of a tab: entry index - 1 of the tab node list; 0 when out of range. */
    NodeID getTabNode (int index) const;
    /** The tab index showing the node's editor on its own; -1 when none does. */
    int findEditorTab (NodeID nodeId) const;

    juce::Array<NodeID> tabNodes;
    std::unordered_map<juce::uint32, juce::Point<double>> editorTabSizes;
    TabContentType contentType = structure;

    //==============================================================================
    // Editors as children of the tab area
    /** Makes the editor a child at that child index (-1: on top) and records its limits. */
    void attachChildEditor (juce::AudioProcessorEditor* editor, int zOrder);
    /** Takes the node's docked editor out of the tab area and forgets its limits. */
    void detachChildEditor (NodeID nodeId);
    /** The limits recorded when the editor was attached (the defaults when none were). */
    AudioProcessorEditorExt getEditorLimits (const juce::Component& editor) const;

    //==============================================================================
    // The tab layout ("TABS")
    std::unique_ptr<juce::XmlElement> createXml() const;
    /** Adds the tabs a "TABS" element (or an element with a "TABS" child) describes after the
        existing ones, then selects its current tab. */
    void restoreFromXml (const juce::XmlElement& element);

    //==============================================================================
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    /** The index a "PLUGIN: n" drag description names, when it is one of the known types;
        -1 for anything else. */
    static int droppedTypeIndex (const juce::var& description, int numKnownTypes);

private:
    struct ButtonBar : public juce::TabbedButtonBar
    {
        explicit ButtonBar (TabsComponent& o) : juce::TabbedButtonBar (TabsAtBottom), owner (o) {}
        void currentTabChanged (int index, const juce::String& name) override  { owner.changeCallback (index, name); }
        void popupMenuClickOnTab (int, const juce::String&) override {}
        TabsComponent& owner;
    };

    struct TabContent
    {
        juce::Component::SafePointer<juce::Component> component;
        std::unique_ptr<juce::Component> owned;
    };

    /** The step that runs whenever the current tab changes. */
    void changeCallback (int newIndex, const juce::String& name);
    void currentTabChanged (int newIndex, const juce::String& name);
    /** The node's docked editor from the document (Normal when its processor has an editor). */
    juce::AudioProcessorEditor* fetchEditor (NodeID nodeId) const;
    void loadMultiEditor (MultiEditor& multi);
    void setTabContent (int index, juce::Component* content);
    void centreEditor (juce::Component& editor);

    UIRoot& root;
    ButtonBar bar { *this };
    std::vector<TabContent> contents;
    juce::Component::SafePointer<juce::Component> currentContent;
    std::unordered_map<juce::String, AudioProcessorEditorExt> editorLimits;
    int tabBarDepth = 30;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabsComponent)
};

} // namespace deduvave
