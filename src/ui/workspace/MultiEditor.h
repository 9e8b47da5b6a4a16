#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/graph/AudioProcessorGraph.h"
#include "inspector/PropertyComponentsExposer.h"
#include "ui/structure/ComponentWithProperties.h"
#include "ui/workspace/TabsComponent.h"

namespace deduvave
{

class UIRoot;

/** The content of a custom tab: the editors of several blocks, each in a frame (Shell) that
    the user places and sizes on a 16-pixel grid in edit mode, and that steps aside in use
    mode so the editors can be played.

    The editors and frames are children of the tab area, not of this component: it is an
    invisible layer, as large as the extent of its frames, that takes no clicks itself (the
    tab area hands it presses on empty space). The editors belong to the project document.
    Message thread. */
class MultiEditor : public juce::Component,
                    public juce::ComponentListener,
                    public juce::DragAndDropTarget,
                    public juce::ApplicationCommandTarget,
                    public juce::ChangeBroadcaster,
                    public juce::Timer
{
public:
    /** edit: frames shown and arranged, ordinary editors hidden; use: editors shown and played. */
    enum Mode { edit = 0, use = 1 };

    class Shell;

    enum CommandIDs
    {
        deleteCommand = 0x30700, copyCommand = 0x30710, pasteCommand = 0x30730,
        moveUpCommand = 0x30750, moveDownCommand = 0x30760, moveLeftCommand = 0x30770, moveRightCommand = 0x30780
    };

    static constexpr int gridSize = 16;
    static constexpr int timerPeriodMs = 333;

    explicit MultiEditor (UIRoot& root);
    ~MultiEditor() override;

    /** Finds or makes the node's frame, binds and loads the editor in it and selects it; a new
        frame is centred on the point (never above or left of the tab area). */
    Shell* attachPluginEditor (juce::AudioProcessorEditor* editor, NodeID nodeId, juce::Point<int> point);
    /** Removes the node's frame; with unload its editor is handed back first. */
    void detachEditor (NodeID nodeId, bool unload);
    void setMode (Mode newMode);
    Mode getMode() const noexcept                        { return mode; }
    /** Called by a frame whenever its selection changes. */
    void selectedChanged();

    Shell* findShell (NodeID nodeId) const;
    Shell* getFirstSelectedShell() const;
    /** Sets the size to the extent of the frames (keeping the position). */
    void updateExtent();
    UIRoot& getRoot() const noexcept                     { return root; }

    juce::OwnedArray<Shell> shells;
    bool active = true;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void timerCallback() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    /** Whether a move goes on the grid: the "useGrid" setting (default true) unless shift is held. */
    bool isSnapping() const;

private:
    /** Deselects every selected frame; a change message goes out synchronously when one was
        deselected or the tab is in use mode. */
    void deselectAllShells();
    void moveSelected (juce::Point<int> delta);
    void tellMenusChanged();

    UIRoot& root;
    Mode mode = edit;
    int lastClickCount = 0;
    juce::Point<int> lastMouseDown;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultiEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiEditor)
};

//==============================================================================
/** The frame of one docked editor in a multi-editor tab. In edit mode a translucent coloured
    box over the editor that is selected, dragged, resized and nudged on the grid; in use mode
    it is transparent to the mouse and the editor takes the clicks. It keeps the editor's bounds
    equal to its own and mirrors them into the block's node properties "X", "Y", "Width" and
    "Height". Panel editors stay visible in edit mode under an overlay that takes their clicks.

    The editor is the window host's: when the host deletes it under the frame (a replaced
    project, the block's editor closed), the frame forgets it and goes back to created, so the
    tab fetches a new one when it is shown again. Message thread. */
class MultiEditor::Shell : public juce::Component,
                           public juce::ComponentListener,
                           public PropertyComponentsExposer,
                           public juce::ChangeBroadcaster,
                           public ComponentWithProperties
{
public:
    enum Status { created = 1, attached = 2, loaded = 3 };

    static constexpr int resizerSize = 24;

    Shell (MultiEditor& owner, NodeID nodeId, Status status, int zOrder);
    ~Shell() override;

    /** Binds an editor (status 2): the editor takes the frame's bounds when the frame has a
        size, else the frame takes the editor's. */
    void bindEditor (juce::AudioProcessorEditor* editor);
    /** Shows and wires an attached editor (status 2 to 3); the mode follows asynchronously. */
    void loadPluginEditor (juce::ComponentListener* listener, Mode mode);
    /** Hides and unwires a loaded editor and gives it back its own limits (3 to 2). */
    void unloadPluginEditor (juce::ComponentListener* listener);
    void setSelected (bool shouldBeSelected, bool force);
    void setMode (Mode newMode, bool force);
    void setCaption (const juce::String& text);

    NodeID getNodeId() const noexcept                             { return nodeId; }
    juce::AudioProcessorEditor* getEditor() const noexcept        { return editor; }
    Status getStatus() const noexcept                             { return status; }
    bool isSelected() const noexcept                              { return selected; }
    bool isPanelEditor() const noexcept                           { return panelEditor; }
    Mode getMode() const noexcept                                 { return mode; }
    int getZOrder() const noexcept                                { return zOrder; }
    juce::Colour getColour() const noexcept                       { return colour; }
    const juce::String& getCaption() const noexcept               { return caption; }
    juce::Component* getOverlay() const noexcept;
    juce::Component* getCornerResizer() const noexcept            { return cornerResizer.get(); }

    TabsComponent::AudioProcessorEditorExt limits;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;

    /** The block's rows bound to the frame, then "To front" and "To back". */
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void internalSetProperty (const juce::String& name, const juce::var& value) override;
    juce::var internalGetProperty (const juce::String& name, const juce::var& defaultValue) const override;

    /** Limits and 16-pixel snapping of the frame's bounds (snapping unless shift inverts the
        "useGrid" setting). */
    class GridComponentBoundsConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit GridComponentBoundsConstrainer (MultiEditor& owner) : owner (owner) {}
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;
        bool snapping = true;

    private:
        MultiEditor& owner;
    };

    GridComponentBoundsConstrainer& getConstrainer() noexcept     { return constrainer; }

private:
    class Overlay;

    GraphNode* getNode() const;
    /** Follows the node's properties (once), or stops following them. */
    void followNode (bool shouldFollow);
    /** Lets go of the editor: out of it and unwired, back to created. */
    void releaseEditor();
    void setNodeGeometry (const juce::String& a, int va, const juce::String& b, int vb);
    void bringToFront();
    void sendToBack();

    // Set from binding until release; the frame listens to it all that time, so its deletion
    // clears this (a SafePointer of the editor's type would not compare equal any more once
    // only the Component part is left being deleted).
    juce::AudioProcessorEditor* editor = nullptr;
    // The node followed, held until unsubscribed: a node that leaves the graph meanwhile could
    // not be found to unsubscribe from, and would call a deleted frame.
    GraphNode::Ptr followed;
    Mode mode = use;
    juce::Colour colour;
    juce::ComponentDragger dragger;
    GridComponentBoundsConstrainer constrainer;
    MultiEditor& owner;
    bool selected = false;
    juce::String caption;
    Status status;
    std::unique_ptr<juce::ResizableCornerComponent> cornerResizer;
    std::unique_ptr<Overlay> overlay;
    bool panelEditor = false;
    int zOrder;
    NodeID nodeId;
    juce::Point<int> pressPoint;
    bool dragging = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Shell)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Shell)
};

} // namespace deduvave
