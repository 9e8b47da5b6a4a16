#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace deduvave
{

/** The transfer curve of a MIDI Curve program, built from its 103 parameter values: the 32
    points sorted by input, and the lines and quadratic or cubic bends through them.

    Built and evaluated without allocating, so the audio thread can rebuild it when a program
    change arrives and map the very next message with it. Output values are measured upwards
    (0 at the bottom); the drawing path the editor shows has y downwards. */
class CurveShape
{
public:
    static constexpr int numPoints = 32;
    static constexpr int numParameters = 103;

    struct Point
    {
        float x = 0.0f, y = 0.0f;
        bool isControl = false, isActive = false;
    };

    /** Rebuilds from parameter values laid out as the block keeps them. */
    void build (const float* parameters) noexcept;

    /** The output (0..1) at input x (0..1): the first piece of the curve, walked in order, that
        starts exactly at x or reaches x gives it; -1 when the curve ends before x. Curves are
        walked as `piecesPerBend` straight pieces each. */
    double valueAt (double x, int piecesPerBend) const noexcept;

    /** The curve in the unit square with y downwards, for drawing. Message thread. */
    juce::Path toPath() const;

    const std::array<Point, numPoints>& getSortedPoints() const noexcept { return sorted; }

    /** Pieces per bend that keep the walk within about one step of 7 and 14-bit values. */
    static constexpr int coarsePieces = 64;
    static constexpr int finePieces = 1024;

private:
    struct Segment
    {
        enum Kind { line, quadratic, cubic } kind = line;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;   // start, controls, end

        juce::Point<double> at (double t) const noexcept;
        juce::Point<float> end() const noexcept;
    };

    void addSegment (Segment::Kind kind, const Point* c1, const Point* c2, const Point& to) noexcept;

    std::array<Point, numPoints> sorted {};
    std::array<Segment, numPoints + 2> segments {};
    int numSegments = 0;
    float startX = 0.0f, startY = 0.0f, lastX = 0.0f, lastY = 0.0f;
};

} // namespace deduvave
