#include "ui/structure/CanvasImageCache.h"

#include <cstring>

namespace deduvave
{

void CanvasImageCache::fitImage (juce::Rectangle<int> imageBounds)
{
    if (image.isValid() && image.getBounds() == imageBounds)
        return;

    // Not cleared: paint() clears each part before it draws it, and the rest is never shown.
    juce::Image fitted (juce::Image::ARGB, imageBounds.getWidth(), imageBounds.getHeight(), false);

    if (image.isValid())
    {
        // The canvas grows and shrinks with its blocks: what was drawn stays where it was.
        const auto common = image.getBounds().getIntersection (fitted.getBounds());
        const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (fitted, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < common.getHeight(); ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (common.getWidth() * from.pixelStride));
        validArea.clipTo ((common.toFloat() / scale).getSmallestIntegerContainer());
    }
    else
    {
        validArea.clear();
    }

    image = fitted;
}

void CanvasImageCache::paint (juce::Graphics& g)
{
    const auto bounds = owner.getLocalBounds();
    const auto newScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto imageBounds = (bounds.toFloat() * newScale).getSmallestIntegerContainer();

    if (bounds.isEmpty() || (juce::int64) imageBounds.getWidth() * imageBounds.getHeight() > maxPixels)
    {
        releaseResources();
        owner.paintEntireComponent (g, false);
        return;
    }

    if (newScale != scale)
    {
        image = {};
        scale = newScale;
    }

    fitImage (imageBounds);

    // Only what the window asks for, less what the image already holds.
    const auto wanted = g.getClipBounds().getIntersection (bounds);
    juce::RectangleList<int> missing (wanted);
    missing.subtract (validArea);

    if (! missing.isEmpty())
    {
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::scale (scale));
        ig.reduceClipRegion (missing);
        ig.getInternalContext().setFill (juce::Colours::transparentBlack);
        ig.getInternalContext().fillRect (wanted, true);
        ig.getInternalContext().setFill (juce::Colours::black);
        owner.paintEntireComponent (ig, true);
        validArea.add (wanted);
        validArea.consolidate();
    }

    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) imageBounds.getWidth(),
                                                                 (float) bounds.getHeight() / (float) imageBounds.getHeight()), false);
}

} // namespace deduvave
