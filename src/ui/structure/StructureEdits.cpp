/*
 * Turns canvas commands into undoable steps on the document. Most edits are closures that perform
 * passes to the undo manager; gestures and macro toggling change the project first and then record
 * the snapshots from before and after. The shown level and the selection are kept here and
 * announced through callbacks. Adding a plugin may finish later, so restore counts its runs and a
 * block that arrives after one is removed again. Edits belong on the message thread, and several
 * entry points post themselves there.
 */
#include "ui/structure/StructureEdits.h"
#include "ui/structure/ClipboardXml.h"
#include "ui/structure/MacroEdits.h"
#include "ui/structure/MacroFile.h"
#include "ui/structure/Undoable.h"
#include "engine/graph/MacroPins.h"
#include "engine/trust/ScriptHold.h"
#include "engine/graph/TeleportLinks.h"
#include "engine/threads/ThreadChecks.h"
#include "engine/properties/NodeProperties.h"
#include "engine/graph/WireKey.h"
#include "document/LoadProblems.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_set>

namespace deduvave
{

StructureEdits::StructureEdits (GraphHolderDocument& d, juce::UndoManager& u)
    : document (d), undoManager (u)
{
}

StructureEdits::~StructureEdits() = default;

//==============================================================================
void StructureEdits::showLevel (NodeID macro)
{
    // Checked before the comparison below, so that a shown macro that no longer exists differs
    // from the top level and the change is announced. restore depends on this when it passes the
    // current level in again.
    if (! ClipboardXml::isMacro (document.getGraph().getNodeForId (macro)))
        macro = {};

    if (macro == currentMacro)
        return;

    currentMacro = macro;

    if (onLevelChanged != nullptr)
        onLevelChanged();
}

juce::String StructureEdits::getLevelLabel() const
{
    juce::String text;
    std::set<juce::uint32> seen;   // a file may make a macro its own ancestor

    // Walks from the shown macro outwards and puts each name in front: for B inside A the text is
    // " -> B", then " -> A -> B", and the result is "Top -> A -> B". The walk ends at the top
    // level, at a missing node or at a macro already seen.
    for (auto macro = currentMacro; macro.isValid() && seen.insert (macro.uid).second; macro = getParentMacroOf (macro))
    {
        auto* node = document.getGraph().getNodeForId (macro);

        if (node == nullptr)
            break;

        const auto name = node->getProperty (NodeProperties::displayName).toString();
        text = " -> " + (name.isNotEmpty() ? name : node->getProcessor()->getName()) + text;
    }

    return "Top" + text;
}

NodeID StructureEdits::getParentMacroOf (NodeID id) const
{
    if (auto* node = document.getGraph().getNodeForId (id))
        return ClipboardXml::parentOf (*node);

    return {};
}

void StructureEdits::select (Selection newSelection)
{
    // Stored before the callback runs, so that a listener asking for the selection gets the new
    // one.
    selection = std::move (newSelection);

    if (onSelectionChanged != nullptr)
        onSelectionChanged();
}

// Runs the action at once and gives it to the undo manager. With beginsStep false it joins the
// transaction already open, so one undo takes back both.
void StructureEdits::perform (std::unique_ptr<juce::UndoableAction> action, bool beginsStep)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (beginsStep)
        undoManager.beginNewTransaction();

    // The undo manager owns the action from here on, even if performing it fails.
    undoManager.perform (action.release());
}

void StructureEdits::editFinished()
{
    document.changed();

    if (onEdited != nullptr)
        onEdited();
}

void StructureEdits::report (const juce::String& title, const juce::String& message) const
{
    document.alertUser (title, message);
}

//==============================================================================
std::shared_ptr<const ProjectSnapshot> StructureEdits::shareWithLatest (std::shared_ptr<const ProjectSnapshot> snapshot)
{
    // An undo after a redo, or a step after an undo, takes the project a step already holds.
    if (auto latest = latestSnapshot.lock(); latest != nullptr && latest->holdsTheSameAs (*snapshot))
        return latest;

    // Held weakly, so this does not keep a whole project in memory once no undo step needs it.
    latestSnapshot = snapshot;
    return snapshot;
}

