/*
 * Carries out the creation steps common to the panel editors and supplies their label, background
 * and colour helpers. A derived constructor makes its control and then calls finishCreation, which
 * sizes the editor and replays the properties, so the derived overrides must be ready to run by
 * then. The helpers keep no state beyond the label and the editor's own background colour.
 */
#include "blocks/panel/PanelEditor.h"

#include "engine/properties/NodeProperties.h"
#include "look/CustomLookAndFeel.h"

namespace deduvave
{

PanelEditor::PanelEditor (PanelBlock& block)
    : InternalPluginEditor (block),
      panel (block)
{
}

PanelEditor::~PanelEditor() = default;

void PanelEditor::addLabel()
{
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void PanelEditor::finishCreation (int width, int height, const juce::String& mainColourProperty,
                                  const std::function<void (juce::Colour)>& takeColour)
{
    setResizable (true, true);
    setResizeLimits (10, 10, 32000, 32000);
    setSize (width, height);

    initProperties();

    if (getProperty (mainColourProperty).toString() == PanelBlock::unchosenColour)
    {
        const auto colour = PanelBlock::randomOpaqueColour();
        // The block's cache is filled before the property is stored, because a handler of the
        // change, such as the grid's, recolours from the cache and not from the stored text.
        takeColour (colour);
        setProperty (mainColourProperty, PanelBlock::colourText (colour), true);
    }
}

juce::Colour PanelEditor::darkOf (juce::Colour c) noexcept
{
    // Each product is truncated: 200 becomes 66 and 255 becomes 85.
    return juce::Colour ((juce::uint8) (c.getRed() * 0.33333334f), (juce::uint8) (c.getGreen() * 0.33333334f),
                         (juce::uint8) (c.getBlue() * 0.33333334f), c.getAlpha());
}

juce::String PanelEditor::labelText (const juce::String& name, bool showLabel, bool showValue,
                                     const juce::String& separator, const juce::String& valueText)
{
    juce::String text = showLabel ? name : juce::String();
    if (showLabel && showValue)
        text << separator;
    if (showValue)
        text << valueText;
    return text;
}

juce::String PanelEditor::displayName()
{
    const auto name = getProperty (NodeProperties::displayName);
    // A missing name falls back to the block's, but an empty text that was set is kept.
    return name.isVoid() ? panel.getName() : name.toString();
}

void PanelEditor::setBackdrop (juce::Colour back)
{
    removeColour (juce::ResizableWindow::backgroundColourId);
    if (back.getAlpha() != 0)
        setColour (juce::ResizableWindow::backgroundColourId, CustomLookAndFeel::backdropOf (*this).overlaidWith (back));
}

void PanelEditor::fillBackground (juce::Graphics& g, const juce::String& colourText)
{
    const auto colour = juce::Colour::fromString (colourText);
    if (colour.getAlpha() != 0)
        g.fillAll (colour);
}

} // namespace deduvave
