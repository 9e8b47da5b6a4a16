#pragma once

#include "inspector/Slider.h"

namespace deduvave
{

/** A rotary slider drawn as one frame of an image strip, the frame chosen by its value.

    Its owner sets `sourceImage`, `frameOrientation` and `frameCount`, then applies an opacity
    (applyOpacity), which makes the painted `shownImage` afresh from the source: the source and any
    image cache entry it shares are never changed, so opacities do not accumulate. A frame count
    below 1 draws as one frame (the strip is never divided by zero or less); a frame larger than
    the strip, or no image, draws nothing. Takes keyboard focus on a click, for the arrow keys.
    Message thread. */
class ImageKnob : public Slider
{
public:
    explicit ImageKnob (const juce::String& componentName);
    ~ImageKnob() override;

    void applyOpacity (float newOpacity);

    /** The frame shown for a value's proportion of the range: p x (frames - 1) in single
        precision, rounded to the nearest, halves to even. */
    static int frameIndexFor (double proportion, int frames) noexcept;

    /** The part of an image of that size where frame `index` of `frames` lies. */
    static juce::Rectangle<int> frameArea (int imageWidth, int imageHeight, int frames, int orientation, int index) noexcept;

    int getShownFrame();

    void paint (juce::Graphics&) override;

    float opacity = 1.0f;
    juce::Image shownImage, sourceImage;
    int frameOrientation = 0;   // 1: frames side by side; anything else: stacked
    int frameCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageKnob)
};

} // namespace deduvave