std::shared_ptr<const ProjectSnapshot> StructureEdits::createSnapshot (const std::function<bool (const GraphConnection&)>& leaveOut)
{
    if (leaveOut == nullptr)
        return shareWithLatest (document.createSnapshot());

    // The caller names the wires to drop while the document asks which to keep, hence the
    // negation.
    return shareWithLatest (document.createSnapshot ([&] (const GraphConnection& c) { return ! leaveOut (c); }));
}

void StructureEdits::restore (std::shared_ptr<const ProjectSnapshot> snapshot)
{
    const auto element = snapshot->createXml();

    // Its own text always reads back; were it not to, the project stays as it is.
    if (element == nullptr)
    {
        jassertfalse;
        return;
    }

    // Raised before the document changes, so that a plugin still loading for the replaced state is
    // recognised as outdated when it arrives.
    ++restoreCount;
    // Emptied first, because the old selection may name blocks and wires that the restore takes
    // away.
    select ({});
    document.restoreFromXmlPreserving (*element, {});
    // The project now equals this snapshot, so the next one taken can share it if nothing has
    // changed.
    latestSnapshot = std::move (snapshot);

    // The level shown may have gone with the restore (an undone macro): show the top level.
    showLevel (currentMacro);
    editFinished();
}

//==============================================================================
void StructureEdits::addBlock (const juce::PluginDescription& description, juce::Point<int> position,
                               std::function<void (NodeID)> added)
{
    // An I/O block whose name is already in the graph, upper or lower case alike, is not added
    // twice. The request then ends without an undo step and without calling `added`.
    if (description.pluginFormatName == "I/O")
        for (auto* node : document.getGraph().getNodes())
            if (node->getProcessor()->getName().equalsIgnoreCase (description.descriptiveName))
                return;

    // The block joins the level shown when the step is made.
    perform (std::make_unique<Undoable::Action> (*this, [this, description, position, added]
    {
        createNewPlugin (description, position, currentMacro, {}, added);
    }));
}

void StructureEdits::createNewPlugin (const juce::PluginDescription& description, juce::Point<int> position, NodeID parent,
                                      NodeID nodeId, std::function<void (NodeID)> added)
{
    // The processor may become ready long after this call, when the edits may be gone or the
    // project restored. If generation is 4 and an undo raises restoreCount to 5 meanwhile, the
    // callback sees the difference and removes the block.
    juce::WeakReference<StructureEdits> weak (this);
    const auto generation = restoreCount;

    document.addPlugin (description, position, nodeId, [weak, parent, position, generation, added] (NodeID id)
    {
        auto* self = weak.get();

        if (self == nullptr)
            return;

        // Undone (or redone) before the processor was ready: the block is not wanted.
        if (self->restoreCount != generation)
        {
            self->removeNode (id);
            return;
        }

        self->finishAddedBlock (id, parent, position);

        // Called even when finishAddedBlock found no node for the id, so the callback has to look
        // the node up itself.
        if (added != nullptr)
            added (id);
    });
}

void StructureEdits::addBlockAtRandomPlace (const juce::PluginDescription& description, std::function<void (NodeID)> added)
{
    auto& random = juce::Random::getSystemRandom();
    // nextFloat lies from 0 up to but not including 1, so the factor runs from 0.3 to 0.9: on a
    // canvas 1000 wide, the block is centred between 300 and 900.
    const auto x = random.nextFloat() * 0.6f + 0.3f;
    const auto y = random.nextFloat() * 0.6f + 0.3f;
    addBlock (description, { juce::roundToInt ((float) canvasSize.x * x), juce::roundToInt ((float) canvasSize.y * y) }, std::move (added));
}

