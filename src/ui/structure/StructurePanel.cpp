/*
 * Shows one level of the processing graph as blocks and wires on a scrollable canvas and turns
 * mouse, keyboard and menu input into edits. Change messages from the document and the graph go to
 * the sync helper, which keeps the components in step. Edits run in the separate edits object,
 * which calls back here to show the new level, selection and canvas size. Some blocks may still be
 * waiting to be made, so code that needs the full set first tells the sync helper to complete. A
 * separate poll lights pins that carry activity, and runs while processing is on and the display
 * is wanted.
 */
#include "ui/structure/StructurePanel.h"

#include "devices/DeviceManager.h"
#include "engine/block/InternalPlugin.h"
#include "ui/structure/CanvasImageCache.h"
#include "engine/graph/TeleportLinks.h"
#include "ui/structure/CanvasCommands.h"
#include "ui/structure/CanvasSync.h"
#include "ui/structure/CanvasViewport.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/TouchInput.h"
#include "ui/structure/WireDrag.h"

namespace deduvave
{


//==============================================================================
StructurePanel::StructurePanel (GraphHolderDocument& doc, juce::KnownPluginList& known, juce::PropertySet* userSettings)
    : document (doc),
      viewport (std::make_unique<CanvasViewport>()),
      knownPlugins (known),
      settings (userSettings),
      selection (*this),
      wireDrag (std::make_unique<WireDrag> (*this)),
      canvasSync (std::make_unique<CanvasSync> (*this)),
      canvasCommands (std::make_unique<CanvasCommands> (*this))
{
    // The component takes ownership of this image. It is found again by cast when the canvas is
    // resized, and emptied when all components are deleted.
    setCachedComponentImage (new CanvasImageCache (*this));
    grid.setOpaque (false);
    document.addChangeListener (this);
    getGraph().addChangeListener (this);

    // The false keeps the viewport from deleting this panel: the panel owns the viewport, so
    // ownership the other way round would delete it twice.
    viewport->setViewedComponent (this, false);
    viewport->setName ("Structure");
    setPortsActivityTimer();
    // Must follow the attempt to start the poll: if that was refused, this switches off the
    // counting in nodes that already exist.
    quietActivityWhileStopped();

    addAndMakeVisible (grid, 0);
    grid.setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (shownLevel.getLabel());

    // The pointer turns null when the panel is deleted, so a late callback from an edit does
    // nothing instead of reaching a dead canvas.
    juce::Component::SafePointer<StructurePanel> self (this);
    edits.onLevelChanged = [self] { if (self != nullptr) self->showEditedLevel(); };
    edits.onSelectionChanged = [self] { if (self != nullptr) self->showEditedSelection(); };
    edits.onEdited = [self]
    {
        if (self == nullptr)
            return;
        // The components come first: the size worked out below is read from the blocks and wires
        // as they stand after the edit.
        self->updateComponents (-1);
        self->updateMacroLevelLabel();
        if (! self->blocks.isEmpty())
            self->shrinkPanel();
        self->tellMenusChanged();
    };
    edits.getBlockSize = [self] (NodeID id)
    {
        if (self == nullptr)
            return juce::Point<int>();
        // A block just added has no component until the graph's change message arrives: make
        // it now, so the new block is centred on the point by its real size.
        if (self->findBlock (id) == nullptr)
            self->updateComponents (-1);
        auto* block = self->findBlock (id);
        return block != nullptr ? juce::Point<int> (block->getWidth(), block->getHeight()) : juce::Point<int>();
    };
    // The empty ID is 0, which stands for the one selected block rather than a named Macro block.
    exportMacroHandler = [self] { if (self != nullptr) self->edits.exportMacroWithChooser ({}); };
    importMacroHandler = [self] { if (self != nullptr) self->edits.importMacroWithChooser(); };
}

// The poll and the long press stop first so that neither runs on a half-destroyed canvas. The
// listeners go before the components, so that no graph change can start a synchronisation while
// these are being deleted.
StructurePanel::~StructurePanel()
{
    longPress.cancel();
    activityPoll.stopTicking();
    viewport->setViewedComponent (nullptr, false);
    getGraph().removeChangeListener (this);
    document.removeChangeListener (this);
    selection.deselectAll();
    deleteAllComponents();
}

juce::Viewport& StructurePanel::getViewport() noexcept   { return *viewport; }

// Returns 0 or 1, taken from the first source that has a value: the pinned orientation, the
// document's own property, then the user settings. Any non-zero stored value counts as 1, and
// without settings the result is 0.
int StructurePanel::getOrientation() const
{
    // Asked for every pin on every synchronisation: keep the key's pool lookup out of it.
    if (const int pinned = canvasSync->getPinnedOrientation(); pinned >= 0)
        return pinned;
    static const juce::Identifier orientationKey ("orientation");
    if (auto* own = document.properties.getVarPointer (orientationKey))
        return (int) *own != 0 ? 1 : 0;
    return settings != nullptr && settings->getIntValue ("orientation", 0) != 0 ? 1 : 0;
}

bool StructurePanel::isUsingGrid() const
{
    return settings == nullptr || settings->getBoolValue ("useGrid", true);
}

void StructurePanel::setShowConnectors (bool show)
{
    showConnectors = show;
    updateComponents (-1);
}

// Finishes the waiting blocks before looking, so a null result means that the level has no such
// block, not that it is still to be made.
ProcessingBlockComponent* StructurePanel::findBlock (NodeID nodeId) const
{
    canvasSync->complete();
    return canvasSync->findBlock (nodeId);
}

// Looks only among the blocks made so far and triggers no making; null may therefore also mean
// that the block is still waiting.
ProcessingBlockComponent* StructurePanel::findMadeBlock (NodeID nodeId) const
{
    return canvasSync->findBlock (nodeId);
}

// Takes the old panel off the blocks, the wires and a wire being dragged, so none of them calls a
// panel that may be gone. The new panel is not registered here: showProperties adds it to an item
// when that item is shown.
void StructurePanel::setPropertiesPanel (juce::ChangeListener* panel)
{
    if (propertiesPanel != nullptr && propertiesPanel != panel)
    {
        for (auto* block : blocks)
            block->removeChangeListener (propertiesPanel);
        for (auto* wire : wires)
            wire->removeChangeListener (propertiesPanel);
        if (auto* dragged = getDraggedWire())
            dragged->removeChangeListener (propertiesPanel);
    }
    propertiesPanel = panel;
}

void StructurePanel::showProperties (juce::ChangeBroadcaster& item)
{
    // An editor tab in front: the canvas's selection is no concern of the panel's.
    if (propertiesPanel == nullptr || ! viewport->isVisible())
        return;

    item.addChangeListener (propertiesPanel);   // once: a listener is never added twice
    item.sendChangeMessage();
}

// Completes the canvas first, unlike code in this class that reads the blocks member directly and
// sees just those already made.
const juce::OwnedArray<ProcessingBlockComponent>& StructurePanel::getBlocks() const
{
    canvasSync->complete();
    return blocks;
}

const juce::OwnedArray<ConnectorComponent>& StructurePanel::getWires() const
{
    canvasSync->complete();
    return wires;
}

juce::Array<NodeID> StructurePanel::getSelectedNodes() const
{
    juce::Array<NodeID> ids;
    for (auto* item : selection)
        if (auto* block = dynamic_cast<ProcessingBlockComponent*> (item))
            ids.add (block->getNodeId());
    return ids;
}

juce::Array<StructurePanel::Connection> StructurePanel::getSelectedConnections() const
{
    juce::Array<Connection> found;
    for (auto* item : selection)
        if (auto* wire = dynamic_cast<ConnectorComponent*> (item))
            found.add (wire->getConnection());
    return found;
}

// The wires are gathered first and deselected afterwards, because deselecting changes the very
// list being walked.
void StructurePanel::unselectNodeConnections (NodeID nodeId)
{
    juce::Array<ConnectorComponent*> doomed;
    for (auto* item : selection)
        if (auto* wire = dynamic_cast<ConnectorComponent*> (item))
            if (wire->touches (nodeId))
                doomed.add (wire);
    for (auto* wire : doomed)
        selection.deselect (wire);
    reportSelection();
}

// Walks up the parents and tells the nearest one that is a menu model, then stops; without such a
// parent nothing happens.
void StructurePanel::tellMenusChanged()
{
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* model = dynamic_cast<juce::MenuBarModel*> (p))
        {
            model->menuItemsChanged();
            return;
        }
}

