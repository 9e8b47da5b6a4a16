#include "ui/structure/ProcessingBlockComponent.h"

#include "document/GraphHolderDocument.h"
#include "engine/InternalPlugin.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

std::atomic<int> ProcessingBlockComponent::suspensions { 0 };

namespace
{
    constexpr int pinStrip = 12;
    constexpr int pinSpacing = 16;
    constexpr int leftMargin = 28;
}

ProcessingBlockComponent::ProcessingBlockComponent (StructurePanel& c, NodeID id)
    : PropertyComponentsExposer ("ProcessingBlockComponent"),
      canvas (c), document (&c.getDocument()), nodeId (id)
{
    auto* node = getNode();
    jassert (node != nullptr);
    if (node == nullptr)
        return;

    nodeUuid = node->getProperty ("uuid", {}).toString();
    processor = node->getProcessor();
    if (processor != nullptr)
        node->setProperty ("NameID", processor->getName() + " | " + juce::String (id.uid), false);

    blockColour = juce::Colour::fromString (node->getProperty ("dominantColour", "ff4d6a75").toString());

    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    nameLabel.setBorderSize ({});
    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.85f));
    addAndMakeVisible (nameLabel);
    nameChanged();
    updatePins();
}

ProcessingBlockComponent::~ProcessingBlockComponent()
{
    canvas.getSelection().deselect (this);
    const juce::ScopedLock lock (canvas.getComponentLock());
    pins.clear();
}

GraphNode* ProcessingBlockComponent::getNode() const
{
    return document->getGraph().getNodeForId (nodeId);
}

void ProcessingBlockComponent::setParentMacro (ProcessingBlockComponent* macro)
{
    parentMacro = macro;
}

juce::String ProcessingBlockComponent::getDisplayName() const
{
    if (auto* node = getNode())
    {
        const auto shown = node->getProperty ("displayName", {}).toString();
        if (shown.isNotEmpty())
            return shown;
    }
    return processor != nullptr ? processor->getName() : juce::String();
}

void ProcessingBlockComponent::setDisplayName (const juce::String& name, bool force)
{
    if (auto* node = getNode())
        node->setProperty ("displayName", name, true);
    nameChanged();
}

void ProcessingBlockComponent::nameChanged()
{
    nameLabel.setText (getDisplayName(), juce::dontSendNotification);
    updateSize (false);
}

bool ProcessingBlockComponent::updateSize (bool keepWidth)
{
    const auto textWidth = nameLabel.getFont().getStringWidth (nameLabel.getText());
    const int ins = numAudioIns + numMidiIns + numValueIns;
    const int outs = numAudioOuts + numMidiOuts + numValueOuts;
    int w = 0, h = 0;

    if (canvas.getOrientation() == 0)
    {
        w = juce::jmax (textWidth + leftMargin + 12, leftMargin + pinSpacing * juce::jmax (ins, outs) + 8, 100);
        h = 60;
    }
    else
    {
        w = juce::jmax (textWidth + 40, 110);
        h = juce::jmax (44, pinStrip + pinSpacing * juce::jmax (ins, outs) + 8);
    }

    if (keepWidth)
        w = juce::jmax (w, getWidth());

    const bool changed = w != getWidth() || h != getHeight();
    setSize (w, h);
    return changed;
}

void ProcessingBlockComponent::updateShape() { repaint(); }

void ProcessingBlockComponent::toggleCompactView (bool shouldBeCompact, bool, bool)
{
    compact = shouldBeCompact;
    updatePinsPositions();
}

void ProcessingBlockComponent::updatePins()
{
    auto* node = getNode();
    if (node == nullptr || node->getProcessor() == nullptr)
        return;

    const auto counts = node->getPinCounts();
    if (counts.audioIns == numAudioIns && counts.audioOuts == numAudioOuts && counts.midiIns == numMidiIns
        && counts.midiOuts == numMidiOuts && counts.valueIns == numValueIns && counts.valueOuts == numValueOuts
        && ! pins.isEmpty())
        return;

    numAudioIns = counts.audioIns;   numAudioOuts = counts.audioOuts;
    numMidiIns = counts.midiIns;     numMidiOuts = counts.midiOuts;
    numValueIns = counts.valueIns;   numValueOuts = counts.valueOuts;
    buildPins();
    updateSize (false);
    updatePinsPositions();
}

void ProcessingBlockComponent::buildPins()
{
    const juce::ScopedLock lock (canvas.getComponentLock());
    pins.clear();
    auto* block = getNode()->getInternalPlugin();

    auto addSide = [&] (bool isInput, int audio, int midi, int value)
    {
        int index = 0;
        auto add = [&] (int channel)
        {
            AudioProcessorGraph::NodeAndChannel end (nodeId, channel);
            if (block != nullptr)
            {
                const auto& names = isInput ? block->getInputPinNames() : block->getOutputPinNames();
                const auto& labels = isInput ? block->getInputPinLabels() : block->getOutputPinLabels();
                end.pinName = names[index];
                end.pinLabel = labels[index];
            }
            const bool universal = block != nullptr && block->isUniversal (index, isInput);
            auto* pin = pins.add (new PinComponent (canvas, end, isInput, index, universal));
            addAndMakeVisible (pin);
            ++index;
        };
        for (int i = 0; i < audio; ++i) add (i);
        for (int i = 0; i < midi; ++i)  add ((int) midiSignal + i);
        for (int i = 0; i < value; ++i) add ((int) valueSignal + i);
    };

    addSide (true, numAudioIns, numMidiIns, numValueIns);
    addSide (false, numAudioOuts, numMidiOuts, numValueOuts);
}

