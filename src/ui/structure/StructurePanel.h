#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "document/GraphHolderDocument.h"
#include "engine/gui_seams/SettlingTimer.h"
#include "ui/structure/BlockGestures.h"
#include "ui/structure/BlocksMenu.h"
#include "ui/structure/CanvasBlockMenu.h"
#include "ui/structure/CanvasGrid.h"
#include "ui/structure/LongPress.h"
#include "ui/structure/RubberBand.h"
#include "ui/structure/SelectedSet.h"
#include "ui/structure/ShownLevel.h"
#include "ui/structure/StructureEdits.h"

namespace deduvave
{

class CanvasCommands;
class CanvasSync;
class CanvasViewport;
class ConnectorComponent;
class EditorTabs;
class MainHostWindow;
class PinComponent;
class ProcessingBlockComponent;
class WireDrag;

/** The canvas of the structure editor: one block component per graph node and one wire
    component per connection, of every macro level (those of other levels exist but are
    hidden). The graph is the truth; the canvas only shows it, keeps the selection, drags
    wires, and files the user's edits through its undo manager.

    The shown macro level is kept as the Macro block's node id and looked up again after every
    rebuild, so no pointer to a block component outlives the component.

    Threads: message thread only. Graph edits that may come from elsewhere (script host
    controls) go through postEdit(), which brings them here. */
class StructurePanel : public juce::Component,
                       public juce::ChangeListener,
                       public juce::ChangeBroadcaster,
                       public juce::ApplicationCommandTarget
{
public:
    using Connection = AudioProcessorGraph::Connection;
    using NodeAndChannel = AudioProcessorGraph::NodeAndChannel;

    static constexpr int gridSize = 32;          // grid lines and the arrow-key step
    static constexpr int snapDistance = 8;       // a dragged block snaps within this of a line
    static constexpr int blockMenuBase = BlocksMenu::itemBase;
    static constexpr int importMacroItem = CanvasBlockMenu::importMacroItem;

    /** The canvas's commands, in the order getAllCommands lists them. */
    enum CommandIDs
    {
        undoCommand = 0x30800, redoCommand = 0x30900, deleteCommand = 0x30700,
        toggleCompactCommand = 0x31000, toggleAllCompactCommand = 0x31100,
        allowMultipleWiresCommand = 0x30510, showPortsActivityCommand = 0x39100,
        verticalCommand = 0x30520, horizontalCommand = 0x30530,
        toggleMacroCommand = 0x31300, showParentLevelCommand = 0x31400,
        exportMacroCommand = 0x34050, importMacroCommand = 0x34000,
        showEditorAsTabCommand = 0x31500, showEditorAsWindowCommand = 0x31600,
        copyCommand = 0x30710, cutCommand = 0x30720, pasteCommand = 0x30730,
        renameCommand = 0x30740, showConnectorsCommand = 0x32100
    };

    /** The document and the list must outlive the canvas; the settings (user settings file:
        "useGrid", "orientation", "showPortsActivity") may be null, and the defaults hold. */
    StructurePanel (GraphHolderDocument& document, juce::KnownPluginList& knownPlugins,
                    juce::PropertySet* settings = nullptr);
    ~StructurePanel() override;

    //==============================================================================
    GraphHolderDocument& getDocument() noexcept                { return document; }
    AudioProcessorGraph& getGraph() noexcept                   { return document.getGraph(); }
    juce::KnownPluginList& getKnownPluginList() noexcept       { return knownPlugins; }
    juce::PropertySet* getSettings() const noexcept            { return settings; }
    juce::UndoManager& getUndoManager() noexcept               { return undoManager; }
    /** Every edit of the canvas goes through these, each one undo step. */
    StructureEdits& getEdits() noexcept                        { return edits; }
    SelectedSet& getSelection() noexcept                       { return selection; }
    /** The scrolling frame that shows this canvas (the canvas does not own it; it owns the frame). */
    juce::Viewport& getViewport() noexcept;
    /** Held while a block rebuilds its pins and while the activity display walks them. */
    juce::CriticalSection& getComponentLock() noexcept         { return componentLock; }

    /** 0 vertical (signals flow down), 1 horizontal: the project's "orientation" when it has
        one, else the user setting (default 0). */
    int getOrientation() const;
    /** The user setting "useGrid" (default true). */
    bool isUsingGrid() const;

    bool getAllowMultipleWires() const noexcept                { return allowMultipleWires; }
    void setAllowMultipleWires (bool allow) noexcept           { allowMultipleWires = allow; }
    bool getShowConnectors() const noexcept                    { return showConnectors; }
    void setShowConnectors (bool show);

    /** The main window as an opaque handle for the blocks (null until the shell sets it). */
    void setMainWindow (MainHostWindow* window) noexcept      { mainWindow = window; }
    MainHostWindow* getMainWindow() const noexcept             { return mainWindow; }

    /** The workspace's tabs, where block editors can dock (null: every editor opens in a window). */
    void setEditorTabs (EditorTabs* tabs) noexcept             { editorTabs = tabs; }
    EditorTabs* getEditorTabs() const noexcept                 { return editorTabs; }

    /** The properties side panel, which shows the rows of the selected block or wire (null:
        none). The panel must outlive every item it is told of, or be taken away first. */
    void setPropertiesPanel (juce::ChangeListener* panel);
    /** Has the properties panel show the item's rows, while the canvas is the tab shown: the
        item tells the panel from then on (a block or wire that is never selected never keeps
        a listener). */
    void showProperties (juce::ChangeBroadcaster& item);

    //==============================================================================
    // Components
    /** Every block and wire: those still waiting to be made after a large project's first
        showing are made first. */
    const juce::OwnedArray<ProcessingBlockComponent>& getBlocks() const;
    const juce::OwnedArray<ConnectorComponent>& getWires() const;
    /** The block component of a node, or null. Constant time once every block is made. */
    ProcessingBlockComponent* findBlock (NodeID nodeId) const;
    /** The block component of a node when it is made, else null; never makes any (for the
        ends of wires, always made, and for what runs while the canvas walks its children). */
    ProcessingBlockComponent* findMadeBlock (NodeID nodeId) const;
    /** The wire following the mouse during a wire drag, or null. */
    ConnectorComponent* getDraggedWire() const noexcept;
    /** The bounds every wire takes: from the canvas's origin, at least as large as the canvas. */
    juce::Rectangle<int> getWireBounds() const noexcept        { return wireBounds; }

    //==============================================================================
    // Synchronisation with the graph
    /** -1: full synchronisation; a node id: refresh that block and its wires and bring them to
        the front; anything else: nothing. Nothing at all while the canvas has no width. */
    void updateComponents (juce::int64 which);
    /** Restores scroll position and size from the current level's geometry properties. */
    void setBoundsFromProperties();
    /** Clears undo history and selection and announces it; with true also deletes every
        component (before a project load). */
    void cleanUp (bool deleteComponents);
    /** Sizes the canvas to the visible area and the blocks of the shown level, plus 32 pixels
        and the width an open side panel covers on the right. */
    void shrinkPanel();
    /** The width of the view an open side panel covers on its right (0 when none is open):
        the canvas reaches that much further, so that any block can be scrolled clear of it. */
    void setCoveredOnRight (int width);
    /** The width an open side panel covers on the left of the canvas's tab (0 when none is
        open). Scrolling cannot uncover what lies left of the canvas's start, so the view begins
        beside the panel instead: see getViewArea. */
    void setCoveredOnLeft (int width) noexcept                 { coveredOnLeft = juce::jmax (0, width); }
    /** Where the view goes in the tab's content area: beside an open left panel. */
    juce::Rectangle<int> getViewArea (juce::Rectangle<int> tabContentArea) const noexcept
    {
        return tabContentArea.withTrimmedLeft (juce::jmin (coveredOnLeft, juce::jmax (0, tabContentArea.getWidth() - gridSize)));
    }
    /** Brings the hidden send/receive links in line with the blocks. */
    void updateTeleports();

    //==============================================================================
    // Wire dragging (from pins and wire ends)
    void beginConnectorDrag (NodeAndChannel source, NodeAndChannel destination,
                             bool sourceUniversal, bool destinationUniversal, const juce::MouseEvent& e);
    void dragConnector (const juce::MouseEvent& e);
    void endDraggingConnector (const juce::MouseEvent& e);

    //==============================================================================
    // Macro levels
    /** The block of the Macro whose level is shown, or null at the top level. */
    ProcessingBlockComponent* getCurrentMacro() const;
    /** The node id of that Macro; invalid at the top level. */
    NodeID getCurrentMacroId() const noexcept                  { return edits.getCurrentMacro(); }
    /** Shows the level inside the Macro block (null: the top level). */
    void goInsideMacro (ProcessingBlockComponent* macro);
    /** Shows the parent level; nothing at the top level. */
    void goUp();
    /** The breadcrumb: "Top", then the names of the Macro blocks down to the shown one. */
    void updateMacroLevelLabel()                               { shownLevel.updateLabel(); }
    juce::String getMacroLevelText() const                     { return shownLevel.getLabelText(); }

    //==============================================================================
    // Selection
    juce::Array<NodeID> getSelectedNodes() const;
    juce::Array<Connection> getSelectedConnections() const;
    /** Takes every selected wire of the node (either end, real or shown) out of the selection. */
    void unselectNodeConnections (NodeID nodeId);

    //==============================================================================
    // Edits of the canvas (filed through the undo manager)
    void addPluginAction (juce::Point<int> point, const juce::PluginDescription& description);
    void createNewPlugin (const juce::PluginDescription& description, juce::Point<int> point,
                          juce::uint32 parentMacroId = 0, juce::uint32 nodeId = 0,
                          std::function<void (NodeID)> completion = {});
    void addConnectionAction (const Connection& connection);
    void deleteConnectionAction (const Connection& connection);
    /** Deletes the selected wires' connections. */
    void deleteConnectionsAction();
    /** Deletes the selected wires, then the selected blocks. */
    void deletePluginsAction();
    /** Moves a block as the arrow keys do: marks the document changed. */
    void moveNodeAction (NodeID nodeId, juce::Point<int> position);
    /** Tells the edits which blocks and wires are selected on the canvas. */
    void reportSelection();

    /** Runs a graph edit on the message thread: at once there, else posted; dropped when the
        canvas is gone by then. */
    void postEdit (std::function<void (StructurePanel&)> edit);

    /** Macro files; their handlers are installed by whoever owns the file format. */
    void exportModule();
    void importModule();
    std::function<void()> exportMacroHandler, importMacroHandler;

    //==============================================================================
    // Block menu of the empty canvas
    /** The main window's Blocks menu, which the empty canvas offers too; it must outlive the
        canvas. Null, or not built yet: the canvas makes one of its own from the catalogue and
        the known plug-ins (no device nodes, which only the main window knows). */
    void setBlocksMenu (const BlocksMenu* mainWindowMenu) noexcept   { blockMenu.setShared (mainWindowMenu); }
    /** The block menu last shown on the empty canvas (null before the first). */
    const juce::PopupMenu* getShownBlockMenu() const noexcept  { return blockMenu.getShown(); }
    /** The block types the block menu offers, in the order of its item ids. */
    const juce::Array<juce::PluginDescription>& getBuiltInDescriptions()  { return blockMenu.getTypes(); }
    /** The description a block-menu result stands for (empty when none). */
    juce::PluginDescription descriptionForMenuResult (int result)         { return blockMenu.describe (result); }

    //==============================================================================
    // Activity display and processing
    void setPortsActivityTimer (bool ignored = true);
    void setProcessing (bool suspend);
    void activated();
    void deactivated();

    //==============================================================================
    // Component
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Commands: the canvas's own, the others pass on to the first parent that is a target
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    bool isRubberBandActive() const noexcept                   { return rubberBand.isActive(); }
    juce::Point<int> getLastMouseDownPoint() const noexcept    { return lastMouseDown; }

private:
    void stopActivityDisplay();
    /** Lights and puts out the pins' activity; true when any pin changed or is still lit. */
    bool refreshActivity();
    void setActivityBookkeeping (bool enabled);
    /** Turns every block's activity bookkeeping off unless the display runs. */
    void quietActivityWhileStopped();
    void tellMenusChanged();

    /** Polls the pins' activity: every 100 ms while pins light up or go out, slowing to 400 ms
        within three seconds once none has (the audio thread cannot wake the canvas). */
    struct ActivityPoll final : SettlingTimer
    {
        explicit ActivityPoll (StructurePanel& p) : SettlingTimer ({ 100, 400, 10 }), panel (p) {}
        bool tick() override { return panel.refreshActivity(); }
        StructurePanel& panel;
    };
    ActivityPoll activityPoll { *this };

    // the helpers along the canvas's seams: they work on its components and state
    friend class CanvasSync;
    friend class CanvasCommands;
    friend class SelectedSet;
    friend class WireDrag;         // takes wires from and gives them to the synchronisation
    friend class CanvasViewport;   // sizes the canvas and keeps where the view is

    /** Deletes every block and wire at once (the canvas closing, another project opening). */
    void deleteAllComponents();

    /** A new size for the canvas, at the same place: what its image holds stays drawn. */
    void resizeKeepingWhatIsDrawn (int width, int height);

    // what the canvas does when the edits change the level or the selection
    void showEditedLevel();
    void showEditedSelection();

    CanvasGrid grid;
    GraphHolderDocument& document;
    juce::UndoManager undoManager;
    StructureEdits edits { document, undoManager };
    ShownLevel shownLevel { document, edits };
    BlockGestures blockGestures { edits };
    bool allowMultipleWires = false;
    juce::CriticalSection componentLock;
    MainHostWindow* mainWindow = nullptr;
    EditorTabs* editorTabs = nullptr;
    juce::ChangeListener* propertiesPanel = nullptr;
    int orientationCache = 0;
    bool showConnectors = true;
    std::unique_ptr<CanvasViewport> viewport;
    juce::KnownPluginList& knownPlugins;
    juce::PropertySet* settings;
    SelectedSet selection;
    int coveredOnRight = 0, coveredOnLeft = 0;
    juce::OwnedArray<ProcessingBlockComponent> blocks;
    juce::OwnedArray<ConnectorComponent> wires;
    RubberBand rubberBand { blocks, selection };
    // Far beyond any canvas a project makes (the canvas clips its wires), and grown should one
    // get larger: resizing a wire asks the window system a question, a round trip.
    juce::Rectangle<int> wireBounds { 1 << 22, 1 << 22 };
    std::unique_ptr<WireDrag> wireDrag;   // its wire goes before the other wires
    std::unique_ptr<CanvasSync> canvasSync;
    std::unique_ptr<CanvasCommands> canvasCommands;
    CanvasBlockMenu blockMenu { *this };
    juce::Point<int> lastMouseDown, longPressPoint;
    LongPress longPress { [this] { blockMenu.show (longPressPoint); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (StructurePanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StructurePanel)
};

} // namespace deduvave
