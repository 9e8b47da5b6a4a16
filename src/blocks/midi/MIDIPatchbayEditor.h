#pragma once

#include "inspector/InternalPluginEditor.h"

#include <vector>

namespace deduvave
{

class InternalPlugin;

/** The crosspoint grid of a patchbay: one toggle per crosspoint, inputs in rows and outputs
    in columns, numbered with arrows along the left and the bottom. The toggles follow the
    parameters every 200 ms; a click writes its crosspoint (1 or 0) when it differs.
    Message thread only. */
class MIDIPatchbayEditor final : public InternalPluginEditor,
                                 private juce::Button::Listener,
                                 private juce::Timer
{
public:
    MIDIPatchbayEditor (InternalPlugin& block, const std::vector<juce::AudioParameterBool*>& crosspoints, int size);
    ~MIDIPatchbayEditor() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    juce::OwnedArray<juce::ToggleButton> toggles;

private:
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    const std::vector<juce::AudioParameterBool*>& crosspoints;
    const int n;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIPatchbayEditor)
};

} // namespace deduvave
