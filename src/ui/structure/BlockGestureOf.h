#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/gui_seams/BlockGesture.h"

namespace deduvave
{

/** What a block's gesture hooks get of a mouse event on its canvas item (the event's component). */
inline BlockGesture blockGestureOf (const juce::MouseEvent& e)
{
    return { e.getMouseDownPosition(), e.getPosition(),
             e.eventComponent != nullptr ? e.eventComponent->getScreenBounds() : juce::Rectangle<int>() };
}

} // namespace deduvave
