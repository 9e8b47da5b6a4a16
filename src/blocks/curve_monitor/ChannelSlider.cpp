/*
 * Shows values below 0.5 as a given word and reads that word, trimmed, back as 0.
 */
#include "blocks/curve_monitor/ChannelSlider.h"

namespace deduvave
{

juce::String ChannelSlider::getTextFromValue (double value)
{
    return value < 0.5 ? zeroText : juce::String ((int) value);
}

double ChannelSlider::getValueFromText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase (zeroText))
        return 0.0;
    return text.trim().getDoubleValue();
}

} // namespace deduvave
