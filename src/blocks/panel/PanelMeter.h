#pragma once

#include "blocks/panel/PanelValueBlock.h"

namespace deduvave
{

/** "Meter": shows the value arriving at its input, limited to its range, as a bar or a frame of
    a built-in meter face, and on the canvas label. It has no output and cannot be moved by the
    user; it keeps exactly the last value (no peak, no smoothing) and changes only when the value
    does. "Step" is 0 (continuous) by default. */
class PanelMeter final : public BlockType<PanelMeter, PanelValueBlock>
{
public:
    static constexpr const char* typeName = "Meter";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 970;

    PanelMeter();
    ~PanelMeter() override;

    juce::AudioProcessorEditor* createEditor() override;

    /** "MainColour" and "BackColour" as last applied by an editor. Message thread. */
    juce::Colour mainColour, backColour;

    juce::Value showLabel, showValue, faceStyle;

private:
    void appendLookRows (PropertyListBuilder& builder, WithProperties* target) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelMeter)
};

} // namespace deduvave