// Completes a block once its node exists: level, send/receive link, position and selection, in
// that order. Without a node it does nothing.
void StructureEdits::finishAddedBlock (NodeID id, NodeID parent, juce::Point<int> position)
{
    auto& graph = document.getGraph();
    auto* node = graph.getNodeForId (id);

    if (node == nullptr)
        return;

    // The parent was chosen when the step was made and may have gone since; the block then gets no
    // parent macro and stands at the top level.
    if (ClipboardXml::isMacro (graph.getNodeForId (parent)))
    {
        node->setProperty (NodeProperties::parentMacro, (int) parent.uid, true);
        MacroPins::update (graph, parent);
    }

    if (TeleportLinks::isTeleport (node->getProcessor()))
    {
        // A new send or receive block joins the link of the last one in the graph, and its
        // signal kind unless that carries MIDI.
        GraphNode* last = nullptr;

        // Searches from the end of the graph's list and passes over the new block itself, which is
        // in the graph already and would otherwise be found as its own model.
        for (int i = graph.getNumNodes(); --i >= 0 && last == nullptr;)
            if (auto* other = graph.getNode (i); other != node && TeleportLinks::isTeleport (other->getProcessor()))
                last = other;

        if (last == nullptr)
        {
            node->setProperty (NodeProperties::displayName, "Tp", true);
        }
        else
        {
            node->setProperty (NodeProperties::displayName, last->getProperty (NodeProperties::displayName, last->getProcessor()->getName()), true);
            const auto kind = last->getProperty (NodeProperties::signalType);

            if ((int) kind != (int) midiSignal)
                node->setProperty (NodeProperties::signalType, kind, true);
        }

        // Comes after the name and the kind are set, so that the links are worked out from the
        // final values.
        TeleportLinks::update (graph);
    }

    const auto size = getBlockSize != nullptr ? getBlockSize (id) : juce::Point<int>();
    // Centres the block on the position: one of 120 by 60 placed at (300, 200) gets its corner at
    // (240, 170). With no size known, the corner itself goes there.
    document.setNodePosition (id, position - size / 2);
    select ({ { id }, {} });
    editFinished();
}

void StructureEdits::removeNode (NodeID id)
{
    removeNodes ({ id });
}

void StructureEdits::removeNodes (const juce::Array<NodeID>& ids)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    auto& graph = document.getGraph();

    // A Macro block goes with everything inside it, nested macros too, the innermost first.
    const auto doomed = ClipboardXml::withContents (graph, ids);

    if (doomed.isEmpty())
        return;

    // The workspace closes the blocks' editor tabs while the nodes still exist: told once for
    // all of them, not once a block. They are queued block by block as asked, each macro after
    // its contents: a block starts a group of its own unless its macro goes too.
    std::unordered_set<juce::uint32> going;
    for (auto id : doomed)
        going.insert (id.uid);

    // Cuts the list into groups, each running up to the next block whose macro stays, and queues
    // every group backwards. If M holds a and b and X stands alone, the list M, a, b, X is queued
    // as b, a, M, X.
    for (int start = 0; start < doomed.size();)
    {
        int end = start + 1;
        while (end < doomed.size() && going.count (getParentMacroOf (doomed[end]).uid) != 0)
            ++end;

        for (int i = end; --i >= start;)
            document.removedNodeIds.add (doomed[i]);

        start = end;
    }
    // Sent synchronously, so that the listeners are done before the first node goes; a posted
    // message would reach them too late.
    document.sendSynchronousChangeMessage();

    // The last first: blocks listed in the graph's order then leave from the end of its list.
    for (int i = doomed.size(); --i >= 0;)
    {
        // The editor goes before its node, since a plugin editor must not outlive its processor.
        document.removePluginEditor (doomed[i]);
        graph.removeNode (doomed[i]);
    }
}

void StructureEdits::onMessageThread (std::function<void()> edit)
{
    if (ThreadChecks::isMessageThread())
        return edit();

    // The edit usually holds a bare this, so the weak reference is checked on the message thread
    // right before it runs. If the edits have gone by then, it is dropped.
    juce::WeakReference<StructureEdits> weak (this);
    juce::MessageManager::callAsync ([weak, edit = std::move (edit)]
    {
        if (weak.get() != nullptr)
            edit();
    });
}

void StructureEdits::deleteSelection()
{
    if (! ThreadChecks::isMessageThread())
        return onMessageThread ([this] { deleteSelection(); });

    // Copied because deleting the wires changes the selection before the blocks get their turn.
    const auto wires = selection.connections;
    const auto blocks = selection.nodes;

    if (! wires.empty())
        deleteSelectedConnections();

    if (! blocks.isEmpty())
    {
        // Opens a transaction of its own only when no wires were deleted just before. With two
        // wires and a block selected, the wires begin the step, the block joins it, and a single
        // undo brings back all three.
        perform (std::make_unique<Undoable::Action> (*this, [this, blocks]
        {
            removeNodes (blocks);
            select ({});
        }), wires.empty());
    }
}

