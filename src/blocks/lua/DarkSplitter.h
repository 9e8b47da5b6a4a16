#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The bar between the code and the log: dragged up and down, a small knob in its middle,
    brighter while the mouse is on it. */
class DarkSplitter final : public juce::StretchableLayoutResizerBar
{
public:
    using juce::StretchableLayoutResizerBar::StretchableLayoutResizerBar;

    void paint (juce::Graphics& g) override
    {
        const bool active = isMouseOverOrDragging();
        const float alpha = active ? 1.0f : 0.5f;
        g.fillAll (juce::Colour (active ? 0x190000ffu : 0x101010ffu));

        const auto w = (float) getWidth(), h = (float) getHeight();
        const auto cx = w * 0.5f, cy = h * 0.5f, r = juce::jmin (w, h) * 0.4f;
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (alpha), cx + 0.1f * r, cy + r,
                                                 juce::Colours::black.withAlpha (alpha), cx, cy - 4.0f * r, true));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DarkSplitter)
};

} // namespace deduvave
