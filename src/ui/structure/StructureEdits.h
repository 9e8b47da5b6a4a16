#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <functional>
#include <memory>
#include <vector>

#include "document/GraphHolderDocument.h"
#include "document/ProjectSnapshot.h"

namespace deduvave
{

/** The edits the structure canvas makes to the project, each one undo step of the undo
    manager it is given: adding and deleting blocks, adding and removing wires, moves,
    properties, bypass, copy, cut and paste, making and dissolving macros, and macro files.

    It knows no components. The canvas tells it the level it shows (as the Macro block's node
    ID, 0 for the top level), the selection (node IDs and wires), the last press point and its
    size; edits tell the canvas back through the callbacks.

    Message thread; the edits scripts may ask for (add and remove a wire, delete the
    selection or some blocks) may be called from any thread and are then posted to the
    message thread. */
class StructureEdits
{
public:
    /** Both must outlive this object. */
    StructureEdits (GraphHolderDocument& document, juce::UndoManager& undoManager);
    ~StructureEdits();

    GraphHolderDocument& getDocument() noexcept         { return document; }
    juce::UndoManager& getUndoManager() noexcept         { return undoManager; }

    //==============================================================================
    // What the canvas shows

    /** The Macro block whose level is shown; 0 for the top level. */
    NodeID getCurrentMacro() const noexcept              { return currentMacro; }
    /** Sets the level the canvas shows; a node that is no Macro block of the graph means the
        top level. Tells onLevelChanged when the level changes. */
    void showLevel (NodeID macro);
    /** The breadcrumb of the level shown: "Top", then " -> " and a macro's shown name
        ("displayName", else its type) for each level down to it: "Top -> A -> B". */
    juce::String getLevelLabel() const;
    /** The Macro block a node belongs to ("parentMacro"), 0 for the top level or an unknown node. */
    NodeID getParentMacroOf (NodeID node) const;

    struct Selection
    {
        juce::Array<NodeID> nodes;                 // blocks, in the order they were selected
        std::vector<GraphConnection> connections;  // wires
        bool isEmpty() const noexcept              { return nodes.isEmpty() && connections.empty(); }
        int size() const noexcept                  { return nodes.size() + (int) connections.size(); }
    };

    const Selection& getSelection() const noexcept       { return selection; }
    /** The canvas's selection changed (no callback). */
    void setSelection (Selection newSelection)           { selection = std::move (newSelection); }

    void setLastPressPoint (juce::Point<int> p) noexcept { lastPress = p; }
    juce::Point<int> getLastPressPoint() const noexcept  { return lastPress; }
    /** The canvas size, whose middle takes a macro made of no blocks. */
    void setCanvasSize (juce::Point<int> size) noexcept  { canvasSize = size; }

    /** An edit, undo or redo changed the level shown. */
    std::function<void()> onLevelChanged;
    /** An edit chose the selection (add, paste, macro, undo, redo): read getSelection(). */
    std::function<void()> onSelectionChanged;
    /** After every edit, undo and redo (menus, canvas size). */
    std::function<void()> onEdited;
    /** The size of a block's component, for centring blocks on a point; (0, 0) when unknown. */
    std::function<juce::Point<int> (NodeID)> getBlockSize;

    //==============================================================================
    // Edits: each is one undo step

    /** Adds a block at a canvas point on the level shown; the block comes later (the
        processor is made asynchronously), then it is selected and `added` gets its ID.
        A device node that the graph already has adds nothing. */
    void addBlock (const juce::PluginDescription& description, juce::Point<int> position,
                   std::function<void (NodeID)> added = {});
    /** The same at a random place in the middle 60 % of the canvas (a block dropped into an
        editor tab, whose editor the caller opens from `added`). */
    void addBlockAtRandomPlace (const juce::PluginDescription& description, std::function<void (NodeID)> added = {});
    /** Deletes the selected wires and blocks (with the blocks inside selected macros). */
    void deleteSelection();
    /** Deletes the blocks (Macro blocks with their contents) as one step; the rest of the
        selection stays selected. Ids the graph lacks are skipped. From another thread it is
        posted, as deleteSelection is. */
    void deleteBlocks (const juce::Array<NodeID>& blocks);
    void deleteSelectedConnections();
    void addConnection (const GraphConnection& connection);
    void removeConnection (const GraphConnection& connection);
    /** Moves the blocks by delta (arrow keys). */
    void moveBlocks (const juce::Array<NodeID>& nodes, juce::Point<int> delta);
    /** Around an edit made live (a mouse drag): one undo step when the project changed. */
    void beginGesture();
    void endGesture();
    void setNodeProperty (NodeID node, const juce::String& name, const juce::var& value);
    /** Flips the node's bypass, its "bypassed" property with it. */
    void toggleBypass (NodeID node);

