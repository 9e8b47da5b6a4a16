#pragma once

#include "blocks/panel/PanelEditor.h"
#include "blocks/panel/PanelValueBlock.h"

#include <memory>

namespace deduvave
{

/** The editor of a value block (Knob, Slider, Meter): one slider control with a label over it.

    The control follows "Value" (with an asynchronous notification, so it snaps the value to its
    own range and interval), "Min", "Max" and "Step"; the label follows "ShowLabel", "ShowValue"
    and the display name. An interactive editor (Knob, Slider) also sends: every change of its
    control's value sets the block's value, forced, and the arrow keys step the block's value
    (Shift 10, Command 0.1, Alt 0.01, else 1), whatever "Step" says. Types add their look
    properties in applyLook(). Message thread. */
class PanelValueEditor : public PanelEditor,
                         public juce::Slider::Listener
{
public:
    PanelValueEditor (PanelValueBlock& block, bool interactive);
    ~PanelValueEditor() override;

    juce::Slider* getControl() const noexcept     { return control.get(); }
    const juce::Label& getLabel() const noexcept  { return label; }

    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void refreshLabel();

    bool keyPressed (const juce::KeyPress& key) override;
    void sliderValueChanged (juce::Slider* slider) override;

    /** The block's rows, look rows included, through `target` (this editor when null). */
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

protected:
    /** A type's own property names; the control is repainted after every name. */
    virtual void applyLook (const juce::String& name, const juce::var& value) {}
    virtual juce::String labelSeparator() const { return "\n"; }

    /** Replaces the control (the old one is deleted), behind the label, listened to when the
        editor is interactive, with the block's range and value. */
    void installControl (std::unique_ptr<juce::Slider> newControl);

    /** Gives the control the block's range ("Min", the larger of "Max" and "Min", "Step") and its
        "Value" with an asynchronous notification. */
    void applyBlockRange();

    /** The label's text colour from a main colour: optionally halved first, then contrasted. */
    static juce::Colour labelColourFor (juce::Colour main, bool darkenFirst) noexcept;

    /** labelColourFor's colour where it reads on `face` (what lies under the text) and on
        `beside` (what lies round it), else moved until it does, on `face` at least. */
    static juce::Colour readableLabelColour (juce::Colour main, bool darkenFirst, juce::Colour face, juce::Colour beside);

    PanelValueBlock& block;
    std::unique_ptr<juce::Slider> control;
    const bool interactive;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelValueEditor)
};

} // namespace deduvave
