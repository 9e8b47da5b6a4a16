#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** A title-bar button of the system's DocumentWindow: a white shape on the title
    bar colour, inverted under the mouse, dimmed while the window is inactive or the
    button is held. Shows its toggled shape while its toggle state is on. */
class CustomLookAndFeel_DocumentWindowButton : public juce::Button
{
public:
    CustomLookAndFeel_DocumentWindowButton (const juce::String& name, juce::Colour colour,
                                            const juce::Path& normalShape, const juce::Path& toggledShape);
    ~CustomLookAndFeel_DocumentWindowButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const juce::Path& getNormalShape() const noexcept  { return normalShape; }
    const juce::Path& getToggledShape() const noexcept { return toggledShape; }

    /** The title bar colour behind the button: the widget background of the nearest window's V4 look. */
    juce::Colour getBackgroundColour() const;

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_DocumentWindowButton)
};

} // namespace deduvave
