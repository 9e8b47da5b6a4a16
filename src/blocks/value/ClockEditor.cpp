/*
 * Ties sliders, menu, fields and buttons to the Clock's parameters in both directions. An edit
 * runs through a listener callback into Clock::writeParameter, which clamps the value and skips it
 * when nothing changes. The way back is polled: the constructor and then the timer call
 * refreshFromParameters(), which also moves the slider of whichever of tempo and frequency the
 * Clock adjusted without notifying. The last shown fraction values keep that polling from
 * overwriting text still being typed.
 */
#include "blocks/value/ClockEditor.h"

#include <limits>

namespace deduvave
{

namespace
{
    // Takes the number at the start of the text and ignores what follows it; text without one
    // gives 0.
    double readNumber (const juce::String& text)
    {
        // A named copy, because readDoubleValue advances the pointer it is given.
        auto p = text.getCharPointer();
        return juce::CharacterFunctions::readDoubleValue (p);
    }
}

Clock::ClockEditor::ClockEditor (Clock& owner)
    : InternalPluginEditor (owner), clock (owner)
{
    for (auto* s : { &freqSlider, &bpmSlider })
    {
        s->setSliderStyle (juce::Slider::LinearHorizontal);
        s->setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 20);
        s->addListener (this);
        addAndMakeVisible (s);
    }
    freqSlider.setRange (0.01, 160.0, 0.001);
    bpmSlider.setRange (10.0, 400.0, 0.001);

    const auto attach = [this] (juce::Label& label, const juce::String& text, juce::Component& to)
    {
        label.setText (text, juce::dontSendNotification);
        // An attached label follows its control on the left, so resized() places only the control
        // and leaves 50 or 95 pixels for the label.
        label.attachToComponent (&to, true);
    };
    attach (freqLabel, "Freq", freqSlider);
    attach (bpmLabel, "BPM", bpmSlider);
    attach (subdivisionLabel, "Subdivision", subdivisionBox);

    slashLabel.setText ("/", juce::dontSendNotification);
    // Visible only until the refresh below: with no item selected yet the index is -1, so the
    // refresh picks one and hides the slash unless it is "Custom".
    addAndMakeVisible (slashLabel);
    shownNumerator = clock.getNumeratorParameter().get();
    shownDenominator = clock.getDenominatorParameter().get();
    numeratorEditor.setText (juce::String (shownNumerator), false);
    denominatorEditor.setText (juce::String (shownDenominator), false);
    for (auto* e : { &numeratorEditor, &denominatorEditor })
    {
        e->addListener (this);
        addChildComponent (e);
    }

    // Item ids start at 1 because a ComboBox keeps 0 for "nothing selected"; item indices still
    // start at 0, like the parameter's.
    subdivisionBox.addItemList (Clock::getSubdivisionNames(), 1);
    subdivisionBox.addListener (this);
    addAndMakeVisible (subdivisionBox);