    //==============================================================================
    // Clipboard

    /** The selected blocks with everything inside selected macros, and the wires among them. */
    std::unique_ptr<juce::XmlElement> createSelectionXml() const;
    void copy();
    void cut();
    bool canPaste() const noexcept                        { return clipboard != nullptr; }
    const juce::XmlElement* getClipboard() const noexcept { return clipboard.get(); }
    /** Pastes the element (null: the clipboard) on the level shown, centred on the last
        press point moved by offset; the pasted blocks become the selection. */
    void paste (const juce::XmlElement* xml = nullptr, juce::Point<int> offset = {});

    //==============================================================================
    // Macros

    /** Inside a macro: dissolves it. At the top level: dissolves the one selected Macro
        block, or makes a macro of the selected blocks. One undo step when anything changed. */
    void toggleMacro();

    /** Writes the Macro block (0: the one selected block, which must be a Macro) and its
        contents into a macro file. A failed write is reported and returned. */
    juce::Result exportMacro (NodeID macro, const juce::File& file);
    /** Reads a macro file and pastes it; an unreadable file is reported and returned. */
    juce::Result importMacro (const juce::File& file);
    /** The same with the file chosen by the user (asynchronous). */
    void exportMacroWithChooser (NodeID macro);
    void importMacroWithChooser();

    //==============================================================================
    // Used by the edits and the undo steps

    /** Adds a block now, not as an undo step of its own (dropped files, scripts, and the body
        of addBlock): the processor is made asynchronously; then the block joins the macro
        `parent` (0: the top level), a send or receive block joins the last link, the block is
        centred on the point and selected, and `added` gets its ID. A block whose processor
        arrives after an undo or redo is dropped. */
    void createNewPlugin (const juce::PluginDescription& description, juce::Point<int> position, NodeID parent,
                          NodeID nodeId, std::function<void (NodeID)> added = {});
    /** Removes a block now (not an undo step): Macro blocks with their contents; each node is
        queued for undocking before it goes. */
    void removeNode (NodeID node);
    /** The same for many blocks at once, in time of the blocks removed and their wires: the
        workspace is told once, and the blocks leave the graph's list from its end. */
    void removeNodes (const juce::Array<NodeID>& nodes);
    /** The project as it will be once the graph's posted removals have run
        (GraphHolderDocument::createSnapshot), without the wires `leaveOut` picks. A snapshot of
        the same project as the last one taken or restored is that one, shared. */
    std::shared_ptr<const ProjectSnapshot> createSnapshot (const std::function<bool (const GraphConnection&)>& leaveOut = {});
    /** Puts the project back to a snapshot (undo, redo): nothing selected afterwards. */
    void restore (std::shared_ptr<const ProjectSnapshot> snapshot);
    /** Tells the document and the canvas that an edit is done. */
    void editFinished();
    /** Files an action with the undo manager as a step of its own, or in the last step. */
    void perform (std::unique_ptr<juce::UndoableAction> action, bool beginsStep = true);
    /** Replaces the selection and tells the canvas. */
    void select (Selection newSelection);

private:
    /** Runs the edit now on the message thread, else posts it there (dropped when this is gone). */
    void onMessageThread (std::function<void()> edit);
    void report (const juce::String& title, const juce::String& message) const;
    /** The paste as one undo step holding the element. */
    void pasteElement (std::shared_ptr<const juce::XmlElement> element, juce::Point<int> offset);
    void pasteNow (const juce::XmlElement& element, juce::Point<int> offset);
    void finishAddedBlock (NodeID id, NodeID parent, juce::Point<int> position);
    std::shared_ptr<const ProjectSnapshot> shareWithLatest (std::shared_ptr<const ProjectSnapshot> snapshot);

    GraphHolderDocument& document;
    juce::UndoManager& undoManager;
    NodeID currentMacro;
    Selection selection;
    // Shared with the paste steps that hold it: a copy replaces it, never changes it.
    std::shared_ptr<const juce::XmlElement> clipboard;
    std::shared_ptr<const ProjectSnapshot> gestureBefore;
    // The last snapshot taken or restored: one of the same project is shared with it. Not kept
    // alive here, as the steps that hold it may go.
    std::weak_ptr<const ProjectSnapshot> latestSnapshot;
    juce::Point<int> lastPress, canvasSize;
    juce::uint32 restoreCount = 0;   // a block whose creation finishes after an undo or redo is dropped
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StructureEdits)
    JUCE_DECLARE_NON_COPYABLE (StructureEdits)
};

} // namespace deduvave
