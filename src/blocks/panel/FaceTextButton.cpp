/*
 * Paints a button from a look-drawn background or from one frame of an image strip, then lays the
 * text over either.
 */
#include "blocks/panel/FaceTextButton.h"

namespace deduvave
{

FaceTextButton::FaceTextButton() = default;

int FaceTextButton::frameIndex() const noexcept
{
    const bool on = getToggleState() || getState() == buttonDown;
    // Only the strip's two ends are shown: with 4 frames, index 0 or 3. The jmax keeps the index
    // at 0 when the count is 0 or less.
    return on ? juce::jmax (0, frameCount - 1) : 0;
}

juce::Rectangle<int> FaceTextButton::frameArea (int index) const noexcept
{
    // A count below 1 never divides: it draws nothing.
    if (! faceImage.isValid() || frameCount < 1)
        return {};

    if (frameOrientation == Horizontal)
    {
        // Integer division: 100 pixels in 3 frames gives 33 each and leaves the last column
        // unused. More frames than pixels gives width 0, an empty area that paintButton skips.
        const auto w = faceImage.getWidth() / frameCount;
        return { index * w, 0, w, faceImage.getHeight() };
    }

    const auto h = faceImage.getHeight() / frameCount;
    return { 0, index * h, faceImage.getWidth(), h };
}

void FaceTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();

    if (textFace)
    {
        const auto background = findColour (getToggleState() ? buttonOnColourId : buttonColourId);
        lf.drawButtonBackground (g, *this, background, highlighted, down);
    }
    else
    {
        const auto source = frameArea (frameIndex());
        if (! source.isEmpty())
        {
            const auto frame = faceImage.getClippedImage (source);
            g.drawImageWithin (frame, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);
        }
    }

    lf.drawButtonText (g, *this, highlighted, down);
}

} // namespace deduvave
