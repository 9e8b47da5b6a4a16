#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace deduvave
{

/** The script's code editor: finding with wrap-around, Return that keeps the line's indent,
    Tab and Shift+Tab on a selection indenting its lines, Ctrl+wheel zoom, and a flag that every
    edit raises for live mode. Message thread. */
class LuaEditor final : public juce::CodeEditorComponent,
                        private juce::CodeDocument::Listener
{
public:
    LuaEditor (juce::CodeDocument&, juce::CodeTokeniser*);
    ~LuaEditor() override;

    /** Selects the next (or previous) occurrence of the text after (before) the selection or
        caret, wrapping around once. Case-sensitive; an empty text does nothing. */
    void findNext (const juce::String& text, bool forwards, bool wrapped = false);

    /** Set by every edit; the window's timer clears it. */
    bool textChanged = false;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void handleReturnKey() override;
    void handleTabKey() override;

private:
    void codeDocumentTextInserted (const juce::String&, int) override { textChanged = true; }
    void codeDocumentTextDeleted (int, int) override                  { textChanged = true; }

    juce::CodeDocument& document;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaEditor)
};

} // namespace deduvave
