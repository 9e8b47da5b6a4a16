#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The workspace's small icon button: the outline of one icon (its name is the icon key)
    filled in three greys worked out from the theme at construction, green while toggled on.
    An owner may give it a second outline to show while toggled on (set `toggledOnShape`
    and `useToggledOnShape`), and must then keep `fixedBounds` up to date after each layout,
    since swapping the shape resizes the button. Message thread only. */
class ShapeButton : public juce::ShapeButton
{
public:
    ShapeButton (const juce::String& name, const juce::String& tooltip);
    ~ShapeButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Shows the outline for the current toggle state and restores `fixedBounds`
        (what the state-change callback does). */
    void applyToggledShape();

    juce::Colour themeNormalColour, themeOverColour, themeDownColour;
    juce::Path iconShape;

    juce::Path toggledOnShape;
    bool useToggledOnShape = false;
    juce::Rectangle<int> fixedBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShapeButton)
};

} // namespace deduvave
