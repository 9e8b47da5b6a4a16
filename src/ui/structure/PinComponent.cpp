#include "ui/structure/PinComponent.h"

#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

PinComponent::PinComponent (StructurePanel& p, NodeAndChannel pinIdentity, bool input, int pinIndex, bool universal)
    : pin (std::move (pinIdentity)), isInput (input), index (pinIndex), isUniversal (universal),
      panel (p), document (&p.getDocument()),
      propertyPrefix ((input ? "InPin." : "OutPin.") + juce::String (pinIndex) + ".")
{
    setTooltip (pin.pinName.isNotEmpty() ? pin.pinName : pin.pinLabel);
}

PinComponent::~PinComponent() = default;

void PinComponent::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    const auto kind = signalTypeOf (pin.channelIndex >= 0 ? pin.channelIndex : pin.visibleChannelIndex);
    const auto base = kind == midiSignal ? juce::Colour (0xffd0a040) : kind == valueSignal ? juce::Colour (0xff60b0d0)
                                                                     : juce::Colour (0xffb0d070);
    g.setColour (connected ? colour.withAlpha (1.0f) : base.withAlpha (0.55f));
    g.fillRoundedRectangle (r, 2.0f);
    if (active)
    {
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (r, 2.0f, 1.0f);
    }
}

void PinComponent::mouseEnter (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseEnter (e.getEventRelativeTo (parent));
}

void PinComponent::mouseExit (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseExit (e.getEventRelativeTo (parent));
}

void PinComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    NodeAndChannel loose;
    const auto source = isInput ? loose : pin;
    const auto destination = isInput ? pin : loose;

    bool inUse = false;
    if (auto* node = document->getGraph().getNodeForId (pin.nodeID))
        for (auto& link : isInput ? node->inputs : node->outputs)
            if (link.thisChannel == pin.channelIndex && link.otherNode != nullptr)
                inUse = true;

    if (inUse && ! panel.getAllowMultipleWires())
        return;

    panel.beginConnectorDrag (source, destination, isUniversal && ! isInput, isUniversal && isInput, e);
}

void PinComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        panel.dragConnector (e);
}

void PinComponent::mouseUp (const juce::MouseEvent& e)
{
    panel.endDraggingConnector (e);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void PinComponent::timerCallback() { stopTimer(); }

} // namespace deduvave
