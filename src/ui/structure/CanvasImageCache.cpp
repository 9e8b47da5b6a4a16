/*
 * Paints a component through a kept image: paint() picks the part of the canvas to hold, fits the
 * image to it, draws what is missing inside the clip and copies the image to the window. validArea
 * records, in canvas coordinates, which parts of the image are current; drawing adds to it,
 * invalidation and refitting take from it. The scale and imageArea must match the image before
 * anything is drawn into it, so paint() settles both first.
 */
#include "ui/structure/CanvasImageCache.h"

#include <cmath>
#include <cstring>

namespace deduvave
{

juce::Point<int> CanvasImageCache::pixelSizeOf (juce::Rectangle<int> area) const noexcept
{
    return { (int) std::ceil ((float) area.getWidth() * scale), (int) std::ceil ((float) area.getHeight() * scale) };
}

juce::Rectangle<int> CanvasImageCache::areaToKeep (juce::Rectangle<int> bounds, juce::Rectangle<int> wanted) const
{
    const auto pixels = [this] (juce::Rectangle<int> area)
    {
        const auto size = pixelSizeOf (area);
        // Multiplied in 64 bits: 50000 by 50000 pixels would overflow an int.
        return (juce::int64) size.x * size.y;
    };
    if (pixels (bounds) <= maxPixels)
        return bounds;
    if (pixels (wanted) > maxPixels)
        return {};
    // While the old part still holds the clip, scrolling inside it needs no new image and no
    // copying.
    if (image.isValid() && bounds.contains (imageArea) && imageArea.contains (wanted))
        return imageArea;

    // As wide and as tall as allowed, but no larger than the canvas, centred on what is drawn.
    const auto side = (int) (std::sqrt ((double) maxPixels) / scale);
    const int width = juce::jmin (bounds.getWidth(), juce::jmax (wanted.getWidth(), side));
    // The height gets what the width leaves of the pixel budget, less one for rounding up: at
    // scale 2 a width of 2048 takes 4096 pixels, leaving 4096 rows, so 2047.
    const int height = juce::jmin (bounds.getHeight(),
                                   juce::jmax (wanted.getHeight(), (int) ((double) maxPixels / std::ceil (width * (double) scale) / scale) - 1));
    auto area = juce::Rectangle<int> (width, height).withCentre (wanted.getCentre()).constrainedWithin (bounds);
    return pixels (area) <= maxPixels ? area : wanted;
}

void CanvasImageCache::fitImage (juce::Rectangle<int> area)
{
    const auto size = pixelSizeOf (area);
    if (image.isValid() && imageArea == area && image.getWidth() == size.x && image.getHeight() == size.y)
        return;

    // Not cleared: paint() clears each part before it draws it, and the rest is never shown.
    juce::Image fitted (juce::Image::ARGB, size.x, size.y, false);

    // The canvas grows and shrinks with its blocks, and a huge one's part moves with the
    // window: what was drawn stays where it was on the canvas, when it falls on whole pixels.
    const auto common = imageArea.getIntersection (area);
    const auto shift = (common.getPosition() - imageArea.getPosition()).toFloat() * scale;
    const auto to = (common.getPosition() - area.getPosition()).toFloat() * scale;
    // At scale 1.5 an offset of 3 lands on pixel 4.5: such a part cannot be copied row by row and
    // is drawn again.
    const bool wholePixels = shift == shift.toInt().toFloat() && to == to.toInt().toFloat();
    if (image.isValid() && ! common.isEmpty() && wholePixels)
    {
        const auto from = shift.toInt(), at = to.toInt();
        // Sizes are rounded up, so the common part could otherwise reach past the last row or
        // column of either image.
        const auto rows = juce::jmin (pixelSizeOf (common).y, image.getHeight() - from.y, fitted.getHeight() - at.y);
        const auto columns = juce::jmin (pixelSizeOf (common).x, image.getWidth() - from.x, fitted.getWidth() - at.x);
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData destination (fitted, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < rows; ++y)
            std::memcpy (destination.getPixelPointer (at.x, at.y + y), source.getPixelPointer (from.x, from.y + y),
                         (size_t) (columns * source.pixelStride));
        validArea.clipTo (common);
    }
    else
    {
        validArea.clear();
    }

    image = fitted;
    imageArea = area;
}

void CanvasImageCache::paint (juce::Graphics& g)
{
    const auto bounds = owner.getLocalBounds();
    const auto newScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (newScale != scale)
    {
        // Pixels of another scale are useless; with no image, fitImage() empties validArea as
        // well.
        image = {};
        scale = newScale;
    }

    // Only what the window asks for, less what the image already holds.
    const auto wanted = g.getClipBounds().getIntersection (bounds);
    const auto area = areaToKeep (bounds, wanted);
    if (bounds.isEmpty() || area.isEmpty())
    {
        releaseResources();
        owner.paintEntireComponent (g, false);
        return;
    }

    fitImage (area);

    juce::RectangleList<int> missing (wanted);
    missing.subtract (validArea);

    if (! missing.isEmpty())
    {
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        ig.reduceClipRegion (missing);
        ig.getInternalContext().setFill (juce::Colours::transparentBlack);
        // Replaces instead of blending, as transparent black blended over stale pixels would leave
        // them there; the clip spares the parts still current.
        ig.getInternalContext().fillRect (wanted, true);
        ig.getInternalContext().setFill (juce::Colours::black);
        owner.paintEntireComponent (ig, true);
        validArea.add (wanted);
        validArea.consolidate();
    }

    // The image is drawn without the component's alpha, which is applied once here.
    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) area.getWidth() / (float) image.getWidth(),
                                                                 (float) area.getHeight() / (float) image.getHeight())
                                       .translated ((float) area.getX(), (float) area.getY()), false);
}

bool CanvasImageCache::invalidateAll()
{
    if (resizingFrom.isEmpty())
        validArea.clear();
    return true;
}

bool CanvasImageCache::invalidate (const juce::Rectangle<int>& area)
{
    // During a size change from 1000 x 800 to 1200 x 800, a repaint covering the old 1000 x 800 is
    // ignored, while a smaller one inside it is still subtracted.
    if (resizingFrom.isEmpty() || ! area.contains (resizingFrom.getIntersection (owner.getLocalBounds())))
        validArea.subtract (area);
    return true;
}

} // namespace deduvave
