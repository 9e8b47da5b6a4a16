#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** A transparent overlay of the curve area marking the last mapped message: a line up from
    the input value to the output value, and a dot there. Message thread. */
class MidiIndicator final : public juce::Component
{
public:
    MidiIndicator();

    void paint (juce::Graphics& g) override;

    int lastInputValue = -1, lastOutputValue = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiIndicator)
};

} // namespace deduvave
