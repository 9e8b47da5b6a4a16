/*
 * Moves text both ways between two fields and the block. Typing reaches textEditorTextChanged,
 * which has the block compile the text and shows the outcome as tint and status; the timer brings
 * back texts that changed in the block. Both directions record the block's text in
 * blockTextsShown, and that record is how the timer tells an outside change from the user's own.
 */
#include "blocks/expression/MIDIExpressionEditor.h"
#include "blocks/expression/ExpressionEditor.h"

namespace deduvave
{

MIDIExpressionEditor::MIDIExpressionEditor (MIDIExpression& owner)
    : InternalPluginEditor (owner), block (owner)
{
    labels[0].setText ("1st data byte = ", juce::dontSendNotification);
    labels[1].setText ("2nd data byte = ", juce::dontSendNotification);
    for (auto& label : labels)
        addAndMakeVisible (label);

    status.setColour (juce::Label::textColourId, juce::Colour (0xffff8080));
    status.setFont (juce::Font (13.0f));
    addAndMakeVisible (status);

    for (auto& field : fields)
    {
        field.setFont (juce::Font (14.0f));
        field.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        field.setBorder ({});
        field.addListener (this);
        addAndMakeVisible (field);
    }

    setSize (500, 120);
    for (int k = 0; k < 2; ++k)
    {
        // Asks for a change notice, so that a text that already fails gets its tint and message
        // without any typing.
        fields[(size_t) k].setText (block.getText (k), true);
        blockTextsShown[(size_t) k] = block.getText (k);
    }
    startTimer (200);
}

MIDIExpressionEditor::~MIDIExpressionEditor()
{
    stopTimer();
    for (auto& field : fields)
        field.removeListener (this);
}

void MIDIExpressionEditor::resized()
{
    // The limits keep every width and height from going negative in a small window. At 500 by 120,
    // cw is 480 and ch 80: labels are 120 wide, fields 360, the rows start at 10 and 40, and the
    // status line at 65.
    const auto cw = juce::jmax (0, getWidth() - 20), ch = juce::jmax (0, getHeight() - 40);
    const auto lw = juce::jmin (cw, 120), lh = juce::jmin (ch, 20);
    labels[0].setBounds (10, 10, lw, lh);
    fields[0].setBounds (10 + lw, 10, cw - lw, lh);
    const auto gap = juce::jmin (ch - lh, 10);
    const auto y = 10 + lh + gap, h = juce::jmax (0, juce::jmin (ch - lh - gap, 20));
    labels[1].setBounds (10, y, lw, h);
    fields[1].setBounds (10 + lw, y, cw - lw, h);
    status.setBounds (10, y + h + 5, cw, 20);
}

void MIDIExpressionEditor::textEditorTextChanged (juce::TextEditor& field)
{
    const auto k = &field == &fields[1] ? 1 : 0;
    const auto result = block.setText (k, field.getText());
    // Recorded at once, or the next timer tick would take this edit for an outside change and set
    // the field again.
    blockTextsShown[(size_t) k] = block.getText (k);
    field.setColour (juce::TextEditor::backgroundColourId,
                     result.ok ? getLookAndFeel().findColour (juce::TextEditor::backgroundColourId)
                               : ExpressionEditor::errorTint());
    // Reads both stored errors, not just this result: mending one field must still show the
    // other's error. The first field's message goes before the second's.
    const auto message = block.getError (0).isNotEmpty() ? "1st: " + block.getError (0)
                       : block.getError (1).isNotEmpty() ? "2nd: " + block.getError (1) : juce::String();
    status.setText (message, juce::dontSendNotification);
    field.repaint();
}

void MIDIExpressionEditor::timerCallback()
{
    for (int k = 0; k < 2; ++k)
        if (const auto text = block.getText (k); text != blockTextsShown[(size_t) k])
        {
            blockTextsShown[(size_t) k] = text;
            // The notice this sends leads to textEditorTextChanged, which refreshes tint and
            // status for the new text.
            fields[(size_t) k].setText (text, true);
        }
}

} // namespace deduvave
