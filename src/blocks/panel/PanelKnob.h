#pragma once

#include "blocks/panel/PanelValueBlock.h"

namespace deduvave
{

/** "Knob": the rotary control of the user panels. Holds one value in a range, sends it whenever
    the user turns the knob, and passes on the values arriving at its input. Its editor draws a
    knob of arcs in a colour of the user's choice, one frame of a built-in strip, or one frame of
    an image file of the user's own. */
class PanelKnob final : public BlockType<PanelKnob, PanelValueBlock>
{
public:
    static constexpr const char* typeName = "Knob";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 930;

    /** The "FaceStyle" text that selects an image file ("From file"). */
    static constexpr const char* fromFileFace = "55ecce78-627b-11ec-90d6-0242ac120003";

    PanelKnob();
    ~PanelKnob() override;

    juce::AudioProcessorEditor* createEditor() override;

    /** The colour the last editor applied ("KnobColour"). Message thread. */
    juce::Colour knobColour;

    // Mirrors of the properties the editor's choice and toggle rows show.
    juce::Value showLabel, showValue, touchable, dragStyle, faceStyle, customImageOrientation;

private:
    void appendLookRows (PropertyListBuilder& builder, WithProperties* target) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelKnob)
};

} // namespace deduvave
