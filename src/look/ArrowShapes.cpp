/*
 * Builds chevron outlines from six corner points each, closed and scaled to the requested square.
 */
#include "look/ArrowShapes.h"

namespace deduvave
{

namespace
{
    juce::Path polygon (std::initializer_list<juce::Point<float>> points, float size)
    {
        juce::Path p;
        bool first = true;

        for (auto& pt : points)
        {
            if (first) p.startNewSubPath (pt); else p.lineTo (pt);
            first = false;
        }

        p.closeSubPath();
        p.setUsingNonZeroWinding (true);
        // Scaling with kept proportions also centres the shape: the 24 x 16 chevron at size 48
        // becomes 48 x 32, with 8 units free above and below.
        p.scaleToFit (0.0f, 0.0f, size, size, true);
        return p;
    }
}

juce::Path getArrowDownShape (float size)
{
    return polygon ({ { 0.0f, 4.122f }, { 4.0f, 0.0f }, { 12.0f, 8.0f }, { 20.0f, 0.0f }, { 24.0f, 4.122f }, { 12.0f, 16.0f } },
                    size);
}

juce::Path getArrowRightShape (float size)
{
    return polygon ({ { 4.122f, 24.0f }, { 0.0f, 20.0f }, { 8.0f, 12.0f }, { 0.0f, 4.0f }, { 4.122f, 0.0f }, { 16.0f, 12.0f } },
                    size);
}

} // namespace deduvave
