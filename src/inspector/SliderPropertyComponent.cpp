/*
 * Binds a bar slider to one property in both directions: sliderValueChanged() writes the slider's
 * value out, refresh() reads the property back in. Because refresh() notifies asynchronously, a
 * refresh that moves the slider is followed later by a write of the slider's value, as its range
 * and interval left it.
 */
#include "inspector/SliderPropertyComponent.h"

#include "inspector/PropertyRowHeight.h"

#include <cmath>
#include <limits>

namespace deduvave
{

SliderPropertyComponent::SliderPropertyComponent (WithProperties* targetToUse, const juce::String& name,
                                                  const juce::String& label, double minimum, double maximum,
                                                  double interval, bool showTextBox, bool snapsToMousePosition)
    : juce::SliderPropertyComponent (label, minimum, maximum, interval, 1.0, false),
      PropertyMonitor (targetToUse, name)
{
    slider.addListener (this);

    if (! showTextBox)
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    slider.setSliderSnapsToMousePosition (snapsToMousePosition);
    slider.setMouseDragSensitivity (dragSensitivityFor (minimum, maximum, interval, slider.getMouseDragSensitivity()));

    setPreferredHeight (propertyRowHeight);
    refresh();
}

SliderPropertyComponent::~SliderPropertyComponent()
{
    slider.removeListener (this);
}

// With a default of 250 pixels, a range of 0 to 1000 at interval 1 has 1000 steps and gets 1000
// pixels; 0 to 10 has only 10 steps and keeps 250.
int SliderPropertyComponent::dragSensitivityFor (double minimum, double maximum, double interval,
                                                 int defaultPixels) noexcept
{
    // The negated comparison also sends a NaN interval to the default, along with zero and
    // negative ones.
    if (! (interval > 0.0))
        return defaultPixels;

    // A fine interval over a wide range must not overflow the int the slider keeps.
    const auto steps = std::abs (maximum - minimum) / interval;
    const auto limit = (double) std::numeric_limits<int>::max();
    const auto pixels = std::isfinite (steps) ? (int) juce::jmin (steps, limit) : std::numeric_limits<int>::max();

    return juce::jmax (defaultPixels, pixels);
}

bool SliderPropertyComponent::shouldBeRefreshed()
{
    return slider.getValue() != (double) target->getProperty (propertyName);
}

void SliderPropertyComponent::refresh()
{
    slider.setValue ((double) target->getProperty (propertyName), juce::sendNotificationAsync);
}

void SliderPropertyComponent::sliderValueChanged (juce::Slider*)
{
    target->setProperty (propertyName, slider.getValue(), true);
}

} // namespace deduvave
