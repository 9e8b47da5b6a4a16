#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "document/PluginGUIType.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/block/GraphRole.h"
#include "inspector/PropertyComponentsExposer.h"
#include "ui/structure/BlockEditorOpener.h"
#include "ui/structure/BlockMenu.h"
#include "ui/structure/BlockPins.h"
#include "ui/structure/ComponentWithProperties.h"
#include "ui/structure/LongPress.h"
#include "ui/structure/Selectable.h"

namespace deduvave
{

class FilterButton;
class GraphHolderDocument;
class PinComponent;
class StructurePanel;

/** One graph node on the canvas: a coloured body with its label, icon, power and edit
    buttons, and its pins. It holds the node's id, never the node, and looks the node up when
    it needs it; name, colour, note, compact view, bypass and position live as node
    properties, so they travel with the project, undo snapshots and the clipboard.

    Everything that runs later (menu choices, prompts, posted messages) holds the component
    through a SafePointer and finds the node again by id, so it does nothing once either is gone.

    Its jobs have classes of their own, which it owns and its methods hand to: the pins
    (BlockPins), the context menu and its prompts (BlockMenu), where the editor shows
    (BlockEditorOpener); its outline is a BlockOutline. Message thread. */
class ProcessingBlockComponent : public juce::Button::Listener,
                                 public juce::TooltipClient,
                                 public juce::AudioProcessorParameter::Listener,
                                 public Selectable,
                                 public juce::ActionListener,
                                 public PropertyComponentsExposer,
                                 public juce::ChangeBroadcaster,
                                 public ComponentWithProperties
{
public:
    /** The node must exist in the canvas's graph. */
    ProcessingBlockComponent (StructurePanel& canvas, NodeID nodeId);
    ~ProcessingBlockComponent() override;

    //==============================================================================
    NodeID getNodeId() const noexcept                             { return nodeId; }
    /** The node's "uuid" as read at construction. */
    const juce::String& getNodeUuid() const noexcept              { return nodeUuid; }
    /** The processor the component was built for (not owned; may be gone). */
    juce::AudioProcessor* getBuiltForProcessor() const noexcept   { return processor; }
    /** The live node, or null when it left the graph. */
    GraphNode* getNode() const;
    StructurePanel& getCanvas() const noexcept                    { return canvas; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }
    juce::Colour getBlockColour() const noexcept                  { return blockColour; }
    juce::Label& getNameLabel() noexcept                          { return nameLabel; }
    FilterButton* getPowerButton() const noexcept                 { return powerButton.get(); }
    FilterButton* getEditButton() const noexcept                  { return editButton.get(); }
    /** The block's icon; made when the block is first shown (a Macro's port blocks wait
        for their level), null before and for a block without one. */
    juce::Drawable* getIcon() const noexcept                      { return icon.get(); }
    const juce::Path& getFramePath() const noexcept               { return framePath; }
    /** The frame and the coloured body as they show now (see-through over the canvas when
        bypassed): pin labels sit on the frame, pin marks on the body. */
    juce::Colour getFrameColour() const;
    juce::Colour getBodyColour() const;
    const juce::Path& getBodyPath() const noexcept                { return bodyPath; }

    ProcessingBlockComponent* getParentMacro() const noexcept    { return parentMacro; }
    void setParentMacro (ProcessingBlockComponent* macro);
    bool haveMacroPortsChanged() const noexcept                   { return macroPortsChanged; }

    const juce::OwnedArray<PinComponent>& getPins() const noexcept  { return pinLayout.getPins(); }
    bool isCompact() const noexcept                               { return compact; }
    bool hasInputs() const noexcept   { return pinLayout.getNumIns() > 0; }
    bool hasOutputs() const noexcept  { return pinLayout.getNumOuts() > 0; }
    /** How far the component's left edge lies right of its node position. */
    int getPositionOffset() const;

    /** A node property read where the node keeps it (its block's own store, for internal
        blocks), without the type test GraphNode makes on every read: a synchronisation of a
        large canvas reads thousands. The name should be a String that lives on, not a literal. */
    static juce::var readNodeProperty (GraphNode& node, const juce::String& name, const juce::var& defaultValue);
    /** The node's position on the canvas, as the document stores it. */
    static juce::Point<int> readNodePosition (GraphNode& node);
    /** What the block is to the graph's structure (its processor's role, read at construction). */
    GraphRole getRole() const noexcept                            { return role; }
    /** Whether the block stands for a Macro. */
    bool isMacro() const noexcept                                 { return role == GraphRole::macro; }

    /** The node's bypass: its processor's bypass parameter when it has one, else its flag. */
    static bool isNodeBypassed (const GraphNode* node);
    /** The canonical text of a colour in "dominantColour": lower-case ARGB hex, no prefix. */
    static juce::String colourToText (juce::Colour colour);
    /** The colour a block starts with, by its description's category and its processor's role. */
    static juce::Colour defaultColourFor (const juce::String& category, GraphRole role);

    //==============================================================================
    juce::String getDisplayName() const;
    void setDisplayName (const juce::String& name, bool force);
    void nameChanged();
    /** The label text cut to fit a tab (narrower than 265 pixels in the label font). */
    juce::String getShortenedName() const;
    bool updateSize (bool keepWidth);
    void updateShape();
    void toggleCompactView (bool shouldBeCompact, bool useGiven, bool force);

    /** Re-reads the processor's pin counts and rebuilds the pins when they changed. */
    void updatePins();
    /** Places every pin inside the block. */
    void updatePinsPositions();
    /** Rebuilds a Macro block's pins from the port blocks inside it. */
    void updateMacroPorts (bool force);
    /** The canvas point where a wire ends at the pin with that channel on that side;
        (-10000, -10000) when no such pin exists. */
    juce::Point<float> getPinPos (int channelIndex, bool isInput) const;

    //==============================================================================
    // What the user does with the block
    void showPopupMenu (const juce::MouseEvent* e);
    /** Runs a context menu choice (as the menu does when it closes). */
    void handleMenuResult (int result, const juce::MouseEvent* e);
    void renameBlock();
    void editNote();
    /** The power button's switch: node bypass, "bypassed" property, both buttons' look, and for
        a Macro block every block inside it. */
    void setBypass (bool shouldBeBypassed);

    // Editors: in a window, or docked in one of the workspace's tabs
    void showWindow (PluginGUIType kind, bool inWindow);
    void showEditor (bool windowPreferred, bool toggle);
    void detachEditorToWindow();

    enum MenuItems
    {
        deleteItem = 1, disconnectItem = 2, toggleBypassItem = 3, toggleCompactItem = 4, renameItem = 5,
        exportItem = 6, noteItem = 7, showAsTabItem = 10, showProgramsItem = 11, showParametersItem = 12,
        showAsWindowItem = 13, configureItem = 14, configureIOItem = 20
    };
    /** The context menu as it would open now (for the menu itself and its tests). */
    juce::PopupMenu buildPopupMenu (bool withMouseEvent) const;

    //==============================================================================
    void buttonClicked (juce::Button* button) override;
    juce::String getTooltip() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    void childBoundsChanged (juce::Component*) override;
    void update (bool force) override;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}
    void actionListenerCallback (const juce::String& message) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void internalSetProperty (const juce::String& name, const juce::var& value) override;
    juce::var internalGetProperty (const juce::String& name, const juce::var& defaultValue) const override;

