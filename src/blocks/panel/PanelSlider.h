#pragma once

#include "blocks/panel/PanelValueBlock.h"

namespace deduvave
{

/** "Slider": the fader of the user panels. One number that the user sets by dragging a bar in
    the editor, with the arrow keys, or by Alt-dragging the block on the canvas, and that the graph
    can set through the input; every accepted change leaves on the output. */
class PanelSlider final : public BlockType<PanelSlider, PanelValueBlock>
{
public:
    static constexpr const char* typeName = "Slider";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 920;

    PanelSlider();
    ~PanelSlider() override;

    juce::AudioProcessorEditor* createEditor() override;

    /** Also caches "Colour" for the editor. */
    void onPropertySet (const juce::String& name, const juce::var& value) override;

    /** "Colour" as last applied. Message thread. */
    juce::Colour barColour;

    juce::Value showLabel, showValue;

private:
    void appendLookRows (PropertyListBuilder& builder, WithProperties* target) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSlider)
};

} // namespace deduvave
