/*
 * Adds searching, indenting and zooming to the JUCE code editor. It listens to the document for as
 * long as it lives, so an edit from the keyboard or from code raises textChanged alike. A search
 * tries from the selection or caret first and then once over the whole text.
 */
#include "blocks/lua/LuaEditor.h"

namespace deduvave
{

LuaEditor::LuaEditor (juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser)
    : juce::CodeEditorComponent (doc, tokeniser), document (doc)
{
    document.addListener (this);
}

LuaEditor::~LuaEditor()
{
    document.removeListener (this);
}

void LuaEditor::findNext (const juce::String& text, bool forwards, bool wrapped)
{
    if (text.isEmpty())
        return;

    const auto all = document.getAllContent();
    int found = -1;
    if (wrapped)
    {
        found = forwards ? all.indexOf (text) : all.lastIndexOf (text);
    }
    else
    {
        auto range = getHighlightedRegion();
        if (range.isEmpty())
        {
            // One past the caret, so that a forward search leaves out an occurrence starting right
            // at it. With a selection of 4 to 7 the search goes on from 7, or backwards through
            // the text before 4.
            const int caret = getCaretPos().getPosition() + (forwards ? 1 : 0);
            range = { caret, caret };
        }
        if (forwards)
            found = all.indexOf (range.getEnd(), text);
        else if (range.getStart() >= 1)
            found = all.substring (0, range.getStart()).lastIndexOf (text);
    }

    if (found >= 0)
        setHighlightedRegion ({ found, found + text.length() });
    else if (! wrapped)
        findNext (text, forwards, true);
}

void LuaEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto mods = e.mods.withoutMouseButtons();
    // The modifiers must be exactly Ctrl; Ctrl+Shift still scrolls. Each event changes the height
    // by 1, however large its delta, down to 2.
    if (wheel.deltaY != 0.0f && mods == juce::ModifierKeys (juce::ModifierKeys::commandModifier)
        && ! e.mods.isAnyMouseButtonDown())
    {
        const auto font = getFont();
        setFont (font.withHeight (juce::jmax (2.0f, font.getHeight() + (wheel.deltaY > 0.0f ? 1.0f : -1.0f))));
        return;
    }
    juce::CodeEditorComponent::mouseWheelMove (e, wheel);
}

void LuaEditor::handleReturnKey()
{
    const auto line = document.getLine (getCaretPos().getLineNumber());
    int indent = 0;
    // Takes the line's whole leading run of spaces and tabs, even when the caret stands inside it.
    while (indent < line.length() && (line[indent] == ' ' || line[indent] == '\t'))
        ++indent;
    insertTextAtCaret (document.getNewLineCharacters() + line.substring (0, indent));
}

void LuaEditor::handleTabKey()
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers().withoutMouseButtons();
    if (! getHighlightedRegion().isEmpty())
    {
        if (mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
        {
            unindentSelection();
            return;
        }
        if (mods == juce::ModifierKeys())
        {
            indentSelection();
            return;
        }
    }
    juce::CodeEditorComponent::handleTabKey();
}

} // namespace deduvave
