#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** A library slider whose arrow keys step by an amount chosen by the modifier keys:
    Shift 10, Command 0.1, Alt 0.01, none 1. The slider's range and interval still apply.

    Message thread only, like every component. */
class Slider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    /** The step an arrow key moves the value by with these modifiers held. */
    static double getKeyStep (const juce::ModifierKeys& modifiers) noexcept;

    /** Arrow keys step the value (with an asynchronous notification) and are consumed;
        every other key is left to the parent. A two-value slider has no single value
        to step, so it leaves arrow keys alone too. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider)
};

} // namespace deduvave