//==============================================================================
// Synchronisation with the graph, handed to its helper.
void StructurePanel::updateComponents (juce::int64 which)
{
    // A canvas without width has not been laid out yet, so nothing is made for it. Otherwise -1
    // synchronises everything, a positive number refreshes the node with that ID, and 0 does
    // nothing.
    if (getWidth() == 0)
        return;
    if (which == -1)
        canvasSync->fullSync();
    else if (which > 0)
        canvasSync->refreshOne (NodeID ((juce::uint32) which));
}

// Empties the undo history, the selection and the level together, as steps and node IDs kept from
// the old project would point at things that are no longer there.
void StructurePanel::cleanUp (bool deleteComponents)
{
    undoManager.clearUndoHistory();
    selection.deselectAll();
    edits.setSelection ({});
    edits.showLevel ({});
    sendChangeMessage();
    if (deleteComponents)
        deleteAllComponents();
}

void StructurePanel::deleteAllComponents()
{
    // Deleted one by one, each wire repainted its area into the kept picture, cutting it into
    // ever more pieces, and each child was looked for among tens of thousands: seconds to close
    // a huge level. The picture goes, everything leaves the canvas together, one repaint.
    if (auto* kept = getCachedComponentImage())
        kept->releaseResources();
    // The dragged wire belongs to the drag helper, so the drag ends before the blocks and pins it
    // may refer to are deleted.
    wireDrag->cancel();
    canvasSync->deleteAll();
    repaint();
}

