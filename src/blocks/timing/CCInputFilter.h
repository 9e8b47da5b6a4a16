#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The number fields' input filter: an insertion is taken whole when it starts with a decimal
    digit, and refused otherwise. */
class CCInputFilter final : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override
    {
        return newInput.isNotEmpty() && newInput[0] >= '0' && newInput[0] <= '9' ? newInput : juce::String();
    }
};

} // namespace deduvave
