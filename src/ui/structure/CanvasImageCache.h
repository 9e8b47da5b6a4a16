#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Keeps what the canvas drew, blocks and wires together, in one image of the canvas's size,
    and draws only the parts that changed since (JUCE's repaints mark them) and that the window
    asks for. A repaint with nothing changed, and scrolling, then cost one copy of the visible
    part instead of filling every wire's outline again. Parts never shown are never drawn.
    A canvas larger than `maxPixels` draws directly, so the image never takes more memory
    than that. Message thread. */
class CanvasImageCache : public juce::CachedComponentImage
{
public:
    static constexpr int maxPixels = 4096 * 4096;

    explicit CanvasImageCache (juce::Component& canvasToCache) noexcept : owner (canvasToCache) {}

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override                               { validArea.clear(); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { validArea.subtract (area); return true; }
    void releaseResources() override                            { image = {}; validArea.clear(); }

    /** The parts of the canvas the image holds as drawn. */
    const juce::RectangleList<int>& getValidArea() const noexcept  { return validArea; }

private:
    /** An image of the canvas's size at the scale; what is drawn of the old one is kept. */
    void fitImage (juce::Rectangle<int> imageBounds);

    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> validArea;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (CanvasImageCache)
};

} // namespace deduvave