void StructurePanel::updateTeleports()
{
    // While the sync helper takes the update on itself, nothing runs here; otherwise the links are
    // refreshed at once.
    if (! canvasSync->deferTeleports())
        TeleportLinks::update (getGraph());
}

void StructurePanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &document)
        canvasSync->documentChanged();
    else if (source == &getGraph())
    {
        quietActivityWhileStopped();   // the blocks just added
        if (getWidth() > 0)
            canvasSync->graphChanged();
    }
    else if (auto* devices = dynamic_cast<DeviceManager*> (source))
        canvasSync->devicesChanged (*devices);
}

//==============================================================================
// Commands, handed to their helper.
juce::ApplicationCommandTarget* StructurePanel::getNextCommandTarget()
{
    // Commands not handled here pass on to the nearest parent that is a command target.
    return findFirstTargetParentComponent();
}

void StructurePanel::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    canvasCommands->getAllCommands (ids);
}

void StructurePanel::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    canvasCommands->getCommandInfo (commandID, result);
}

bool StructurePanel::perform (const InvocationInfo& info)
{
    return canvasCommands->perform (info);
}

//==============================================================================
void StructurePanel::resized()
{
    grid.setBounds (getLocalBounds());
    // Every wire spans the canvas, and more. Told here rather than each wire listening to the
    // canvas: a listener per wire made every child added or removed call all of them. Each
    // wire resized asks the window system whether the window is minimised, a round trip: the
    // wires' bounds are far larger than a canvas gets and grow by half again should it get
    // larger; they stay when it shrinks (the canvas clips them).
    if (getWidth() > wireBounds.getWidth() || getHeight() > wireBounds.getHeight())
    {
        // Worked example: wires at 1000 x 800 and a canvas now 1100 x 700 give 1500 x 1200, since
        // both sides grow when either is exceeded. From empty bounds the result is just the canvas
        // size.
        const auto grown = [] (int now, int before)
        {
            // In 64 bits: half as large again as a canvas of the largest size still fits an int.
            return (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), juce::jmax ((juce::int64) now, (juce::int64) before * 3 / 2));
        };
        wireBounds = { grown (getWidth(), wireBounds.getWidth()), grown (getHeight(), wireBounds.getHeight()) };
        for (auto* wire : wires)
            wire->setBounds (wireBounds);
    }
    // The wire being dragged is a single component, so it simply follows the canvas size each
    // time.
    if (auto* dragged = getDraggedWire())
        dragged->setBounds (getLocalBounds());
    shownLevel.getLabel().setBounds (0, 4, getWidth(), 12);
    shownLevel.setProperty ("panelWidth", getWidth());
    shownLevel.setProperty ("panelHeight", getHeight());
    edits.setCanvasSize ({ getWidth(), getHeight() });
}

