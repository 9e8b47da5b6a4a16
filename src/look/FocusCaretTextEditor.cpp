/*
 * Shows the caret just before the base class handles gaining the focus, and hides it once the base
 * has handled losing it.
 */
#include "look/FocusCaretTextEditor.h"

namespace deduvave
{

FocusCaretTextEditor::FocusCaretTextEditor (const juce::String& name) : juce::TextEditor (name)
{
    setCaretVisible (false);
}

void FocusCaretTextEditor::focusGained (FocusChangeType cause)
{
    setCaretVisible (true);
    juce::TextEditor::focusGained (cause);
}

void FocusCaretTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    setCaretVisible (false);
}

} // namespace deduvave
