#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

class ConnectorComponent;
class PinComponent;
class StructurePanel;

/** The wire that follows the mouse from a pin, or from a picked-up wire end, to the pin it is
    dropped on, where it becomes the canvas's edit "add connection". A universal pin takes the
    kind of the fixed end. The canvas owns one and hands it the mouse (beginConnectorDrag,
    dragConnector, endDraggingConnector). Message thread. */
class WireDrag
{
public:
    using Connection = AudioProcessorGraph::Connection;
    using NodeAndChannel = AudioProcessorGraph::NodeAndChannel;

    explicit WireDrag (StructurePanel& canvas);
    ~WireDrag();

    void begin (NodeAndChannel source, NodeAndChannel destination,
                bool sourceUniversal, bool destinationUniversal, const juce::MouseEvent& e);
    void drag (const juce::MouseEvent& e);
    void end (const juce::MouseEvent& e);

    /** The wire following the mouse, or null. */
    ConnectorComponent* getWire() const noexcept   { return wire.get(); }
    /** Deletes the wire being dragged, if any. */
    void cancel() noexcept;

private:
    PinComponent* findPinAt (juce::Point<int> canvasPoint) const;
    /** Whether the graph takes the wire (both nodes there, canConnect under the multiple-wires rule). */
    bool graphAccepts (const Connection& c, bool anyKind) const;
    void dropFailed();

    StructurePanel& canvas;
    std::unique_ptr<ConnectorComponent> wire;

    JUCE_DECLARE_NON_COPYABLE (WireDrag)
};

} // namespace deduvave