void StructurePanel::paint (juce::Graphics& g)
{
    rubberBand.paint (g);
}

// Sizes the canvas to the visible part of the viewport or, if larger, to the furthest block or
// wire of the level plus a margin. With 200 pixels covered on the right and a block ending at 900,
// the width is at least 1100 plus gridSize, so the block can be scrolled clear of the cover.
void StructurePanel::shrinkPanel()
{
    int w = viewport->getWidth() - viewport->getScrollBarThickness();
    int h = viewport->getHeight() - viewport->getScrollBarThickness();
    auto* current = getCurrentMacro();
    for (auto* block : blocks)
        if (block->getParentMacro() == current)
        {
            w = juce::jmax (w, block->getRight() + gridSize + coveredOnRight);
            h = juce::jmax (h, block->getBottom() + gridSize);
        }
    // A wire may hang below or beside its blocks: it must be reachable by scrolling too.
    for (auto* wire : wires)
        if (wire->isVisible() && ! wire->getDrawnArea().isEmpty())
        {
            // The drawn area is relative to the wire component; adding its position gives canvas
            // coordinates, comparable with the blocks' edges.
            const auto area = wire->getDrawnArea() + wire->getPosition();
            w = juce::jmax (w, area.getRight() + gridSize + coveredOnRight);
            h = juce::jmax (h, area.getBottom() + gridSize);
        }
    canvasSync->extendByWaiting (w, h);
    resizeKeepingWhatIsDrawn (w, h);
}

// Resizes through the cache when there is one, so that the picture already drawn is kept across
// the change of size.
void StructurePanel::resizeKeepingWhatIsDrawn (int width, int height)
{
    if (auto* cache = dynamic_cast<CanvasImageCache*> (getCachedComponentImage()))
        cache->keepDrawnWhileResizing ([&] { setSize (width, height); });
    else
        setSize (width, height);
}

void StructurePanel::setCoveredOnRight (int width)
{
    width = juce::jmax (0, width);
    if (width == coveredOnRight)
        return;
    coveredOnRight = width;
    if (! blocks.isEmpty())
        shrinkPanel();
}

//==============================================================================
void StructurePanel::mouseDown (const juce::MouseEvent& e)
{
    canvasSync->complete();   // the rubber band and the menu's edits see every block
    lastMouseDown = e.getPosition();
    edits.setLastPressPoint (lastMouseDown);
    if (TouchInput::isOnTouchDevice())
    {
        longPressPoint = lastMouseDown;
        longPress.begin();
    }
    // Must be asked before the deselection, after which the count would be 0. The menu model
    // passes the change on asynchronously, so the menus are rebuilt from the emptied selection.
    if (selection.getNumSelected() > 0)
        tellMenusChanged();
    selection.deselectAll();
    // The edits object holds its own copy of the selection, so it is emptied as well; otherwise a
    // delete or copy from the menu could still act on the old blocks.
    edits.setSelection ({});

    if (e.mods.isPopupMenu())
        blockMenu.show (lastMouseDown);
    else
        rubberBand.startAt (e.position);

    sendChangeMessage();
}

