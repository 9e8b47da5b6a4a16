#include "inspector/TextPropertyComponent.h"

#include "inspector/PropertyRowHeight.h"

namespace deduvave
{

TextPropertyComponent::TextPropertyComponent (WithProperties* targetToUse, const juce::String& name,
                                              const juce::String& label, int maximumCharacters,
                                              bool isMultiLine, bool isEditable)
    : juce::TextPropertyComponent (label, maximumCharacters, isMultiLine, isEditable),
      PropertyMonitor (targetToUse, name)
{
    addListener (this);
    setColour (juce::TextPropertyComponent::backgroundColourId, juce::Colours::black);
    // Return starts a new line in a multi-line row: the lines need the room to be seen.
    setPreferredHeight (isMultiLine ? multiLinePropertyRowHeight : propertyRowHeight);
    refresh();
}

TextPropertyComponent::~TextPropertyComponent()
{
    removeListener (this);
}

juce::Label* TextPropertyComponent::getLabel() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    jassertfalse;   // the library row always holds one
    return nullptr;
}

bool TextPropertyComponent::shouldBeRefreshed()
{
    return getText() != target->getProperty (propertyName).toString();
}

void TextPropertyComponent::refresh()
{
    showText (target->getProperty (propertyName).toString());
}

void TextPropertyComponent::showText (const juce::String& text)
{
    // The label announces this to its own listeners only; our edit listener is not called.
    juce::TextPropertyComponent::setText (text);
}

void TextPropertyComponent::commitEditedText (const juce::String& text)
{
    target->setProperty (propertyName, text, true);
}

void TextPropertyComponent::textPropertyComponentChanged (juce::TextPropertyComponent*)
{
    commitEditedText (getText());
}

} // namespace deduvave
