#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** A label that gives the keyboard focus to the component it labels when clicked. */
class LabelOfOtherComponent final : public juce::Label
{
public:
    LabelOfOtherComponent (const juce::String& text, juce::Component* labelled)
        : juce::Label ({}, text), target (labelled) {}

    void mouseUp (const juce::MouseEvent&) override
    {
        if (target != nullptr)
            target->grabKeyboardFocus();
    }

private:
    juce::Component::SafePointer<juce::Component> target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelOfOtherComponent)
};

} // namespace deduvave