    /** The grid rule of a block drag: each axis snaps when within 8 pixels of a 32-pixel line;
        for a block with inputs the component's left edge, 14 right of x, is what snaps. */
    static juce::Point<int> snapToGrid (juce::Point<int> p, bool blockHasInputs);

private:
    /** Repaints the canvas where the block was drawn last and where it is now. */
    void repaintWhereDrawn();
    juce::Rectangle<int> drawnBounds;

    void makeIcon();
    void placeIcon();
    void refreshLabel();
    juce::Colour getIconColour() const;
    juce::String labelTextFor (const juce::String& displayName, bool atConstruction) const;

    StructurePanel& canvas;
    GraphHolderDocument* document;
    NodeID nodeId;
    // The jobs of the block: its pins, its menu, its editor's place.
    BlockPins pinLayout;
    BlockMenu menu;
    BlockEditorOpener editorOpener;
    juce::String nodeUuid;
    juce::Label nameLabel;
    juce::AudioProcessor* processor = nullptr;
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    bool listensToActions = false;
    ProcessingBlockComponent* parentMacro = nullptr;
    std::unique_ptr<FilterButton> powerButton, editButton;
    bool macroPortsChanged = false;
    juce::Point<int> dragStart;
    juce::Font labelFont { 13.0f, juce::Font::bold };
    std::unique_ptr<juce::Drawable> icon;
    juce::String iconKey;
    bool hasIcon = false;
    bool compact = false;
    GraphRole role = GraphRole::none;
    juce::PluginDescription description;
    juce::Path framePath, bodyPath;
    juce::Colour blockColour;
    LongPress longPress { [this] { showPopupMenu (nullptr); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessingBlockComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingBlockComponent)
};

} // namespace deduvave
