#pragma once

#include "engine/properties/WithProperties.h"
#include "inspector/PropertyMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Inspector row: the property's text in an editable label. An edit writes the text to the
    property as a string var. Message thread. */
class TextPropertyComponent : public juce::TextPropertyComponent,
                              public PropertyMonitor,
                              private juce::TextPropertyComponent::Listener
{
public:
    TextPropertyComponent (WithProperties* target, const juce::String& propertyName, const juce::String& label,
                           int maximumCharacters, bool isMultiLine, bool isEditable);
    ~TextPropertyComponent() override;

    /** True when the shown text differs from the property's text. */
    bool shouldBeRefreshed() override;

    /** Shows the property's text (empty when it was never set). */
    void refresh() override;

    /** The label that shows and edits the text. */
    juce::Label* getLabel() const;

protected:
    /** Stores an edited text in the property. */
    virtual void commitEditedText (const juce::String& text);

    /** Shows a text without writing it back. */
    void showText (const juce::String& text);

private:
    void textPropertyComponentChanged (juce::TextPropertyComponent*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextPropertyComponent)
};

} // namespace deduvave
