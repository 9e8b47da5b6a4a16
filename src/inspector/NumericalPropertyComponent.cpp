/*
 * Narrows a text row to numbers in two stages: a character filter while typing, then a conversion
 * when the edit is committed.
 */
#include "inspector/NumericalPropertyComponent.h"

namespace deduvave
{

NumericalPropertyComponent::NumericalPropertyComponent (WithProperties* targetToUse, const juce::String& name,
                                                        const juce::String& label, bool isEditable)
    : TextPropertyComponent (targetToUse, name, label, maximumCharacters, false, isEditable)
{
    // The label makes a fresh text editor for every edit: filter each one as it appears.
    if (auto* label = getLabel())
    {
        label->onEditorShow = [label]
        {
            if (auto* editor = label->getCurrentTextEditor())
                editor->setInputRestrictions (maximumCharacters, allowedCharacters);
        };
    }
}

juce::String NumericalPropertyComponent::toNumberText (const juce::String& editedText)
{
    // Reads the leading number only: "1-2" passes the character filter but is read as 1.
    return juce::String (editedText.getDoubleValue());
}

void NumericalPropertyComponent::commitEditedText (const juce::String& text)
{
    const auto numberText = toNumberText (text);
    // Shows the converted text, not the typed one, so the row matches what the base class is given
    // next.
    showText (numberText);
    deduvave::TextPropertyComponent::commitEditedText (numberText);
}

} // namespace deduvave
