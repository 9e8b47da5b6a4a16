/*
 * Shows two condition columns side by side and keeps them current by polling. Each timer tick has
 * both columns pull their parameters, so a change made elsewhere appears after about 200 ms at
 * most when the message thread is free. User edits go the other way, inside
 * MessageConditionControls.
 */
#include "blocks/midi/MidiSwitchEditor.h"

namespace deduvave
{

MidiSwitchEditor::MidiSwitchEditor (InternalPlugin& block, const MessageCondition& a, const MessageCondition& b,
                                    const juce::StringArray& headingTexts)
    : InternalPluginEditor (block),
      columnA (a, juce::Justification::centredLeft),
      columnB (b, juce::Justification::centredLeft)
{
    for (auto [heading, text] : { std::make_pair (&headingA, headingTexts[0]), std::make_pair (&headingB, headingTexts[1]) })
    {
        heading->setText (text, juce::dontSendNotification);
        heading->setFont (juce::Font (20.0f, juce::Font::bold));
        addAndMakeVisible (heading);
    }

    columnA.addTo (*this);
    columnB.addTo (*this);

    // setSize() runs resized() at once, which places the controls; polling starts last.
    setSize (640, 200);
    startTimer (200);
}

MidiSwitchEditor::~MidiSwitchEditor()
{
    // The timer base is destroyed after the columns that its callback uses, so the ticks end here
    // first.
    stopTimer();
}

void MidiSwitchEditor::resized()
{
    // Both columns share one layout, shifted by x; the space to the left of the controls holds
    // their attached captions.
    for (auto [heading, column, x] : { std::make_tuple (&headingA, &columnA, 0), std::make_tuple (&headingB, &columnB, 340) })
    {
        heading->setBounds (x + 100, 20, 200, 32);
        column->kind.setBounds (x + 98, 70, 132, 24);
        column->channel.setBounds (x + 94, 100, 181, 24);
        column->data1.setBounds (x + 100, 130, 130, 24);
        // The slider ends at x + 230, so the readout starts at x + 240, ten pixels further on.
        column->data1Readout.setBounds (column->data1.getWidth() + x + 110, 130, 60, 24);
        column->data2.setBounds (x + 100, 160, 130, 24);
        column->data2Readout.setBounds (column->data2.getWidth() + x + 110, 160, 60, 24);
    }
}

void MidiSwitchEditor::timerCallback()
{
    columnA.follow();
    columnB.follow();
}

} // namespace deduvave
