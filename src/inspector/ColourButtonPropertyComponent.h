#pragma once

#include "engine/properties/WithProperties.h"
#include "inspector/PropertyMonitor.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace deduvave
{

/** Inspector row: a button painted in the property's colour. A click opens a colour selector
    in a call-out box; choosing a colour stores its text form (lower-case ARGB hex without
    leading zeros), forced opaque unless the alpha channel is shown. The property's text is
    read with or without "0x"; a property never set shows opaque white. Message thread. */
class ColourButtonPropertyComponent : public juce::PropertyComponent,
                                      public PropertyMonitor
{
public:
    ColourButtonPropertyComponent (WithProperties* target, const juce::String& propertyName,
                                   const juce::String& label, bool showAlphaChannel = false,
                                   bool triggerOnMouseDown = false);
    ~ColourButtonPropertyComponent() override;

    /** True when the row's colour as text differs from the property's text. */
    bool shouldBeRefreshed() override;

    /** Reads the colour from the property and paints the button with it. */
    void refresh() override;

    juce::Colour getColour() const noexcept        { return colour; }
    juce::TextButton& getButton() noexcept         { return button; }

    /** The colour the button shows while pressed: red, green and blue each halfway to 255. */
    static juce::Colour pressedColourFor (juce::Colour) noexcept;

    /** A selector set up as the row's click shows it. Each colour chosen in it is stored,
        as long as this row exists; the selector may outlive the row. */
    std::unique_ptr<juce::ColourSelector> createColourSelector();

    /** Opens the selector in a call-out box pointing at the row (needs a display). */
    void showColourSelector();

private:
    class Selector;

    juce::Colour readPropertyColour();
    void colourChosen (juce::Colour);

    juce::TextButton button;
    juce::Colour colour;
    bool showAlpha;
    juce::Component::SafePointer<juce::ColourSelector> openSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourButtonPropertyComponent)
};

} // namespace deduvave
