#pragma once

#include <juce_graphics/juce_graphics.h>

namespace deduvave
{

/** A mouse gesture on a block's item on the canvas, as the canvas hands it to the block's hooks
    (CustomActions): what the block types read of it, without the GUI's own event class, which
    the engine does not name. Positions are in the item's own coordinates. */
struct BlockGesture
{
    /** Where the press that began the gesture was. */
    juce::Point<int> pressPosition;

    /** Where the mouse is now (the press position for a press, the drop point of a drag). */
    juce::Point<int> position;

    /** The item on the screen: where a hook shows what it opens (a prompt over the block). */
    juce::Rectangle<int> itemScreenArea;
};

} // namespace deduvave
