#pragma once

#include <juce_graphics/juce_graphics.h>

namespace deduvave::test
{

/** What the X server shows in that screen area, read back through a connection of its own:
    what the user sees, whatever the program believes it painted. Invalid without a display or
    for an area off the screen. */
juce::Image grabScreen (juce::Rectangle<int> screenArea);

/** The share (0 to 1) of pixels that differ by more than a small tolerance in any channel;
    1 when the sizes differ. */
float differingShare (const juce::Image& a, const juce::Image& b);

} // namespace deduvave::test
