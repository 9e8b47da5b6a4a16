#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Keeps what the canvas drew, blocks and wires together, in one image of the canvas's size,
    and draws only the parts that changed since (JUCE's repaints mark them) and that the window
    asks for. A repaint with nothing changed, and scrolling, then cost one copy of the visible
    part instead of filling every wire's outline again. Parts never shown are never drawn.
    A canvas larger than `maxPixels` keeps a part of it that large around what the window
    shows (moved along when the window shows another part), so the image never takes more
    memory than that. Message thread. */
class CanvasImageCache : public juce::CachedComponentImage
{
public:
    static constexpr int maxPixels = 4096 * 4096;

    explicit CanvasImageCache (juce::Component& canvasToCache) noexcept : owner (canvasToCache) {}

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override                            { image = {}; validArea.clear(); }

    /** Runs a change of the canvas's size alone. JUCE repaints a resized component whole, and
        its grid (a child as large as it) too; but blocks and wires keep their places and the
        grid's lines do not move, so what is drawn stays: on a huge level, every wire would be
        filled again. Smaller repaints within (the level's label, a wire) still count. */
    template <typename Resize>
    void keepDrawnWhileResizing (Resize&& resize)
    {
        const auto before = owner.getLocalBounds();
        const juce::ScopedValueSetter<juce::Rectangle<int>> keeping (resizingFrom, before);
        resize();
    }

    /** The parts of the canvas the image holds as drawn. */
    const juce::RectangleList<int>& getValidArea() const noexcept  { return validArea; }
    /** The part of the canvas the image covers (the whole canvas unless it is huge). */
    juce::Rectangle<int> getImageArea() const noexcept            { return imageArea; }

private:
    /** The part of the canvas to keep in the image when `wanted` is drawn: the whole canvas,
        or on a huge one the part kept so far while it holds `wanted`, else a new part as
        large as allowed around it; empty when even `wanted` is too large. */
    juce::Rectangle<int> areaToKeep (juce::Rectangle<int> bounds, juce::Rectangle<int> wanted) const;
    /** An image of that part of the canvas at the scale; what is drawn of the old one is kept. */
    void fitImage (juce::Rectangle<int> area);
    juce::Point<int> pixelSizeOf (juce::Rectangle<int> area) const noexcept;

    juce::Component& owner;
    juce::Image image;
    juce::Rectangle<int> imageArea;   // canvas coordinates
    juce::RectangleList<int> validArea;
    juce::Rectangle<int> resizingFrom;   // the canvas's bounds before a size change running now
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (CanvasImageCache)
};

} // namespace deduvave