void StructureEdits::deleteBlocks (const juce::Array<NodeID>& blocks)
{
    if (! ThreadChecks::isMessageThread())
        return onMessageThread ([this, blocks] { deleteBlocks (blocks); });

    auto& graph = document.getGraph();
    juce::Array<NodeID> present;
    std::unordered_set<juce::uint32> seen;

    // Unknown ids and repeats are left out; if nothing remains, no empty undo step is made.
    for (auto id : blocks)
        if (graph.getNodeForId (id) != nullptr && seen.insert (id.uid).second)
            present.add (id);

    if (present.isEmpty())
        return;

    perform (std::make_unique<Undoable::Action> (*this, [this, present]
    {
        removeNodes (present);

        // What the user had selected stays so, less what went.
        auto rest = selection;
        // Asks the graph and not the list of deleted blocks, because a macro takes its contents
        // along and those may have been selected too.
        rest.nodes.removeIf ([this] (NodeID id) { return document.getGraph().getNodeForId (id) == nullptr; });
        rest.connections.erase (std::remove_if (rest.connections.begin(), rest.connections.end(), [this] (const GraphConnection& c)
        {
            auto& g = document.getGraph();
            // A wire stays selected only while both its ends exist.
            return g.getNodeForId (c.source.nodeID) == nullptr || g.getNodeForId (c.destination.nodeID) == nullptr;
        }), rest.connections.end());
        select (rest);
    }));
}

void StructureEdits::deleteSelectedConnections()
{
    // The step needs its own copy, as it empties the selection's wires when it runs.
    const auto wires = selection.connections;

    if (wires.empty())
        return;

    perform (std::make_unique<Undoable::Action> (*this, [this, wires]
    {
        for (const auto& c : wires)
            document.getGraph().removeConnection (c);

        auto rest = selection;
        rest.connections.clear();
        select (rest);
    }));
}

void StructureEdits::addConnection (const GraphConnection& connection)
{
    // The whole perform is passed on, not just the graph change, because the undo manager too may
    // only be used on the message thread.
    onMessageThread ([this, connection]
    {
        perform (std::make_unique<Undoable::Action> (*this, [this, connection] { document.getGraph().addConnection (connection); }));
    });
}

void StructureEdits::removeConnection (const GraphConnection& connection)
{
    onMessageThread ([this, connection]
    {
        perform (std::make_unique<Undoable::Action> (*this, [this, connection] { document.getGraph().removeConnection (connection); }));
    });
}

void StructureEdits::moveBlocks (const juce::Array<NodeID>& nodes, juce::Point<int> delta)
{
    perform (std::make_unique<Undoable::Action> (*this, [this, nodes, delta]
    {
        // Blocks that are gone when the step runs are skipped; the others move from where they are
        // at that moment.
        for (auto id : nodes)
            if (document.getGraph().getNodeForId (id) != nullptr)
                document.setNodePosition (id, document.getNodePosition (id) + delta);
    }));
}

void StructureEdits::beginGesture()
{
    // Keeps the project as it was before the drag; endGesture compares against it.
    gestureBefore = createSnapshot();
}

void StructureEdits::endGesture()
{
    if (gestureBefore == nullptr)
        return;

    // Moving it out leaves the member null, so a second endGesture without a new beginGesture does
    // nothing.
    auto before = std::move (gestureBefore);
    auto after = createSnapshot();

    // A drag that ends where it began leaves no undo step.
    if (before->holdsTheSameAs (*after))
        return;

    perform (std::make_unique<Undoable::StateAction> (*this, std::move (before), std::move (after)));
    editFinished();
}

void StructureEdits::setNodeProperty (NodeID id, const juce::String& name, const juce::var& value)
{
    perform (std::make_unique<Undoable::Action> (*this, [this, id, name, value]
    {
        // The step keeps the id, not the node, and looks it up when it runs; a node that has gone
        // is passed over.
        if (auto* node = document.getGraph().getNodeForId (id))
            node->setProperty (name, value, true);
    }));
}

void StructureEdits::toggleBypass (NodeID id)
{
    perform (std::make_unique<Undoable::Action> (*this, [this, id]
    {
        if (auto* node = document.getGraph().getNodeForId (id))
        {
            // Read from the node when the step runs, then written to both its flag and its
            // property so that the two agree.
            const auto bypass = ! node->isBypassed();
            node->setBypassed (bypass);
            node->setProperty (NodeProperties::bypassed, bypass, true);
        }
    }));
}

