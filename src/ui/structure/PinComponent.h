#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/AudioProcessorGraph.h"

namespace deduvave
{

class GraphHolderDocument;
class StructurePanel;

/** One pin of a block: its identity in the graph, its connected state and colour (set by the
    canvas synchronisation) and its shown activity. A press starts a wire drag on the canvas.
    Message thread. */
class PinComponent : public juce::Component,
                     public juce::SettableTooltipClient,
                     private juce::Timer
{
public:
    using NodeAndChannel = AudioProcessorGraph::NodeAndChannel;

    PinComponent (StructurePanel& panel, NodeAndChannel pin, bool isInput, int index, bool isUniversal);
    ~PinComponent() override;

    /** The key under which the pin's label and note are stored on the node: "InPin.3." ... */
    const juce::String& getPropertyPrefix() const noexcept    { return propertyPrefix; }

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    const NodeAndChannel pin;
    const bool isInput;
    const int index;
    const bool isUniversal;
    int busIndex = 0;
    bool compact = false;
    bool connected = false;
    bool active = false;
    juce::Colour colour;

private:
    void timerCallback() override;

    StructurePanel& panel;
    GraphHolderDocument* document;
    juce::String propertyPrefix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PinComponent)
};

} // namespace deduvave
