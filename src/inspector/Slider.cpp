#include "inspector/Slider.h"

namespace deduvave
{

double Slider::getKeyStep (const juce::ModifierKeys& modifiers) noexcept
{
    // The fine steps are single-precision constants on purpose: stored settings
    // were made with them, and they keep the same rounding.
    if (modifiers.isShiftDown())
        return 10.0;

    if (modifiers.isCommandDown())
        return (double) 0.1f;

    if (modifiers.isAltDown())
        return (double) 0.01f;

    return 1.0;
}

bool Slider::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const bool up   = code == juce::KeyPress::upKey   || code == juce::KeyPress::rightKey;
    const bool down = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey;

    if (! (up || down) || isTwoValue())
        return false;

    const auto step = getKeyStep (key.getModifiers());
    setValue (getValue() + (up ? step : -step), juce::sendNotificationAsync);
    return true;
}

} // namespace deduvave
