/*
 * Shows the clock's parameters as controls and writes the user's changes back to them. Control
 * callbacks push values to the parameters, while a timer running five times a second pulls
 * parameter values into the controls, so changes made elsewhere appear too. The two directions do
 * not chase each other: the boxes and the master button write only on a difference, and the timer
 * updates them without notification.
 */
#include "blocks/timing/MIDIClock.h"

#include "blocks/timing/ParameterControls.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** Tempo (also by tapping), subdivision with the custom fraction, the host/master switch and
    the time code's frame rate and switch. */
class MIDIClock::MIDIClockEditor final : public InternalPluginEditor, private juce::Timer
{
public:
    explicit MIDIClockEditor (MIDIClock& b)
        : InternalPluginEditor (b), block (b)
    {
        // Item ids start at 1 because ComboBox takes 0 as nothing selected; the callbacks work
        // with indices, which start at 0.
        subdivisionBox.addItemList (block.subdivision->choices, 1);
        subdivisionCaption.setText ("Subdivision", juce::dontSendNotification);
        subdivisionCaption.attachToComponent (&subdivisionBox, true);
        subdivisionBox.onChange = [this]
        {
            showFraction();
            // The index is -1 while nothing is selected, which must not reach the parameter.
            if (const int i = subdivisionBox.getSelectedItemIndex(); i >= 0 && i != block.subdivision->getIndex())
                setPlainValue (*block.subdivision, (float) i);
        };

        rateBox.addItemList (block.smpteType->choices, 1);
        rateBox.onChange = [this]
        {
            if (const int i = rateBox.getSelectedItemIndex(); i >= 0 && i != block.smpteType->getIndex())
                setPlainValue (*block.smpteType, (float) i);
        };
        rateCaption.setText ("MTC framerate", juce::dontSendNotification);
        slash.setText ("/", juce::dontSendNotification);
        slash.setJustificationType (juce::Justification::centred);

        for (auto* field : { &numeratorField, &denominatorField })
        {
            field->setText ("1.0", juce::dontSendNotification);
            field->onTextChange = [this, field]
            {
                auto* p = field == &numeratorField ? block.numerator : block.denominator;
                // Runs at each edit of the text, and text that does not start with a number reads
                // as 0.
                setPlainValue (*p, (float) field->getText().getDoubleValue());
            };
        }

        tapButton.onClick = [this] { tap (juce::Time::getMillisecondCounterHiRes()); };
        masterButton.setClickingTogglesState (true);
        masterButton.onClick = [this]
        {
            // The button has already toggled when this runs, so its state is the wanted value.
            if (masterButton.getToggleState() != block.masterClock->get())
                block.masterClock->setValueNotifyingHost (masterButton.getToggleState() ? 1.0f : 0.0f);
        };

        for (juce::Component* c : std::initializer_list<juce::Component*> { &bpmSlider, &subdivisionBox, &tapButton, &masterButton,
                                    &rateCaption, &rateBox, &mtcToggle })
            addAndMakeVisible (c);
        // Added hidden; showFraction reveals them for "Custom".
        for (juce::Component* c : std::initializer_list<juce::Component*> { &numeratorField, &slash, &denominatorField })
            addChildComponent (c);

        // Fills the controls from the parameters at once, rather than after the first 200 ms.
        timerCallback();
        setSize (400, 164);
        startTimer (200);
    }

