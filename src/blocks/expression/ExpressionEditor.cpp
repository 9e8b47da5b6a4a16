/*
 * Shows the expression in an editable box, with its last result and the block's status below.
 * Typing goes to the block at once and is compiled on each change; everything in the other
 * direction is fetched by a timer. blockTextShown holds the block text that the box already
 * reflects and keeps the two directions from answering each other.
 */
#include "blocks/expression/ExpressionEditor.h"

namespace deduvave
{

ExpressionEditor::ExpressionEditor (Expression& owner)
    : InternalPluginEditor (owner), block (owner)
{
    for (auto* box : { &textBox, &resultBox })
    {
        box->setFont (juce::Font (14.0f));
        box->setColour (juce::TextEditor::textColourId, juce::Colours::white);
        box->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        box->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (box);
    }

    textBox.setMultiLine (true, true);
    textBox.setReturnKeyStartsNewLine (true);
    textBox.setScrollbarsShown (true);
    textBox.addListener (this);

    resultBox.setReadOnly (true);
    resultBox.setMultiLine (false);
    resultBox.setScrollbarsShown (false);

    expressionLabel.setJustificationType (juce::Justification::topLeft);
    status.setColour (juce::Label::textColourId, juce::Colour (0xffff8080));
    status.setFont (juce::Font (13.0f));
    for (auto* c : std::initializer_list<juce::Component*> { &expressionLabel, &resultLabel, &recalculate, &status })
        addAndMakeVisible (c);
    recalculate.addListener (this);

    setResizable (true, true);
    setResizeLimits (480, 180, 10000, 10000);
    setSize (480, 180);

    // Sends the change message, so textEditorTextChanged handles the first text as well and sets
    // its tint and status.
    textBox.setText (block.getText(), true);
    blockTextShown = block.getText();
    resultBox.setText (juce::String (block.getLastOutput()), false);
    // Polls five times a second, since the result is produced on the audio thread and must not
    // touch components from there.
    startTimer (200);
}

ExpressionEditor::~ExpressionEditor()
{
    stopTimer();
    textBox.removeListener (this);
}

void ExpressionEditor::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Keeps sizes from going negative when the window is smaller than the margins.
    const auto cut = [] (int v) { return juce::jmax (0, v); };

    // Laid out from the bottom up, the text box getting what remains. At 480 x 180 the status
    // starts at y 155, the result row at 130, and the text box is 390 wide and 115 high.
    const auto statusHeight = juce::jmin (20, cut (h - 10));
    status.setBounds (5, h - 5 - statusHeight, cut (w - 10), statusHeight);
    const auto bottom = h - 5 - statusHeight;

    const auto rowHeight = juce::jmin (20, cut (bottom - 10));
    const auto column = juce::jmin (80, cut (w - 10));
    const auto rowY = bottom - 5 - rowHeight;
    resultLabel.setBounds (5, rowY, column, rowHeight);
    resultBox.setBounds (5 + column, rowY, cut (w - 10 - column), rowHeight);

    const auto topHeight = cut (rowY - 10 - 5);
    expressionLabel.setBounds (5, 5, column, juce::jmin (20, topHeight));
    recalculate.setBounds (5, 5 + juce::jmin (20, topHeight) + juce::jmin (5, topHeight), cut (column - 5),
                           juce::jmin (20, cut (topHeight - 25)));
    textBox.setBounds (5 + column, 5, cut (w - 10 - column), topHeight);
}

void ExpressionEditor::textEditorTextChanged (juce::TextEditor&)
{
    const auto result = block.setText (textBox.getText());
    // Records the typed text as known; otherwise the next timer call would take it for a change
    // from outside and set the box again while the user types.
    blockTextShown = block.getText();
    textBox.setColour (juce::TextEditor::backgroundColourId,
                       result.ok ? getLookAndFeel().findColour (juce::TextEditor::backgroundColourId) : errorTint());
    showStatus();
    textBox.repaint();
}

void ExpressionEditor::showStatus()
{
    const auto text = block.getStatusText();
    if (status.getText() != text)
        status.setText (text, juce::dontSendNotification);
}

void ExpressionEditor::buttonClicked (juce::Button*)
{
    // Only places a request; the new number appears through the timer once the block has run.
    block.requestEvaluation();
}

void ExpressionEditor::timerCallback()
{
    // Catches text that changed without the editor, such as a newly loaded state. Setting it with
    // a message brings tint and status up to date too.
    if (const auto text = block.getText(); text != blockTextShown)
    {
        blockTextShown = text;
        textBox.setText (text, true);
    }

    // Compared as text, so the box is only rewritten when the visible number differs.
    const auto result = juce::String (block.getLastOutput());
    if (resultBox.getText() != result)
        resultBox.setText (result, false);

    showStatus();
}

} // namespace deduvave