void StructurePanel::mouseDrag (const juce::MouseEvent& e)
{
    // On a touch screen a finger is never quite still: up to 5 pixels of movement still count as a
    // long press, more makes it a drag.
    if (TouchInput::isOnTouchDevice() && e.getDistanceFromDragStart() > 5)
        longPress.cancel();
    if (e.mods.isPopupMenu() || e.getDistanceFromDragStart() == 0)
        return;

    // Taken before stretching, because a shrinking band leaves pixels outside its new area; the
    // union repaints both the old and the new outline.
    const auto before = rubberBand.getArea();
    if (rubberBand.stretchTo (e.position))
    {
        reportSelection();
        tellMenusChanged();
    }
    repaint (before.getUnion (rubberBand.getArea()));
}

void StructurePanel::mouseUp (const juce::MouseEvent& e)
{
    longPress.release();
    if (rubberBand.isActive())
    {
        rubberBand.finish();
        repaint (rubberBand.getArea());
    }
    // A double click on the empty canvas leaves the level shown for the one above.
    if (e.getNumberOfClicks() == 2)
        goUp();
}

bool StructurePanel::keyPressed (const juce::KeyPress& key)
{
    canvasSync->complete();
    // Shift swaps the two step sizes: with the grid on, a plain arrow moves by gridSize and shift
    // by 1 pixel; with it off, a plain arrow moves by 1 and shift by gridSize.
    const bool step32 = key.getModifiers().isShiftDown() != isUsingGrid();
    const int s = step32 ? gridSize : 1;
    juce::Point<int> delta;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey)          delta = { 0, -s };
    else if (code == juce::KeyPress::downKey)   delta = { 0, s };
    else if (code == juce::KeyPress::leftKey)   delta = { -s, 0 };
    else if (code == juce::KeyPress::rightKey)  delta = { s, 0 };
    else return false;

    const auto nodes = getSelectedNodes();
    if (! nodes.isEmpty())
        edits.moveBlocks (nodes, delta);
    // Arrow keys count as used even with nothing selected, so they are not passed on to the parent
    // components. Other keys returned false above and are.
    return true;
}

void StructurePanel::exportModule()
{
    if (exportMacroHandler)
        exportMacroHandler();
}

void StructurePanel::importModule()
{
    if (importMacroHandler)
        importMacroHandler();
}

//==============================================================================
void StructurePanel::setPortsActivityTimer (bool)
{
    // Without settings the display counts as wanted. A call while the poll is already ticking, or
    // while processing is off, changes nothing, so callers need not check first.
    if (settings != nullptr && ! settings->getBoolValue ("showPortsActivity", true))
        return;
    if (activityPoll.isTicking() || ! document.isProcessingEnabled())
        return;
    // Counting starts before the poll, so that the first tick already has something to read.
    setActivityBookkeeping (true);
    activityPoll.tickFast();
}

// Besides stopping the poll, puts out the pins still lit: with no further ticks they would
// otherwise stay lit.
void StructurePanel::stopActivityDisplay()
{
    if (! activityPoll.isTicking())
        return;
    activityPoll.stopTicking();
    setActivityBookkeeping (false);
    for (auto* block : blocks)
    {
        for (auto* pin : block->getPins())
            if (pin->active)
            {
                pin->active = false;
                pin->repaint();
            }
    }
}

