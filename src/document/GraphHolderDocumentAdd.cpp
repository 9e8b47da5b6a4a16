// Adding blocks by description, and node positions on the canvas.

#include "document/GraphHolderDocument.h"
#include "document/ProjectXmlHelpers.h"
#include "document/ProjectReader.h"
#include "document/ProjectXmlValues.h"
#include "engine/threads/ThreadChecks.h"
#include "engine/properties/NodeProperties.h"

namespace deduvave
{

void GraphHolderDocument::addPlugin (const juce::PluginDescription& description, juce::Point<int> position,
                                     NodeID requestedId, std::function<void (NodeID)> completion)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    jassert (completion != nullptr);

    // A type the menus still offer may have been blacklisted since (a scan, a crash on testing).
    if (pluginPolicy.isBlacklisted (description))
    {
        alertUser (TRANS ("Couldn't create filter"), pluginPolicy.describe (HostedPluginPolicy::Decision::blacklisted, description));
        return;
    }

    juce::WeakReference<GraphHolderDocument> weak (this);
    const auto generation = projectGeneration;

    formatManager.createPluginInstanceAsync (description, reader->creationSampleRate(), reader->creationBlockSize(),
        [weak, generation, position, requestedId, completion = std::move (completion)]
        (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
        {
            auto* doc = weak.get();

            // A creation that completes after the project was replaced (or the document
            // destroyed) belongs to no graph any more: the instance is simply dropped.
            if (doc == nullptr || doc->projectGeneration != generation)
                return;

            auto id = requestedId;

            if (doc->addFilterCallback (std::move (instance), error, position, id) && completion != nullptr)
                completion (id);
        });
}

bool GraphHolderDocument::addFilterCallback (std::unique_ptr<juce::AudioPluginInstance> instance,
                                             const juce::String& error, juce::Point<int> position, NodeID& nodeId)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (instance == nullptr)
    {
        alertUser (TRANS ("Couldn't create filter"), error);

        return false;
    }

    instance->enableAllBuses();
    const auto editorKind = ProjectXmlHelpers::editorKindFor (*instance);
    const bool suspended = instance->isSuspended();
    auto node = graph.addNode (std::move (instance), editorKind, nodeId);

    if (node == nullptr)
        return false;

    // Read as an open reads the block's element, so that a new block holds what it will once its
    // project is saved and reopened (the keys "uid", "parentMacro", "compactView"..., a state
    // read back): its first save is the save after a reopen.
    juce::XmlElement element ("FILTER");
    element.setAttribute (NodeProperties::xAsInt, position.x);
    element.setAttribute (NodeProperties::yAsInt, position.y);
    element.setAttribute (NodeProperties::bypassed, suspended);
    reader->readNewNode (*node, element);
    nodeId = node->nodeID;
    return true;
}

void GraphHolderDocument::setNodePosition (NodeID nodeId, juce::Point<int> position)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    if (auto* node = graph.getNodeForId (nodeId))
    {
        node->setProperty (NodeProperties::xAsInt, juce::jlimit (0, NodeProperties::maxPosition, position.x), false);
        node->setProperty (NodeProperties::yAsInt, juce::jlimit (0, NodeProperties::maxPosition, position.y), false);
    }
}

juce::Point<int> GraphHolderDocument::getNodePosition (NodeID nodeId) const
{
    if (auto* node = graph.getNodeForId (nodeId))
    {
        const auto read = [node] (const char* key)
        {
            const auto value = node->getProperty (key, 0);
            return value.isString() ? ProjectXmlValues::parseInt (value.toString()) : (int) value;
        };

        return { read (NodeProperties::xAsInt), read (NodeProperties::yAsInt) };
    }

    return {};
}

} // namespace deduvave
