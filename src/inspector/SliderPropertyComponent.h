#pragma once

#include "engine/properties/WithProperties.h"
#include "inspector/PropertyMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Inspector row: a bar slider. Every slider change writes the value to the property as a
    double var; a refresh sets the slider from the property with an asynchronous notification.
    Message thread. */
class SliderPropertyComponent : public juce::SliderPropertyComponent,
                                public PropertyMonitor,
                                private juce::Slider::Listener
{
public:
    SliderPropertyComponent (WithProperties* target, const juce::String& propertyName, const juce::String& label,
                             double minimum, double maximum, double interval,
                             bool showTextBox = true, bool snapsToMousePosition = true);
    ~SliderPropertyComponent() override;

    /** True when the slider's value differs from the property as a double. */
    bool shouldBeRefreshed() override;
    void refresh() override;

    juce::Slider& getSlider() noexcept   { return slider; }

    /** The pixels a full-range drag takes: at least one per interval step, never less than
        the slider's default. */
    static int dragSensitivityFor (double minimum, double maximum, double interval, int defaultPixels) noexcept;

private:
    void sliderValueChanged (juce::Slider*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderPropertyComponent)
};

} // namespace deduvave
