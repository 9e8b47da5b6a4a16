#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** One of the window's three tabs ("code", "params", "gui"): a click shows its pane, a double
    click pops the pane out or back in (the listener decides). */
class ProtoTabButton final : public juce::Button
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void tabButtonClicked (ProtoTabButton&) = 0;
        virtual void tabButtonDoubleClicked (ProtoTabButton&) = 0;
    };

    ProtoTabButton (const juce::String& text, Listener* tabListener)
        : juce::Button (text), label (text), listener (tabListener) {}

    void mouseDoubleClick (const juce::MouseEvent&) override
    {
        if (listener != nullptr)
            listener->tabButtonDoubleClicked (*this);
    }

    void clicked() override
    {
        if (listener != nullptr)
            listener->tabButtonClicked (*this);
    }

    void paintButton (juce::Graphics& g, bool isOver, bool isDown) override
    {
        g.fillAll (juce::Colour (isDown ? 0xffbebeffu : isOver ? 0xffe2e2ffu : 0xffd4d4f3u));
        g.setColour (juce::Colours::black);
        g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
    }

private:
    juce::String label;
    Listener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProtoTabButton)
};

} // namespace deduvave
