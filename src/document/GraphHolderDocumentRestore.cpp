// Restoring a graph in place (undo, redo, preset recall) through the restorer, and the windows
// a restored node's keys open or close afterwards.

#include "document/GraphHolderDocument.h"
#include "document/ProjectReader.h"
#include "document/ProjectRestorer.h"
#include "document/ProjectXmlValues.h"
#include "engine/properties/NodeProperties.h"
#include "engine/graph/PinKindChange.h"
#include "engine/threads/ThreadChecks.h"

#include <memory>

namespace deduvave
{

using namespace ProjectXmlValues;
using namespace ProjectXmlHelpers;

void GraphHolderDocument::removeNodesFromGraph (const juce::Array<GraphNode*>& nodes)
{
    if (nodes.isEmpty())
        return;

    // The workspace closes the nodes' editor tabs while they still exist: told once for all,
    // as each notice makes the listeners look at every node.
    juce::Array<NodeID> ids;
    ids.ensureStorageAllocated (nodes.size());
    for (auto* node : nodes)
        ids.add (node->nodeID);

    removedNodeIds.addArray (ids);
    sendSynchronousChangeMessage();

    for (const auto id : ids)
    {
        removePluginEditor (id);
        graph.removeNode (id);
    }
}

void GraphHolderDocument::restoreFromXmlPreserving (const juce::XmlElement& root, juce::String presetUuid)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    reader->problems.clearForRestore();

    // The graph plays on: untouched blocks keep sounding while nodes come and go, and a block
    // whose pins its new state changes waits for the rebuilt sequence (InternalPlugin::changePins).
    for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
        properties.set (key, readInt (root, key, 0));

    {
        // No file is read here: a script runs when it is known, and waits otherwise, under the
        // file it was held from (ScriptHold).

        // The blocks whose pins change settle together: one search for wires that no longer fit
        // and for send and receive links, one rebuild. Each rebuilding for itself would compile
        // the whole graph once per block. Their messages to the canvas (which hands them back to
        // the graph) arrive after the restore: the batch stays open until they have.
        auto pinChanges = std::make_shared<PinKindChange::Batch> (graph);
        restorer->restore (root, presetUuid);
        juce::MessageManager::callAsync ([pinChanges] { pinChanges->end(); });
    }

    // The one rebuild, unless the pin changes' end made it: the held blocks sound again now.
    // Short of memory (a preset or an undo, from the message loop) the old sequence plays on.
    if (graph.isPreparedToRender() && graph.getPendingChangeCount() > 0)
        graph.rebuildNowOrLater();
    loadProblems = reader->problems.getLines();

    // Only what the open (or an earlier restore) did not say; said here, whoever restored.
    for (const auto& line : loadProblems)
        juce::Logger::writeToLog ("Restore: " + line);

    finishRebuildFrom (root, firstChildIgnoringCase (root, "TABS"));

    // After a recall the held scripts of the project are asked about where they now sit.
    if (presetUuid.isNotEmpty())
        offerTrustForHeldScripts();
}

void GraphHolderDocument::runDeferredWindowStep (NodeID nodeId, const juce::String& uuid, PluginGUIType type)
{
    // The node may have left the graph (or been destroyed) since the restore, and its ID may
    // have gone to another: look it up by both (a walk of every node per window step would take
    // the square of a large project's size).
    auto* node = graph.getNodeForId (nodeId);

    if (node == nullptr || node->getProperty (NodeProperties::uuid, juce::String()).toString() != uuid)
        return;

    if ((bool) node->getProperty (WindowKeys::open (type), false))
    {
        if (auto* window = getOrCreateWindowFor (node, type))
        {
            // A place not stored is the one the window chose when it opened.
            const auto readOr = [node] (const juce::String& key, std::function<int()> fallback)
            {
                const auto value = node->getProperty (key, juce::var());
                return value.isVoid() ? fallback() : parseInt (value.toString());
            };

            const auto x = readOr (WindowKeys::lastX (type), [window] { return window->getX(); });
            const auto y = readOr (WindowKeys::lastY (type), [window] { return window->getY(); });
            const auto w = readOr (WindowKeys::lastW (type), [window] { return window->getWidth(); });
            const auto h = readOr (WindowKeys::lastH (type), [window] { return window->getHeight(); });
            window->setBounds (x, y, w, h);
        }
    }
    else if (windowHost != nullptr)
    {
        windowHost->closeNormalOrGenericWindowOf (nodeId);
    }
}

} // namespace deduvave
