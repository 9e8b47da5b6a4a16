#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The power and edit buttons of a block: a filled patch in the block's colour with an icon.
    Its text ("A" power, "E" edit) picks the icon and is never shown. Message thread. */
class FilterButton : public juce::TextButton
{
public:
    FilterButton (const juce::String& text, juce::Colour colour,
                  bool roundTopLeft, bool roundTopRight, bool roundBottomLeft, bool roundBottomRight);

    void setColour (juce::Colour newColour);
    juce::Colour getColour() const noexcept       { return colour; }
    /** Faded while the block is bypassed; repaints when the look changes. */
    void setBypassedLook (bool bypassed);
    bool hasBypassedLook() const noexcept         { return bypassedLook; }

    /** The fill colour for the button's state. */
    juce::Colour getFillColour (bool mouseOver, bool buttonDown) const;

    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    juce::Colour colour;
    bool topLeft, topRight, bottomLeft, bottomRight;
    bool bypassedLook = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterButton)
};

/** A colour with red, green and blue divided by (1 + amount), alpha kept, as the block
    drawing uses it everywhere (truncating, unlike juce::Colour::darker). */
juce::Colour darkenedBy (juce::Colour c, float amount);
/** Each of red, green and blue c becomes 255 - (255 - c) / (1 + amount), truncated. */
juce::Colour brightenedBy (juce::Colour c, float amount);

} // namespace deduvave
