#pragma once

#include <juce_graphics/juce_graphics.h>

namespace deduvave
{

/** A down-pointing chevron (24 x 16 in its own space) scaled, proportions kept, into a square of the given size. */
juce::Path getArrowDownShape (float size);

/** A right-pointing chevron (16 x 24 in its own space) scaled, proportions kept, into a square of the given size. */
juce::Path getArrowRightShape (float size);

} // namespace deduvave
