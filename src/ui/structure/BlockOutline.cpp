/*
 * Computes the two paths of a block from its size and flags, with separate geometry for the
 * vertical full, vertical compact and horizontal layouts. Full vertical blocks use fixed heights
 * and stretch only in width; the other layouts follow both dimensions.
 */
#include "ui/structure/BlockOutline.h"

#include <cmath>

namespace deduvave
{

BlockOutline BlockOutline::make (int width, int height, bool vertical, bool compact,
                                 bool hasInputs, bool hasOutputs, bool hasEditButton)
{
    BlockOutline o;
    const float W = (float) width, H = (float) height;
    // Used as factors: a side without pins contributes zero width to the sums below.
    const float in = hasInputs ? 1.0f : 0.0f, out = hasOutputs ? 1.0f : 0.0f;

    if (vertical && ! compact)
    {
        // The right corners shrink on narrow blocks: W = 34 gives r = 2, and from W = 38 on r
        // stays 4. At r = 4 the control point W - 1 - 0.45r is W - 2.8, mirroring the 2.8 on the
        // left.
        const float r = juce::jmin ((W - 30.0f) / 2.0f, 4.0f);
        o.frame.startNewSubPath (29.0f, 1.0f);
        o.frame.lineTo (W - 1.0f - r, 1.0f);
        o.frame.cubicTo (W - 1.0f - 0.45f * r, 1.0f, W - 1.0f, 2.8f, W - 1.0f, 5.0f);
        o.frame.lineTo (W - 1.0f, 69.0f);
        o.frame.lineTo (29.0f, 69.0f);
        o.frame.closeSubPath();

        o.frame.startNewSubPath (1.0f, 5.0f);
        o.frame.cubicTo (1.0f, 2.8f, 2.8f, 1.0f, 5.0f, 1.0f);
        o.frame.lineTo (29.0f, 1.0f);
        o.frame.lineTo (29.0f, 28.0f);
        o.frame.lineTo (1.0f, 28.0f);
        o.frame.closeSubPath();

        if (! hasEditButton)
        {
            o.body.startNewSubPath (1.0f, 56.0f);
            o.body.lineTo (28.0f, 56.0f);
            o.body.lineTo (28.0f, 83.0f);
            o.body.lineTo (5.0f, 83.0f);
            o.body.cubicTo (2.8f, 83.0f, 1.0f, 81.2f, 1.0f, 79.0f);
            o.body.closeSubPath();
        }

        o.body.startNewSubPath (29.0f, 70.0f);
        o.body.lineTo (W - 1.0f, 70.0f);
        o.body.lineTo (W - 1.0f, 79.0f);
        o.body.cubicTo (W - 1.0f, 81.2f, W - 1.0f - 0.45f * r, 83.0f, W - 1.0f - r, 83.0f);
        o.body.lineTo (29.0f, 83.0f);
        o.body.closeSubPath();
    }
    else if (vertical)
    {
        // Splits the height about two to one: H = 33 gives a = 30 and t = 19, so the frame spans y
        // 1 to 20 and the body starts at 20.
        const float a = H - 3.0f, t = 2.0f * a / 3.0f - 1.0f;
        o.frame.addRoundedRectangle (1.0f, 1.0f, W - 2.0f, t, 4.0f, 4.0f, true, true, false, false);
        o.body.addRoundedRectangle (1.0f, t + 1.0f, W - 2.0f, a / 3.0f - 2.0f, 4.0f, 4.0f, false, false, true, true);
    }
    else
    {
        const float strip = compact ? 7.0f : 14.0f;       // width of a pin column's marker strip
        const float bar = compact ? 8.0f : 12.0f;         // width of the coloured side bar
        const float top = compact ? 10.0f : 14.0f;        // height of the name strip
        // A negative width is turned into a rectangle reaching left: x = 26 with w = -12 becomes x
        // = 14 with width 12, as for a full block 40 wide with pins on both sides.
        auto addRect = [] (juce::Path& p, float x, float y, float w, float h)
        {
            p.addRectangle (juce::Rectangle<float> (x, y, w, h).withWidth (std::abs (w)).withX (w < 0 ? x + w : x));
        };
        addRect (o.frame, strip * in, 0.0f, W - strip * in - strip * out, top);
        // The lower part ends at the component's bottom edge: drawn past it, a moved block
        // would leave a trail, since only its bounds are repainted.
        const float lower = H - top - 1.0f;
        // With W = 100 and pins on both sides of a full block, this part starts at 26 and is 48
        // wide, leaving bars at 14 and 74.
        addRect (o.frame, (strip + bar) * in, top + 1.0f, W - (strip + bar) * (in + out), lower);
        if (in > 0)
            addRect (o.body, strip, top + 1.0f, bar, lower);
        if (out > 0)
            addRect (o.body, W - strip - bar, top + 1.0f, bar, lower);
    }
    return o;
}

} // namespace deduvave
