/*
 * Fills thin vertical, then horizontal strips across the component, in a tint contrasting with the
 * window background.
 */
#include "ui/structure/CanvasGrid.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

void CanvasGrid::paint (juce::Graphics& g)
{
    constexpr int gridSize = StructurePanel::gridSize;

    // Stays transparent black under a look and feel not derived from V4.
    juce::Colour base = juce::Colours::transparentBlack;
    if (auto* lf = dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel()))
        base = lf->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground);

    g.setColour (base.contrasting (0.777f).withSaturation (0.333f).withAlpha ((juce::uint8) 0x66));
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Starts one step in: a width of three steps gets lines at one and two.
    for (int x = gridSize; x < getWidth(); x += gridSize)
        g.fillRect (juce::Rectangle<float> ((float) x, 0.0f, 0.25f, h));
    for (int y = gridSize; y < getHeight(); y += gridSize)
        g.fillRect (juce::Rectangle<float> (0.0f, (float) y, w, 0.25f));
}

} // namespace deduvave