//==============================================================================
std::unique_ptr<juce::XmlElement> StructureEdits::createSelectionXml() const
{
    return document.createXml (ClipboardXml::withContents (document.getGraph(), selection.nodes));
}

void StructureEdits::copy()
{
    clipboard = createSelectionXml();
}

void StructureEdits::cut()
{
    // Copying has to come first, because the deletion clears the selection that the copy is made
    // from.
    copy();
    deleteSelection();
}

void StructureEdits::paste (const juce::XmlElement* xml, juce::Point<int> offset)
{
    // The step holds the clipboard as it is (a later copy replaces it); any other element it
    // holds a copy of.
    if (xml == nullptr)
        pasteElement (clipboard, offset);
    else
        pasteElement (std::make_shared<const juce::XmlElement> (*xml), offset);
}

void StructureEdits::pasteElement (std::shared_ptr<const juce::XmlElement> element, juce::Point<int> offset)
{
    if (element == nullptr)
        return;

    // The step shares ownership of the element, so it stays readable after the clipboard is
    // replaced.
    perform (std::make_unique<Undoable::Action> (*this, [this, element = std::move (element), offset] { pasteNow (*element, offset); }));
}

void StructureEdits::pasteNow (const juce::XmlElement& element, juce::Point<int> offset)
{
    // The canvas is told of the selection once, at the end: told of an empty one first, it
    // walked every block of the project once more.
    selection = {};
    const auto pasted = ClipboardXml::paste (document, element, currentMacro);

    if (! pasted.problems.isEmpty())
        // A long list is cut to what an alert shows, with the count of the rest.
        report (TRANS ("Some blocks were left out"), LoadProblems::alertText ({}, pasted.problems));

    // The blocks that land on the level shown are centred on the press point; blocks inside
    // pasted macros keep their places on their own levels.
    juce::Array<NodeID> shown;

    for (auto id : pasted.nodes)
        if (getParentMacroOf (id) == currentMacro)
            shown.add (id);

    const auto box = ClipboardXml::boundsOfPositions (document, shown);
    // The press point itself moves, so repeated pastes step away from each other: from (100, 100)
    // with an offset of (20, 20) the first is centred on (120, 120) and the next on (140, 140).
    lastPress += offset;
    const auto delta = lastPress - juce::Point<int> ((box.getX() + box.getRight()) / 2, (box.getY() + box.getBottom()) / 2);

    // Near the top or left edge the group moves as a whole: each block stopping at the edge
    // on its own would squash the layout.
    std::vector<juce::Point<int>> places;
    // Starts at (0, 0), so it only ever records how far the group sticks out past the edge. Places
    // at x -30 and 10 give -30 and end at 0 and 40; places at 50 and 90 leave it at 0 and stay
    // put.
    juce::Point<int> least;

    for (auto id : shown)
    {
        const auto size = getBlockSize != nullptr ? getBlockSize (id) : juce::Point<int>();
        places.push_back (document.getNodePosition (id) + delta - size / 2);
        least = { juce::jmin (least.x, places.back().x), juce::jmin (least.y, places.back().y) };
    }

    // A second loop, because the shift is known only after every block has been placed.
    for (size_t i = 0; i < places.size(); ++i)
        document.setNodePosition (shown[(int) i], places[i] - least);

    select ({ shown, {} });
}

//==============================================================================
void StructureEdits::toggleMacro()
{
    if (selection.isEmpty())
        return;

    // Taken before anything changes, as it becomes the state that undo returns to.
    auto before = createSnapshot();
    auto& graph = document.getGraph();
    MacroEdits::Outcome outcome;

    // Inside a macro the command dissolves the macro shown, whatever is selected in it. At the top
    // level it dissolves a macro selected alone, and otherwise makes a new one from the selected
    // blocks.
    if (currentMacro.isValid())
    {
        // Read first, since the macro's own node can no longer be asked once it is dissolved.
        const auto parent = getParentMacroOf (currentMacro);
        outcome = MacroEdits::dissolve (*this, currentMacro);
        showLevel (parent);
        select ({ outcome.members, {} });
    }
    else if (selection.size() == 1 && selection.nodes.size() == 1
              && ClipboardXml::isMacro (graph.getNodeForId (selection.nodes.getFirst())))
    {
        outcome = MacroEdits::dissolve (*this, selection.nodes.getFirst());
        select ({ outcome.members, {} });
    }
    else
    {
        outcome = MacroEdits::make (*this, selection.nodes, canvasSize);

        if (outcome.changed)
            select ({ { outcome.macro }, {} });
    }

    if (! outcome.changed)
        return;

    // The wires the macro's edge cut go by a posted job: the step's result is without them, so
    // that a redo does not bring them back.
    std::unordered_set<WireKey, WireKeyHash> cuts;
    for (auto& cut : outcome.removed)
        cuts.insert (WireKey::of (cut));
    auto after = createSnapshot ([&cuts] (const GraphConnection& c) { return cuts.count (WireKey::of (c)) != 0; });

    if (! before->holdsTheSameAs (*after))
        perform (std::make_unique<Undoable::StateAction> (*this, std::move (before), std::move (after)));

    editFinished();
}