void ProcessingBlockComponent::updatePinsPositions()
{
    const bool vertical = canvas.getOrientation() == 0;
    for (auto* pin : pins)
    {
        pin->compact = compact;
        const int i = pin->index;
        if (vertical)
            pin->setBounds (leftMargin + i * pinSpacing, pin->isInput ? 0 : getHeight() - pinStrip, pinSpacing - 2, pinStrip);
        else
            pin->setBounds (pin->isInput ? 0 : getWidth() - pinStrip, pinStrip + i * pinSpacing, pinStrip, pinSpacing - 2);
    }
}

void ProcessingBlockComponent::updateMacroPorts (bool) {}

juce::Point<float> ProcessingBlockComponent::getPinPos (int channelIndex, bool isInput) const
{
    for (auto* pin : pins)
    {
        if (pin->isInput != isInput || pin->pin.channelIndex != channelIndex)
            continue;
        const auto r = pin->getBounds().toFloat() + getPosition().toFloat();
        if (canvas.getOrientation() == 0)
            return { r.getCentreX(), isInput ? r.getY() : r.getBottom() };
        return { isInput ? r.getX() : r.getRight(), r.getCentreY() };
    }
    return { -10000.0f, -10000.0f };
}

void ProcessingBlockComponent::buttonClicked (juce::Button*) {}

juce::String ProcessingBlockComponent::getTooltip()
{
    return description.name.isNotEmpty() ? description.name : getDisplayName();
}

void ProcessingBlockComponent::mouseDown (const juce::MouseEvent&)
{
    if (! isSelected())
    {
        canvas.updateComponents ((juce::int64) nodeId.uid);
        canvas.getSelection().selectOnly (this);
    }
    for (auto* block : canvas.getBlocks())
        if (block->isSelected())
            block->dragStart = canvas.getDocument().getNodePosition (block->nodeId);
}

void ProcessingBlockComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.getDistanceFromDragStart() == 0)
        return;
    const auto delta = e.getOffsetFromDragStart();
    const bool snap = canvas.isUsingGrid() != e.mods.isShiftDown();
    auto snapped = [snap] (int v)
    {
        const int line = (int) std::floor ((v + StructurePanel::snapDistance) / (double) StructurePanel::gridSize) * StructurePanel::gridSize;
        return snap && std::abs (v - line) <= StructurePanel::snapDistance ? line : v;
    };
    for (auto* block : canvas.getBlocks())
        if (block->isSelected())
        {
            const auto p = block->dragStart + delta;
            canvas.getDocument().setNodePosition (block->nodeId, { snapped (p.x), snapped (p.y) });
            canvas.updateComponents ((juce::int64) block->nodeId.uid);
        }
}

void ProcessingBlockComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown() && e.getDistanceFromDragStart() > 0)
    {
        canvas.getDocument().changed();
        canvas.shrinkPanel();
    }
}

void ProcessingBlockComponent::mouseEnter (const juce::MouseEvent&) { repaint(); }
void ProcessingBlockComponent::mouseExit (const juce::MouseEvent&)  { repaint(); }

bool ProcessingBlockComponent::hitTest (int x, int y)
{
    return x >= 0 && y >= 0 && x < getWidth() && y < getHeight();
}

void ProcessingBlockComponent::paint (juce::Graphics& g)
{
    const auto body = getLocalBounds().toFloat().reduced (1.0f, (float) pinStrip * 0.5f);
    g.setColour (blockColour);
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (isSelected() ? juce::Colours::whitesmoke : blockColour.brighter (0.4f));
    g.drawRoundedRectangle (body, 6.0f, isSelected() ? 2.0f : 1.0f);
}

void ProcessingBlockComponent::resized()
{
    nameLabel.setBounds (getLocalBounds().reduced (6, pinStrip).withTrimmedLeft (canvas.getOrientation() == 0 ? leftMargin - 6 : 8));
    updatePinsPositions();
}

void ProcessingBlockComponent::update (bool)
{
    setTopLeftPosition (canvas.getDocument().getNodePosition (nodeId));
}

void ProcessingBlockComponent::timerCallback (int) {}
void ProcessingBlockComponent::actionListenerCallback (const juce::String&) {}
void ProcessingBlockComponent::createPropertyEditors (PropertyListBuilder&, WithProperties*) {}
void ProcessingBlockComponent::onPropertySet (const juce::String&, const juce::var&) {}

void ProcessingBlockComponent::internalSetProperty (const juce::String& name, const juce::var& value)
{
    if (auto* node = getNode())
        node->setProperty (name, value, false);
}

juce::var ProcessingBlockComponent::internalGetProperty (const juce::String& name, const juce::var& defaultValue) const
{
    if (auto* node = getNode())
        return node->getProperty (name, defaultValue);
    return defaultValue;
}

} // namespace deduvave
