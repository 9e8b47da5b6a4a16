/*
 * Keeps a two-thumb range slider, two note parameters and a text label in step. followParameters
 * carries parameter values to the thumbs, and showRange carries the thumbs to the label. The two
 * do not call each other, so the owner decides when each runs.
 */
#include "blocks/midi/NoteRangeRow.h"

namespace deduvave
{

NoteRangeRow::NoteRangeRow (juce::AudioParameterInt& minimumParameter, juce::AudioParameterInt& maximumParameter,
                            const juce::String& captionName, const juce::String& captionText)
    : minimum (minimumParameter), maximum (maximumParameter),
      slider (minimumParameter, maximumParameter)
{
    caption.setName (captionName);
    caption.setText (captionText, juce::dontSendNotification);
    slider.setRange (0.0, 127.0, 1.0);
    slider.updateSlider();
    value.setJustificationType (juce::Justification::centred);
}

juce::String NoteRangeRow::noteName (double thumbValue)
{
    // The cast truncates towards zero before the check: 60.9 becomes 60, and -0.5 becomes 0 and
    // passes.
    const auto note = (int) thumbValue;
    if (note < 0 || note > 127)
        return {};
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

void NoteRangeRow::showRange()
{
    value.setText (noteName (slider.getMinValue()) + ":" + noteName (slider.getMaxValue()),
                   juce::sendNotificationAsync);
}

void NoteRangeRow::followParameters (juce::NotificationType notification)
{
    // Compared as whole notes, so a thumb already on its parameter's note is not moved and
    // notifies nobody.
    if ((int) slider.getMinValue() != minimum.get())
        slider.setMinValue (minimum.get(), notification);
    if ((int) slider.getMaxValue() != maximum.get())
        slider.setMaxValue (maximum.get(), notification);
}

} // namespace deduvave
