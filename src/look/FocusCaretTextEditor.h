#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** A text box whose caret exists only while the box has the keyboard focus. JUCE 7 gives every
    editable box a caret that blinks on a 380 ms timer of its own, focused or not (unfocused it
    only hides itself again): a search box left on screen would wake the program for nothing.
    Typing, clicking and selecting work as in any box. Message thread. */
class FocusCaretTextEditor : public juce::TextEditor
{
public:
    explicit FocusCaretTextEditor (const juce::String& name = {});

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusCaretTextEditor)
};

} // namespace deduvave