    /** A tap at `nowMs`: from the second tap on, the tempo moves a fifth of the way to the
        tapped one (taps more than 6 s apart start again). */
    void tap (double nowMs)
    {
        const double delta = nowMs - lastTapTime;
        // 60000 / delta is the tapped tempo, and a fifth of it is 12000 / delta. At 120 bpm, taps
        // 400 ms apart mean 150 bpm, so the result is 96 + 30 = 126. A lastTapTime of 0 means that
        // no tap came yet.
        if (lastTapTime > 0.0 && delta > 0.0 && delta < 6000.0)
            setPlainValue (*block.bpm, (float) (block.bpm->get() * 0.8 + 12000.0 / delta));
        // Stored even when the gap was too long, so that this tap is the first of a new series.
        lastTapTime = nowMs;
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (10);
        const int w = getWidth();

        auto row = area.removeFromTop (20);
        bpmSlider.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), w - 60)));
        area.removeFromTop (10);

        row = area.removeFromTop (24);
        // Leaves room for the caption, which is attached to the box's left side and follows it.
        row.removeFromLeft (85);
        // At the width of 400 set by the constructor, half a row is 190 and the box gets 100.
        subdivisionBox.setBounds (row.removeFromLeft ((w - 20) / 2 - 90));
        row.removeFromLeft (10);
        numeratorField.setBounds (row.removeFromLeft (60));
        slash.setBounds (row.removeFromLeft (22));
        denominatorField.setBounds (row.removeFromLeft (60));
        area.removeFromTop (10);

        row = area.removeFromTop (48);
        tapButton.setBounds (row.removeFromLeft ((w - 20) / 2 - 5));
        row.removeFromLeft (10);
        masterButton.setBounds (row.removeFromLeft ((w - 20) / 2 - 5));
        area.removeFromTop (10);

        row = area.removeFromTop (24);
        rateCaption.setBounds (row.removeFromLeft (110));
        rateBox.setBounds (row.removeFromLeft (73));
        row.removeFromLeft (10);
        mtcToggle.setBounds (row.removeFromLeft (100));
    }

private:
    void showFraction()
    {
        // Compares the shown text, so the word must stay the same as in the clock's list of names.
        const bool custom = subdivisionBox.getText() == "Custom";
        numeratorField.setVisible (custom);
        slash.setVisible (custom);
        denominatorField.setVisible (custom);
    }

    void timerCallback() override
    {
        bpmSlider.refresh();
        mtcToggle.refresh();
        if (subdivisionBox.getSelectedItemIndex() != block.subdivision->getIndex())
            subdivisionBox.setSelectedItemIndex (block.subdivision->getIndex(), juce::dontSendNotification);
        if (rateBox.getSelectedItemIndex() != block.smpteType->getIndex())
            rateBox.setSelectedItemIndex (block.smpteType->getIndex(), juce::dontSendNotification);
        if (masterButton.getToggleState() != block.masterClock->get())
            masterButton.setToggleState (block.masterClock->get(), juce::dontSendNotification);
        // Needed because the silent box update above does not run onChange.
        showFraction();

        // A field with the keyboard focus is left alone, so that typing is not overwritten.
        // Numbers are compared, not text, so "3" stays as typed when the parameter is 3.
        for (auto [field, p] : { std::pair { &numeratorField, block.numerator }, { &denominatorField, block.denominator } })
            if ((float) field->getText().getDoubleValue() != p->get() && ! field->hasKeyboardFocus (true))
                field->setText (juce::String ((double) p->get()), juce::dontSendNotification);
    }

    // Must be declared before bpmSlider and mtcToggle, whose initialisers read it: members are
    // built in declaration order.
    MIDIClock& block;
    ParameterSlider bpmSlider { *block.bpm, "BPM", 10.0, 400.0, 0.01, 60 };
    juce::ComboBox subdivisionBox, rateBox;
    juce::Label subdivisionCaption, rateCaption, slash;
    juce::TextEditor numeratorField, denominatorField;
    juce::TextButton tapButton { "Tap tempo" }, masterButton { "Use host/master clock" };
    ParameterToggle mtcToggle { *block.mtcEnabled, "Send MTC" };
    double lastTapTime = 0.0;
};

// Defined here because the header only forward-declares MIDIClockEditor. The caller takes
// ownership of the returned pointer, as is usual in JUCE.
juce::AudioProcessorEditor* MIDIClock::createEditor()
{
    return new MIDIClockEditor (*this);
}

} // namespace deduvave
