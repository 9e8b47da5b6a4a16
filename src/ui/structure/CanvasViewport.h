#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The scrolling frame that shows the canvas. The canvas grows to at least the frame's size
    (keeping what it has drawn) and back to what its blocks need; where the view moves to is
    kept as the shown level's "panelX" and "panelY", and tells the canvas which blocks to make
    next. The canvas owns its frame. Message thread. */
class CanvasViewport : public juce::Viewport
{
public:
    void resized() override;
    void visibleAreaChanged (const juce::Rectangle<int>& area) override;
};

} // namespace deduvave
