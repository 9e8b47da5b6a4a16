#include "ui/structure/WireDashes.h"

#include <cmath>

namespace deduvave
{

namespace
{
    /** Whether the box around two points meets a rectangle (edges included, so a straight
        dash, whose box has no width, still counts). */
    bool boxMeets (float left, float top, float right, float bottom, juce::Rectangle<float> r) noexcept
    {
        return left <= r.getRight() && right >= r.getX() && top <= r.getBottom() && bottom >= r.getY();
    }

    // Below this a float holds every whole number, so skipping k periods at once lands where
    // adding dash and gap one by one lands.
    constexpr float exactWholeNumbers = 8388608.0f;
}

void WireDashes::stroke (const juce::Path& centreLine, Pattern pattern, float width, juce::Rectangle<float> area, juce::Path& out)
{
    jassert (pattern.on > 0.0f && pattern.off > 0.0f && pattern.on == std::floor (pattern.on) && pattern.off == std::floor (pattern.off));

    centres.clear();
    dash.clear();
    // A bevelled, flat-ended stroke stays within half its width of its centre line.
    reach = area.expanded (width * 0.5f + 1.0f);

    const auto move = [this] (float x, float y) { endDash(); dash.push_back ({ x, y }); };
    const auto line = [this] (float x, float y) { dash.push_back ({ x, y }); };

    // The walk of JUCE's dashed stroke, step by step (the same floats give the same points),
    // except that the dashes out of reach are dropped, and whole dash-and-gap periods on a
    // piece of the line out of reach are stepped over at once.
    const float lengths[] = { pattern.on, pattern.off };
    const float period = pattern.on + pattern.off;
    juce::PathFlatteningIterator it (centreLine, {}, juce::Path::defaultToleranceForMeasurement);

    bool first = true, pieceInReach = false;
    int dashNum = 0;
    float pos = 0.0f, lineLen = 0.0f, lineEndPos = 0.0f;
    float dx = 0.0f, dy = 0.0f;

    for (;;)
    {
        // A dash starts here: the walk has just ended a gap at `pos`, on the current piece.
        if ((dashNum & 1) == 0 && ! first && ! pieceInReach && lineEndPos < exactWholeNumbers)
        {
            auto periods = std::floor ((lineEndPos - pos) / period);
            while (periods > 0.0f && pos + periods * period > lineEndPos)
                periods -= 1.0f;

            if (periods > 0.0f)
            {
                pos += periods * period;
                dashNum += 2 * (int) periods;
                const float alpha = (pos - (lineEndPos - lineLen)) / lineLen;
                move (it.x1 + dx * alpha, it.y1 + dy * alpha);
            }
        }

        const bool isSolid = ((dashNum & 1) == 0);
        const float dashLen = lengths[dashNum++ % 2];
        pos += dashLen;

        while (pos > lineEndPos)
        {
            if (! it.next())
            {
                if (isSolid && ! first)
                    line (it.x2, it.y2);

                endDash();
                juce::PathStrokeType (width, juce::PathStrokeType::beveled, juce::PathStrokeType::butt)
                    .createStrokedPath (out, centres, {}, 1.0f);
                return;
            }

            if (isSolid && ! first)
                line (it.x1, it.y1);
            else
                move (it.x1, it.y1);

            dx = it.x2 - it.x1;
            dy = it.y2 - it.y1;
            lineLen = juce::juce_hypot (dx, dy);
            lineEndPos += lineLen;
            first = it.closesSubPath;
            pieceInReach = boxMeets (juce::jmin (it.x1, it.x2), juce::jmin (it.y1, it.y2),
                                     juce::jmax (it.x1, it.x2), juce::jmax (it.y1, it.y2), reach);
        }

        const float alpha = (pos - (lineEndPos - lineLen)) / lineLen;

        if (isSolid)
            line (it.x1 + dx * alpha, it.y1 + dy * alpha);
        else
            move (it.x1 + dx * alpha, it.y1 + dy * alpha);
    }
}

void WireDashes::endDash()
{
    // A lone point strokes to nothing.
    if (dash.size() >= 2)
    {
        auto left = dash[0].x, right = left, top = dash[0].y, bottom = top;
        for (const auto& p : dash)
        {
            left = juce::jmin (left, p.x);
            right = juce::jmax (right, p.x);
            top = juce::jmin (top, p.y);
            bottom = juce::jmax (bottom, p.y);
        }

        if (boxMeets (left, top, right, bottom, reach))
        {
            centres.startNewSubPath (dash[0]);
            for (size_t i = 1; i < dash.size(); ++i)
                centres.lineTo (dash[i]);
        }
    }

    dash.clear();
}

} // namespace deduvave
