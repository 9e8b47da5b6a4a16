#pragma once

#include <juce_graphics/juce_graphics.h>

namespace deduvave
{

/** The outline of a block on the canvas, in the block's own coordinates: the frame (drawn
    grey, the pin labels sit on it) and the coloured body (the pin marks sit on it), for each
    orientation and view. Pure function of the block's size and layout. */
struct BlockOutline
{
    juce::Path frame, body;

    /** `vertical`: the canvas's top-to-bottom orientation. A block without an edit button shows
        a body patch where the button would be. */
    static BlockOutline make (int width, int height, bool vertical, bool compact,
                              bool hasInputs, bool hasOutputs, bool hasEditButton);
};

} // namespace deduvave
