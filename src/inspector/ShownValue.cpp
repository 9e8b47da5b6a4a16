/*
 * Carries a number from the audio thread to a property and a label, dropping repeats on both
 * sides: publish() compares with onAudio, show() with shown.
 */
#include "inspector/ShownValue.h"

#include <cmath>

namespace deduvave
{

// NaN counts as different even from NaN, so it is passed on each time.
bool ShownValue::differs (double a, double b) noexcept
{
    return a != b || std::isnan (a) || std::isnan (b);
}

void ShownValue::publish (double v) noexcept
{
    if (differs (v, onAudio.load (std::memory_order_relaxed)))
    {
        setAudioSide (v);
        published.publish (v);
    }
}

void ShownValue::show (double v)
{
    if (! differs (v, shown))
        return;

    shown = v;
    const juce::ScopedValueSetter<bool> ownWrite (writingOwnValue, true);
    owner.setProperty ("Value", v, true);
    owner.getCustomActions().refreshLabel();
}

void ShownValue::takeOutsideValue (double v)
{
    shown = v;
    setAudioSide (v);
    owner.getCustomActions().refreshLabel();
}

} // namespace deduvave
