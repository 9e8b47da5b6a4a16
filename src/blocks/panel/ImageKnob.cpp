#include "blocks/panel/ImageKnob.h"

#include <cmath>

namespace deduvave
{

ImageKnob::ImageKnob (const juce::String& componentName)
    : Slider (componentName)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (true);
}

ImageKnob::~ImageKnob()
{
    if (shownImage.isValid())
    {
        // Drop our copies first, so that the trim can free a face nothing else shows any more.
        shownImage = {};
        sourceImage = {};
        juce::ImageCache::releaseUnusedImages();
    }
}

void ImageKnob::applyOpacity (float newOpacity)
{
    opacity = newOpacity;

    if (! sourceImage.isValid())
    {
        shownImage = {};
        repaint();
        return;
    }

    // A private copy: the source (and the cache entry it may share) stays untouched.
    shownImage = sourceImage.createCopy();
    shownImage.multiplyAllAlphas (opacity);
    repaint();
}

int ImageKnob::frameIndexFor (double proportion, int frames) noexcept
{
    const auto n = juce::jmax (1, frames);
    const auto exact = (float) (proportion * (double) (n - 1));
    if (! std::isfinite (exact))
        return 0;
    return juce::jlimit (0, n - 1, (int) std::nearbyint (exact));   // the default rounding mode: halves to even
}

juce::Rectangle<int> ImageKnob::frameArea (int imageWidth, int imageHeight, int frames, int orientation, int index) noexcept
{
    const auto n = juce::jmax (1, frames);
    if (orientation == 1)
    {
        const auto w = imageWidth / n;
        return { index * w, 0, w, imageHeight };
    }
    const auto h = imageHeight / n;
    return { 0, index * h, imageWidth, h };
}

int ImageKnob::getShownFrame()
{
    return frameIndexFor (valueToProportionOfLength (getValue()), frameCount);
}

void ImageKnob::paint (juce::Graphics& g)
{
    if (! shownImage.isValid())
        return;

    const auto area = frameArea (shownImage.getWidth(), shownImage.getHeight(), frameCount, frameOrientation, getShownFrame());
    if (area.isEmpty())
        return;

    // A clipped view of the strip: no pixels are copied, the frame is scaled as it is drawn.
    g.drawImageWithin (shownImage.getClippedImage (area), 0, 0, getWidth(), getHeight(),
                       juce::RectanglePlacement::centred, false);
}

} // namespace deduvave
