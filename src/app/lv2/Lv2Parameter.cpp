/*
 * Keeps one control port's value as an atomic float in the port's own units and converts it to and
 * from the 0 to 1 range the host works with. Values arriving through the constructor,
 * setPlainValue or setValue pass through snap before they are stored. Text, step count and labels
 * are derived from the same description, which never changes after construction.
 */
#include "app/lv2/Lv2Parameter.h"

#include <cmath>

namespace deduvave
{

// description is declared before plain and so initialised first, which snap relies on.
Lv2Parameter::Lv2Parameter (Description d)
    : description (std::move (d)), plain (snap (description.defaultValue))
{
}

float Lv2Parameter::snap (float value) const noexcept
{
    const auto& d = description;

    // Has to come before the clamp: NaN fails each comparison and would pass through it.
    if (! std::isfinite (value))
        value = d.defaultValue;

    value = juce::jlimit (d.minimum, d.maximum, value);

    if (d.toggled)
        return value > (d.minimum + d.maximum) * 0.5f ? d.maximum : d.minimum;

    if (d.enumeration && ! d.scalePoints.empty())
    {
        // A tie keeps the earlier point: with points 0, 1 and 4, the value 2.5 gives 1.
        auto best = d.scalePoints.front().first;
        for (auto& [v, label] : d.scalePoints)
            if (std::abs (v - value) < std::abs (best - value))
                best = v;
        return best;
    }

    if (d.integer)
        return std::round (value);

    return value;
}

void Lv2Parameter::setPlainValue (float value, bool notify)
{
    const auto v = snap (value);

    // setValueNotifyingHost calls setValue, which does the storing; snapping again there takes the
    // rounding errors of the round trip off stepped values.
    if (notify)
        setValueNotifyingHost (convertToNormalised (v));
    else
        plain.store (v, std::memory_order_relaxed);
}

float Lv2Parameter::convertToNormalised (float value) const noexcept
{
    const auto& d = description;

    if (d.maximum <= d.minimum)
        return 0.0f;

    // From 20 to 20000, the value 200 gives log 10 / log 1000, about 0.333; convertFromNormalised
    // turns that back into 20 * 1000^0.333, or about 200.
    if (d.logarithmic && d.minimum > 0.0f)
        return juce::jlimit (0.0f, 1.0f, std::log (value / d.minimum) / std::log (d.maximum / d.minimum));

    return juce::jlimit (0.0f, 1.0f, (value - d.minimum) / (d.maximum - d.minimum));
}

float Lv2Parameter::convertFromNormalised (float normalised) const noexcept
{
    const auto& d = description;
    normalised = juce::jlimit (0.0f, 1.0f, std::isfinite (normalised) ? normalised : 0.0f);

    if (d.logarithmic && d.minimum > 0.0f && d.maximum > d.minimum)
        return snap (d.minimum * std::pow (d.maximum / d.minimum, normalised));

    return snap (d.minimum + normalised * (d.maximum - d.minimum));
}

float Lv2Parameter::getValue() const                     { return convertToNormalised (getPlainValue()); }
void Lv2Parameter::setValue (float newValue)             { plain.store (convertFromNormalised (newValue), std::memory_order_relaxed); }
float Lv2Parameter::getDefaultValue() const              { return convertToNormalised (snap (description.defaultValue)); }

juce::String Lv2Parameter::getName (int maximumStringLength) const
{
    return description.name.substring (0, maximumStringLength);
}

juce::String Lv2Parameter::getText (float normalised, int maximumStringLength) const
{
    const auto v = convertFromNormalised (normalised);

    // An exact match works for enumerations, because snap returns the scale point's own value.
    for (auto& [value, label] : description.scalePoints)
        if (value == v)
            return label.substring (0, maximumStringLength);

    const auto text = description.integer || description.toggled ? juce::String ((int) v) : juce::String (v, 3);
    return text.substring (0, maximumStringLength);
}

float Lv2Parameter::getValueForText (const juce::String& text) const
{
    for (auto& [value, label] : description.scalePoints)
        if (label == text.trim())
            return convertToNormalised (value);

    return convertToNormalised (text.getFloatValue());
}

int Lv2Parameter::getNumSteps() const
{
    const auto& d = description;

    if (d.toggled)
        return 2;

    if (d.enumeration && ! d.scalePoints.empty())
        return (int) d.scalePoints.size();

    // Both ends count: 0 to 10 has 11 steps.
    if (d.integer && d.maximum > d.minimum && d.maximum - d.minimum < 100000.0f)
        return (int) (d.maximum - d.minimum) + 1;

    return AudioProcessorParameter::getNumSteps();
}

bool Lv2Parameter::isDiscrete() const
{
    return description.toggled || description.integer || (description.enumeration && ! description.scalePoints.empty());
}

juce::StringArray Lv2Parameter::getAllValueStrings() const
{
    juce::StringArray labels;

    if (isDiscrete() && description.enumeration)
        for (auto& [value, label] : description.scalePoints)
            labels.add (label);

    return labels;
}

} // namespace deduvave