    masterClockButton.setClickingTogglesState (true);
    for (auto* b : { &tapTempoButton, &masterClockButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    setSize (400, 160);
    refreshFromParameters();   // shown right away, not only from the first timer tick
    startTimer (200);
}

Clock::ClockEditor::~ClockEditor()
{
    stopTimer();
}

// Worked through at 400 wide: the menu takes min(295, 100) = 100, the numerator starts at 205, the
// slash at 265, the denominator at 287, and each button is 185 wide. Sizes that would turn
// negative in a small window become 0.
void Clock::ClockEditor::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto fit = [] (int size) { return juce::jmax (0, size); };

    bpmSlider.setBounds (50, 10, fit (w - 60), 20);
    freqSlider.setBounds (50, 40, fit (w - 60), 20);

    const auto boxWidth = fit (juce::jmin (w - 105, (w - 20) / 2 - 90));
    subdivisionBox.setBounds (95, 70, boxWidth, 24);
    auto x = 95 + boxWidth + 10;
    numeratorEditor.setBounds (x, 70, fit (juce::jmin (60, w - 10 - x)), 24);
    x += 60;
    slashLabel.setBounds (x, 70, fit (juce::jmin (22, w - 10 - x)), 24);
    x += 22;
    denominatorEditor.setBounds (x, 70, fit (juce::jmin (60, w - 10 - x)), 24);

    const auto buttonWidth = fit ((w - 20) / 2 - 5);
    const auto buttonHeight = fit (h - 10 - 104);
    tapTempoButton.setBounds (10, 104, buttonWidth, buttonHeight);
    masterClockButton.setBounds (10 + buttonWidth + 10, 104, buttonWidth, buttonHeight);
}

void Clock::ClockEditor::showCustomFields (bool shouldShow)
{
    numeratorEditor.setVisible (shouldShow);
    slashLabel.setVisible (shouldShow);
    denominatorEditor.setVisible (shouldShow);
}

void Clock::ClockEditor::sliderValueChanged (juce::Slider* s)
{
    if (s == &bpmSlider)
        Clock::writeParameter (clock.getBpmParameter(), (float) bpmSlider.getValue());
    else if (s == &freqSlider)
        Clock::writeParameter (clock.getFrequencyParameter(), (float) freqSlider.getValue());
}

void Clock::ClockEditor::comboBoxChanged (juce::ComboBox*)
{
    // Compares the text, so it has to match the name in getSubdivisionNames(), as in
    // refreshFromParameters().
    showCustomFields (subdivisionBox.getText() == "Custom");
    const auto index = subdivisionBox.getSelectedItemIndex();
    if (index >= 0 && index != clock.getSubdivisionParameter().getIndex())
        Clock::writeParameter (clock.getSubdivisionParameter(), (float) index);
}

void Clock::ClockEditor::textEditorTextChanged (juce::TextEditor& editor)
{
    // The typing has reached the parameter now: the next refresh compares the field with it
    // again, also when the range left the parameter as it was (a number beyond the range).
    constexpr auto unknown = std::numeric_limits<float>::quiet_NaN();

    if (&editor == &numeratorEditor)
    {
        Clock::writeParameter (clock.getNumeratorParameter(), (float) readNumber (editor.getText()));
        // NaN equals nothing, so followText gets past its first check: typing 100 stores 16, and
        // the field then changes to 16.
        shownNumerator = unknown;
    }
    else if (&editor == &denominatorEditor)
    {
        Clock::writeParameter (clock.getDenominatorParameter(), (float) readNumber (editor.getText()));
        shownDenominator = unknown;
    }
}

// Each tap moves the tempo a fifth of the way to the tapped one: at 120 BPM, taps 400 ms apart
// (150 BPM) give 96 + 30 = 126.
void Clock::ClockEditor::tap (double nowMs)
{
    const auto current = clock.getBpmParameter().get();
    const auto tempo = Clock::tappedTempo (current, lastTapMs, nowMs);
    if (tempo != current)
        Clock::writeParameter (clock.getBpmParameter(), tempo);
    // Stored even when the tempo stays, so a tap after a long pause starts a new measurement.
    lastTapMs = nowMs;
}

void Clock::ClockEditor::buttonClicked (juce::Button* b)
{
    if (b == &tapTempoButton)
    {
        tap (juce::Time::getMillisecondCounterHiRes());
    }
    else if (b == &masterClockButton)
    {
        // The button has already toggled itself by now, so this is the new state.
        const bool on = masterClockButton.getToggleState();
        if (clock.getMasterClockParameter().get() != on)
            Clock::writeParameter (clock.getMasterClockParameter(), on ? 1.0f : 0.0f);
    }
}

void Clock::ClockEditor::refreshFromParameters()
{
    // Following the parameters never writes them back: a slider rounds to its step, and its
    // change message would store the rounded value just because the editor looked.
    const auto follow = [] (juce::Slider& s, float value)
    {
        if (! Clock::approximatelyEqual ((float) s.getValue(), value))
            s.setValue (value, juce::dontSendNotification);
    };
    follow (bpmSlider, clock.getBpmParameter().get());
    follow (freqSlider, clock.getFrequencyParameter().get());

    const auto index = clock.getSubdivisionParameter().getIndex();
    if (subdivisionBox.getSelectedItemIndex() != index)
    {
        subdivisionBox.setSelectedItemIndex (index, juce::dontSendNotification);
        // The silent selection above doesn't reach comboBoxChanged(), so the fields are switched
        // here.
        showCustomFields (subdivisionBox.getText() == "Custom");
    }

    const auto followText = [] (juce::TextEditor& e, float& shown, float value)
    {
        if (value == shown)
            return;
        shown = value;
        // Compares numbers, not text, so a half-typed "1." or an emptied field holding 0 is left
        // alone.
        if ((float) readNumber (e.getText()) != value)
            e.setText (juce::String (value), true);
    };
    followText (numeratorEditor, shownNumerator, clock.getNumeratorParameter().get());
    followText (denominatorEditor, shownDenominator, clock.getDenominatorParameter().get());

    masterClockButton.setToggleState (clock.getMasterClockParameter().get(), juce::dontSendNotification);
}

} // namespace deduvave
