#pragma once

#include "inspector/TextPropertyComponent.h"

namespace deduvave
{

/** Inspector row for a number kept as text. Typing and pasting keep only the characters
    "0123456789-." (in any order); an edit is read as a number (0 when it is none) and the
    number's own text form is shown and stored as a string var, so "5.50" becomes "5.5".
    Message thread. */
class NumericalPropertyComponent : public TextPropertyComponent
{
public:
    NumericalPropertyComponent (WithProperties* target, const juce::String& propertyName,
                                const juce::String& label, bool isEditable = true);

    /** The characters the row lets through. */
    static constexpr const char* allowedCharacters = "0123456789-.";
    static constexpr int maximumCharacters = 32;

    /** The text an edited text is stored as. */
    static juce::String toNumberText (const juce::String& editedText);

protected:
    void commitEditedText (const juce::String& text) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumericalPropertyComponent)
};

} // namespace deduvave
