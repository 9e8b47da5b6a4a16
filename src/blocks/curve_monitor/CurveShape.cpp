/*
 * Turns a flat array of parameter values into a transfer curve and evaluates it. build sorts the
 * points by input, then joins the active ones with line, quadratic and cubic segments, each
 * starting where lastX and lastY say the one before it ended. valueAt walks these segments for one
 * input and toPath replays them as a drawing, so both reflect the latest build. Segments keep y
 * downwards; valueAt turns its result upwards again.
 */
#include "blocks/curve_monitor/CurveShape.h"

#include <cmath>

namespace deduvave
{

namespace
{
    // Rounds an input to its step on the grid, ties to even in the default rounding mode: 0.5
    // gives 63.5 and so key 64. The limit keeps the cast to int in range, and a value that isn't
    // finite gets key 0.
    int gridKey (float x) noexcept
    {
        const double k = (double) x * 127.0;
        return std::isfinite (k) ? (int) std::nearbyint (juce::jlimit (-1.0e6, 1.0e6, k)) : 0;
    }
}

juce::Point<double> CurveShape::Segment::at (double t) const noexcept
{
    const double u = 1.0 - t;
    switch (kind)
    {
        case quadratic:
            return { u * u * x0 + 2.0 * u * t * x1 + t * t * x2,
                     u * u * y0 + 2.0 * u * t * y1 + t * t * y2 };
        case cubic:
            return { u * u * u * x0 + 3.0 * u * u * t * x1 + 3.0 * u * t * t * x2 + t * t * t * x3,
                     u * u * u * y0 + 3.0 * u * u * t * y1 + 3.0 * u * t * t * y2 + t * t * t * y3 };
        case line:
        default:
            return { u * x0 + t * x1, u * y0 + t * y1 };
    }
}

juce::Point<float> CurveShape::Segment::end() const noexcept
{
    switch (kind)
    {
        case quadratic: return { x2, y2 };
        case cubic:     return { x3, y3 };
        case line:
        default:        return { x1, y1 };
    }
}

void CurveShape::addSegment (Segment::Kind kind, const Point* c1, const Point* c2, const Point& to) noexcept
{
    // A full array drops the segment; build needs at most 32 of the 34 places.
    if (numSegments >= (int) segments.size())
        return;

    // Stored as the drawing has it: y downwards.
    auto& s = segments[(size_t) numSegments++];
    s.kind = kind;
    s.x0 = lastX;
    s.y0 = lastY;
    const float toY = 1.0f - to.y;

    if (kind == Segment::line)
    {
        s.x1 = to.x; s.y1 = toY;
    }
    else if (kind == Segment::quadratic)
    {
        s.x1 = c1->x; s.y1 = 1.0f - c1->y;
        s.x2 = to.x;  s.y2 = toY;
    }
    else
    {
        s.x1 = c1->x; s.y1 = 1.0f - c1->y;
        s.x2 = c2->x; s.y2 = 1.0f - c2->y;
        s.x3 = to.x;  s.y3 = toY;
    }

    lastX = to.x;
    lastY = toY;
}

void CurveShape::build (const float* p) noexcept
{
    // Sorted by input on the 0..127 grid; equal keys end up side by side, a new one after
    // the first equal one met.
    std::array<int, numPoints> keys {};
    int count = 0;

    for (int k = 0; k < numPoints; ++k)
    {
        const float t = p[64 + k];
        // A type between 0.1 and 0.9 marks a control and one above 0.5 an active point: 0.75 is an
        // active control, 1 an active corner, 0 is off.
        const Point point { p[2 * k], p[2 * k + 1], t > 0.1f && t < 0.9f, t > 0.5f };
        const int key = gridKey (point.x);

        int lo = 0, hi = count, at = 0;
        while (lo < hi)
        {
            if (key == keys[(size_t) lo]) { at = lo + 1; break; }
            const int mid = (lo + hi) / 2;
            // With one candidate left mid equals lo, and without this exit the loop would never
            // end. Keys 0 and 64 with a new 127: lo moves to 1, mid is 1 again, and the point goes
            // in at 2.
            if (mid == lo) { at = key >= keys[(size_t) mid] ? lo + 1 : lo; break; }
            if (key >= keys[(size_t) mid]) lo = mid; else hi = mid;
        }

        for (int i = count; i > at; --i)
        {
            sorted[(size_t) i] = sorted[(size_t) i - 1];
            keys[(size_t) i] = keys[(size_t) i - 1];
        }
        sorted[(size_t) at] = point;
        keys[(size_t) at] = key;
        ++count;
    }

    // Always from x = 0: at the first point's output when it is active, else at output 0.
    numSegments = 0;
    const auto& first = sorted[0];
    startX = lastX = 0.0f;
    startY = lastY = first.isActive ? 1.0f - first.y : 1.0f;
    addSegment (Segment::line, nullptr, nullptr, { 0.0f, 1.0f - startY, false, true });

    const auto previousActive = [this] (int before)
    {
        for (int i = before - 1; i >= 1; --i)
            if (sorted[(size_t) i].isActive)
                return i;
        // Point 0 is the fallback, active or not, and its own predecessor too, so h and g stay
        // valid indices.
        return 0;
    };

    for (int j = 1; j < numPoints; ++j)
    {
        const auto& anchor = sorted[(size_t) j];
        if (! anchor.isActive || anchor.isControl)
            continue;

        const int h = previousActive (j);
        if (! sorted[(size_t) h].isControl)
        {
            addSegment (Segment::line, nullptr, nullptr, anchor);
            continue;
        }

        // At most two controls bend a piece: of three in a row before the anchor, the cubic takes
        // the nearest two and the first has no effect. If the only control is point 0, g is 0 as
        // well and it serves as both.
        const int g = previousActive (h);
        if (sorted[(size_t) g].isControl)
            addSegment (Segment::cubic, &sorted[(size_t) g], &sorted[(size_t) h], anchor);
        else
            addSegment (Segment::quadratic, &sorted[(size_t) h], nullptr, anchor);
    }

    // Without an active last point the curve ends at the top right corner.
    if (! sorted[numPoints - 1].isActive)
        addSegment (Segment::line, nullptr, nullptr, { 1.0f, 1.0f, false, true });
}

double CurveShape::valueAt (double x, int piecesPerBend) const noexcept
{
    for (int i = 0; i < numSegments; ++i)
    {
        const auto& s = segments[(size_t) i];
        const int pieces = s.kind == Segment::line ? 1 : juce::jmax (1, piecesPerBend);
        float x1 = s.x0, y1 = s.y0;

        for (int k = 1; k <= pieces; ++k)
        {
            // The last piece takes the stored end, not a computed one, so the next segment starts
            // exactly there.
            juce::Point<float> to;
            if (k == pieces)
                to = s.end();
            else
                to = s.at ((double) k / pieces).toFloat();

            const float x2 = to.x, y2 = to.y;

            if (x == (double) x1)
                return 1.0 - (double) y1;

            if (x <= (double) x2)
            {
                // Only an x to the left of an upright piece gets here, as equality was answered
                // above; there is no slope to compute.
                if (x2 == x1)
                    return 1.0 - (double) y1;

                // From (0, 1) to (0.5, 0.6) the slope is -0.8; x = 0.25 gives v = 0.8, an output
                // of 0.2.
                const double slope = ((double) y2 - (double) y1) / ((double) x2 - (double) x1);
                const double v = slope * x + ((double) y1 - (double) x1 * slope);
                return (double) (float) (1.0 - v);
            }

            x1 = x2;
            y1 = y2;
        }
    }

    // An x that isn't a number ends here too, since it fails both comparisons.
    return -1.0;
}

juce::Path CurveShape::toPath() const
{
    juce::Path path;
    path.startNewSubPath (startX, startY);

    for (int i = 0; i < numSegments; ++i)
    {
        const auto& s = segments[(size_t) i];
        if (s.kind == Segment::line)
            path.lineTo (s.x1, s.y1);
        else if (s.kind == Segment::quadratic)
            path.quadraticTo (s.x1, s.y1, s.x2, s.y2);
        else
            path.cubicTo (s.x1, s.y1, s.x2, s.y2, s.x3, s.y3);
    }

    return path;
}

} // namespace deduvave