juce::Result StructureEdits::exportMacro (NodeID macro, const juce::File& file)
{
    // With no macro given, the selection stands in if it is exactly one block and no wires; both
    // counts are needed to rule out a single wire.
    if (! macro.isValid() && selection.size() == 1 && selection.nodes.size() == 1)
        macro = selection.nodes.getFirst();

    if (! ClipboardXml::isMacro (document.getGraph().getNodeForId (macro)))
        return juce::Result::fail ("Select one Macro block to export");

    const auto element = document.createXml (ClipboardXml::withContents (document.getGraph(), { macro }));
    juce::String hash;
    const auto written = MacroFile::write (*element, file, &hash);

    if (written.failed())
        report (TRANS ("Couldn't export macro"), written.getErrorMessage());
    else
        document.trustWrittenFile (file, hash);   // made here: it imports running

    return written;
}

juce::Result StructureEdits::importMacro (const juce::File& file)
{
    juce::String error, hash;
    auto element = MacroFile::read (file, error, &hash);

    if (element == nullptr)
    {
        report (TRANS ("Couldn't import macro"), error);
        return juce::Result::fail (error);
    }

    // A macro file is what people share: its scripts wait, as a project's from elsewhere do,
    // unless the file was made or trusted here as it is.
    const bool trusted = document.isFileTrusted (file, hash);
    {
        // The scope lasts for the paste alone. The paste is performed at once, so the scripts are
        // created while it is in force.
        const ScriptHold::Scope scope (GraphHolderDocument::scriptOrigin (file), trusted);
        pasteElement (std::move (element), {});
    }

    if (! trusted)
        document.offerTrustForScriptsFrom (file, hash);
    // Success means that the file was read. Blocks that could not be pasted are reported by
    // pasteNow and do not make this fail.
    return juce::Result::ok();
}

void StructureEdits::exportMacroWithChooser (NodeID macro)
{
    // Settled before the dialog opens, so that selecting something else meanwhile does not change
    // what is exported.
    if (! macro.isValid() && selection.size() == 1 && selection.nodes.size() == 1)
        macro = selection.nodes.getFirst();

    if (! ClipboardXml::isMacro (document.getGraph().getNodeForId (macro)))
        return;

    // Kept in a member because the chooser has to live until its asynchronous callback has run.
    chooser = std::make_unique<juce::FileChooser> ("Export macro block into a file",
                                                   juce::File::getCurrentWorkingDirectory(), MacroFile::filePattern, true);
    juce::WeakReference<StructureEdits> weak (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [weak, macro] (const juce::FileChooser& fc)
                          {
                              // A cancelled dialog gives an empty file, and nothing is written
                              // then.
                              if (auto* self = weak.get(); self != nullptr && fc.getResult() != juce::File())
                                  self->exportMacro (macro, fc.getResult());
                          });
}

void StructureEdits::importMacroWithChooser()
{
    chooser = std::make_unique<juce::FileChooser> ("Choose a macro file to import...",
                                                   juce::File::getCurrentWorkingDirectory(), MacroFile::filePattern, true);
    juce::WeakReference<StructureEdits> weak (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [weak] (const juce::FileChooser& fc)
                          {
                              // As with export, a cancelled dialog or edits that have gone
                              // meanwhile mean nothing is imported.
                              if (auto* self = weak.get(); self != nullptr && fc.getResult() != juce::File())
                                  self->importMacro (fc.getResult());
                          });
}

} // namespace deduvave
