// A block that changes its pins while it lives: the canvas follows.
#include "ui/structure/ProcessingBlockComponent.h"

#include "engine/InternalPlugin.h"
#include "engine/PinKindChange.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

void ProcessingBlockComponent::refreshPorts (const juce::String& message)
{
    auto* node = getNode();
    auto* block = node != nullptr ? node->getInternalPlugin() : nullptr;
    if (block == nullptr || ! block->getCustomActions().portsHook)
        return;

    // The graph side (suspension shared by every pin change, wires that no longer fit,
    // send/receive links, render rebuild) is the engine's, once for the pin changes under way
    // together; the canvas follows the pins.
    PinKindChange::handleMessage (canvas.getGraph(), nodeId, message);

    if (message == "postRefreshPorts" && getNode() != nullptr)
    {
        updatePins();
        canvas.updateComponents ((juce::int64) nodeId.uid);
    }
}

} // namespace deduvave
