#pragma once

#include "look/AssetsStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The face of a panel button: a plain coloured text button, or one of two frames of a switch
    strip (the first while off, the last while on or pressed), with the button's text over it.
    Message thread. */
class FaceTextButton : public juce::TextButton
{
public:
    FaceTextButton();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The frame of the strip that the current state shows (0 or frameCount - 1). */
    int frameIndex() const noexcept;

    /** The source area of a frame in the strip; empty without a drawable strip. */
    juce::Rectangle<int> frameArea (int index) const noexcept;

    bool textFace = true;
    juce::Image faceImage;
    int frameOrientation = Vertical;
    int frameCount = 2;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceTextButton)
};

} // namespace deduvave
