#pragma once

#include "blocks/midi/MessageConditionControls.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** The editor of both switches: condition A in the left column, B in the right one, each
    under its heading. Message thread only. */
class MidiSwitchEditor final : public InternalPluginEditor,
                               private juce::Timer
{
public:
    MidiSwitchEditor (InternalPlugin& block, const MessageCondition& a, const MessageCondition& b,
                      const juce::StringArray& headingTexts);
    ~MidiSwitchEditor() override;

    void resized() override;

    juce::Label headingA, headingB;
    MessageConditionControls columnA, columnB;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSwitchEditor)
};

} // namespace deduvave
