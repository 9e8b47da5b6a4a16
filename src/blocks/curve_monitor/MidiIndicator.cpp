/*
 * Marks the last mapped message on top of the curve, letting mouse clicks through.
 */
#include "blocks/curve_monitor/MidiIndicator.h"

namespace deduvave
{

MidiIndicator::MidiIndicator()
{
    setInterceptsMouseClicks (false, false);
}

void MidiIndicator::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float x = w * (float) lastInputValue / 127.0f;
    const float y = h - h * (float) lastOutputValue / 127.0f;

    g.setColour (juce::Colours::darkgoldenrod);
    // An output of 0, or the initial -1, leaves no height for a line.
    if (y < h)
        g.fillRect (juce::Rectangle<float> ((float) (int) x, y, 1.0f, h - y));
    g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);
}

} // namespace deduvave
