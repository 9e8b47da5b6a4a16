#pragma once

#include "blocks/value/Clock.h"
#include "inspector/InternalPluginEditor.h"
#include "inspector/Slider.h"

namespace deduvave
{

/** The Clock's editor: tempo and frequency sliders, the subdivision menu with the custom
    fraction fields, a tap-tempo button and the master-clock toggle. It reads and writes
    only the block's parameters; a 200 ms timer brings it in line with them. */
class Clock::ClockEditor final : public InternalPluginEditor,
                                 private juce::Slider::Listener,
                                 private juce::ComboBox::Listener,
                                 private juce::TextEditor::Listener,
                                 private juce::Button::Listener,
                                 private juce::Timer
{
public:
    explicit ClockEditor (Clock& owner);
    ~ClockEditor() override;

    void resized() override;

    /** The work of one timer tick: the controls take the parameters' values. */
    void refreshFromParameters();

    /** A tap of the tap-tempo button at the given time in milliseconds. */
    void tap (double nowMs);

    Slider& getBpmSlider() noexcept                 { return bpmSlider; }
    Slider& getFrequencySlider() noexcept           { return freqSlider; }
    juce::ComboBox& getSubdivisionBox() noexcept    { return subdivisionBox; }
    juce::TextEditor& getNumeratorEditor() noexcept { return numeratorEditor; }
    juce::TextEditor& getDenominatorEditor() noexcept { return denominatorEditor; }
    juce::TextButton& getTapTempoButton() noexcept  { return tapTempoButton; }
    juce::TextButton& getMasterClockButton() noexcept { return masterClockButton; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override { refreshFromParameters(); }
    void showCustomFields (bool shouldShow);

    Clock& clock;
    Slider freqSlider, bpmSlider;
    juce::Label freqLabel, bpmLabel, subdivisionLabel, slashLabel;
    juce::TextEditor numeratorEditor, denominatorEditor;
    juce::ComboBox subdivisionBox;
    juce::TextButton tapTempoButton { "Tap tempo" }, masterClockButton { "Use host/master clock" };
    double lastTapMs = 0.0;

    // The fraction as the editors last showed it: they follow changes of the parameters, never
    // undo typing whose (asynchronous) change message has not arrived yet.
    float shownNumerator = 0.0f, shownDenominator = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClockEditor)
};

} // namespace deduvave