// Reads the activity of the visible blocks' non-audio pins and repaints just the pins that switch
// between lit and dark. Returns true while a pin is lit or has just changed, and false once
// everything is dark and steady.
bool StructurePanel::refreshActivity()
{
    bool changedOrLit = false;
    const juce::ScopedLock lock (componentLock);
    auto& graph = getGraph();
    for (auto* block : blocks)
    {
        if (! block->isVisible())
            continue;
        auto* node = block->getNode();
        if (node == nullptr || node->getProcessor() == nullptr)
            continue;

        // Inputs and outputs are numbered separately, skipping audio pins: with inputs audio,
        // audio, non-audio, the third pin asks the node for index 0. Internal blocks are asked by
        // the pin's own index instead.
        int nonAudioIn = 0, nonAudioOut = 0;
        for (auto* pin : block->getPins())
        {
            const int channel = pin->pin.channelIndex >= 0 ? pin->pin.channelIndex : pin->pin.visibleChannelIndex;
            if (signalTypeOf (channel) == audioSignal)
                continue;
            const int nonAudioIndex = pin->isInput ? nonAudioIn++ : nonAudioOut++;

            double activity = 0.0;
            // A pin whose node ID differs from its block's leads to a node inside a macro, so the
            // activity is read from that inner node.
            if (pin->pin.nodeID != block->getNodeId())
            {
                // A Macro block's pin stands for the one pin of the port block inside it.
                if (auto* inner = graph.getNodeForId (pin->pin.nodeID))
                    if (auto* port = inner->getInternalPlugin())
                        activity = port->getPinActivity (0, pin->isInput);
            }
            else if (auto* internal = node->getInternalPlugin())
                activity = internal->getPinActivity (pin->index, pin->isInput);
            else
                activity = node->getPinActivity (nonAudioIndex, pin->isInput);

            const bool nowActive = activity > 0.0;
            changedOrLit = changedOrLit || nowActive;
            if (nowActive != pin->active)
            {
                pin->active = nowActive;
                pin->repaint();
                changedOrLit = true;
            }
        }
    }
    return changedOrLit;
}

// Switches the counting in the nodes themselves, and separately in the internal processor where a
// node has one, as each keeps its own flag.
void StructurePanel::setActivityBookkeeping (bool enabled)
{
    // Every node of the graph, those whose blocks are not made yet too. Only changed flags
    // are written: the audio thread reads them on every block.
    for (auto* node : getGraph().getNodes())
    {
        if (node->portsActivityEnabled.load (std::memory_order_relaxed) != enabled)
            node->portsActivityEnabled = enabled;
        if (auto* internal = node->getInternalPlugin())
            if (internal->isPortsActivityEnabled() != enabled)
                internal->setPortsActivityEnabled (enabled);
    }
}

void StructurePanel::quietActivityWhileStopped()
{
    // A block starts out counting its pins' activity; while no display shows it, none pays.
    if (! activityPoll.isTicking())
        setActivityBookkeeping (false);
}

void StructurePanel::setProcessing (bool suspend)
{
    // The argument is the reverse of the document's flag, so "different" means already in the
    // wanted state: enabled and not suspending, or disabled and suspending.
    if (document.isProcessingEnabled() != suspend)
        return;
    // Comes before the timer call below, which refuses to start while the document's processing is
    // off.
    document.setProcessingEnabled (! suspend);
    if (suspend)
        stopActivityDisplay();
    else
        setPortsActivityTimer();
}

// Called when the canvas comes to the front: shows the properties of the first selected item
// again, or sends a plain change message when nothing is selected, and restarts the activity poll.
void StructurePanel::activated()
{
    tellMenusChanged();
    if (selection.getNumSelected() > 0)
    {
        auto* first = selection.getSelectedItem (0);
        if (auto* block = dynamic_cast<ProcessingBlockComponent*> (first))
        {
            // Keyboard focus can go only to a component that is on screen; a selected block may be
            // hidden.
            if (block->isShowing())
                block->grabKeyboardFocus();
            showProperties (*block);
        }
        else if (auto* wire = dynamic_cast<ConnectorComponent*> (first))
            showProperties (*wire);
    }
    else
        sendChangeMessage();
    setPortsActivityTimer();
}

void StructurePanel::deactivated()
{
    stopActivityDisplay();
}

} // namespace deduvave
