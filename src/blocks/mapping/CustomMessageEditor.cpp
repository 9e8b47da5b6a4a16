/*
 * Lets the user type a MIDI message as hexadecimal text for one side of a mapping row. launch()
 * opens the dialog with the row's present text, each edit passes through format(), and OK or
 * Return leads to accept(), which checks the text and hands it to the row. The dialog runs
 * asynchronously and the row may go while it is open, so the row is held by a SafePointer and
 * tested before use.
 */
#include "blocks/mapping/CustomMessageEditor.h"

#include "blocks/mapping/MappingItem.h"
#include "blocks/mapping/MappingTable.h"
#include "formats/HexText.h"

#include <vector>

namespace deduvave
{

const char* const CustomMessageEditor::rejectTitle = "Incorrect MIDI Message";
const char* const CustomMessageEditor::rejectMessage = "This is not a correct MIDI message - fix it or cancel please.";

// With "90 4" and the caret at 3, the character before it is the space: the caret moves to 2 and
// nothing is deleted, so the next Backspace removes the 0.
bool CustomMessageEditor::MIDITextEditor::keyPressed (const juce::KeyPress& key)
{
    const int caret = getCaretPosition();
    if (key.getKeyCode() == juce::KeyPress::backspaceKey && caret > 0 && getText()[caret - 1] == ' ')
    {
        setCaretPosition (caret - 1);
        return false;
    }
    return juce::TextEditor::keyPressed (key);
}

CustomMessageEditor::CustomMessageEditor (MappingItem& r, bool editsSource, const juce::String& text)
    : row (&r), forSource (editsSource)
{
    field.setMultiLine (false);
    field.setReturnKeyStartsNewLine (false);
    field.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    field.setInputRestrictions (0, "0123456789abcdefABCDEF* ");
    field.onTextChange = [this] { format(); };
    field.onReturnKey = [this] { okClicked(); };
    addAndMakeVisible (field);

    okButton.onClick = [this] { okClicked(); };
    cancelButton.onClick = [this] { close(); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    setSize (140, 60);
    // Sent with a change notice, and after onTextChange is set, so that the initial text is
    // formatted like typed text.
    field.setText (text, true);
}

void CustomMessageEditor::launch (MappingItem& row, bool editsSource, juce::Component& clickedButton)
{
    const auto& tuple = row.getMapping();
    auto background = clickedButton.findColour (juce::ResizableWindow::backgroundColourId);
    // Divides a channel by 1.4 and drops the fraction, so 200 becomes 142; alpha is kept as it is.
    const auto darker = [] (juce::uint8 c) { return (juce::uint8) ((float) c * (1.0f / 1.4f)); };
    background = juce::Colour (darker (background.getRed()), darker (background.getGreen()),
                               darker (background.getBlue()), background.getAlpha());

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new CustomMessageEditor (row, editsSource, editsSource ? tuple.sourceData : tuple.destData));
    options.dialogTitle = "Custom";
    options.dialogBackgroundColour = background;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.componentToCentreAround = &clickedButton;
    if (auto* window = options.launchAsync())
        window->setResizeLimits (140, 60, 10000, 10000);
}

bool CustomMessageEditor::isValidText (const juce::String& text, bool source)
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim().removeCharacters ("\n\r\t"), " ", "\"");
    // Empty or blank text gives no tokens and is refused here, before any byte is read.
    if (tokens.isEmpty())
        return false;

    std::vector<juce::uint8> bytes;
    // For a source, "9*" is read as "9F", so a pattern is checked as one concrete message it could
    // match.
    for (auto& token : tokens)
        bytes.push_back (HexText::readByte (source ? token.replace ("*", "F") : token));
    return MappingTable::isCompleteMessage (bytes.data(), (int) bytes.size());
}

bool CustomMessageEditor::accept()
{
    const auto text = field.getText().trim();
    if (row == nullptr || ! isValidText (text, forSource))
        return false;
    // The row gets the text with each `*` intact; the F put in its place exists only during the
    // check.
    row->setCustom (forSource, text);
    return true;
}

void CustomMessageEditor::okClicked()
{
    if (row == nullptr)   // the row went (its list changed): nothing left to edit
        close();
    else if (accept())
        close();
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, rejectTitle, rejectMessage, "OK", this);
}

// Ending the modal state lets JUCE delete the window, and with it this editor, which the window
// owns.
void CustomMessageEditor::close()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void CustomMessageEditor::format()
{
    if (formatting)
        return;
    // Setting the text can call back into this method; the flag stops that, and is reset on
    // leaving the scope.
    const juce::ScopedValueSetter<bool> guard (formatting, true);
    const int caret = field.getCaretPosition();
    const auto [text, moveCaret] = HexText::format (field.getText(), caret);
    if (text != field.getText())
        field.setText (text, false);
    // Replacing the text can move the caret, so it is put back from the position read beforehand,
    // one further when the formatter asks for it.
    field.setCaretPosition (moveCaret ? caret + 1 : caret);
}

// At 140 by 60 the field is 130 by 20, the buttons start at y 30 and are 25 high, and Cancel runs
// from 65 to 135. The jmax and jmin calls keep sizes from going negative in a smaller window.
void CustomMessageEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int inner = juce::jmax (0, w - 10);
    const int fieldHeight = juce::jmin (20, juce::jmax (0, h - 10));
    field.setBounds (5, 5, inner, fieldHeight);
    const int y = 5 + fieldHeight + 5;
    const int buttonHeight = juce::jmax (0, h - 5 - y);
    const int okWidth = juce::jmin (40, inner);
    okButton.setBounds (5, y, okWidth, buttonHeight);
    const int cancelX = 5 + okWidth + juce::jmin (20, inner - okWidth);
    cancelButton.setBounds (cancelX, y, juce::jmin (70, juce::jmax (0, inner - (cancelX - 5))), buttonHeight);
}

} // namespace deduvave
