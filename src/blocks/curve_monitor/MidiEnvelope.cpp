/*
 * Turns mouse gestures into a curve of 32 points and draws it. Positions are cached here as
 * fractions of the area with y running down, while the block's parameters hold y running up, so
 * readPoints and send both flip it. Point types are not cached: isActive and isControl ask the
 * block each time. A press fixes which point is grabbed and where it started, the drag works from
 * those starting values, and the results go back through send. Slots 0 and 31 are the curve's
 * ends; addPoint uses only 1 to 30.
 */
#include "blocks/curve_monitor/MidiEnvelope.h"
#include "blocks/curve_monitor/MidiCurve.h"

#include <cmath>

namespace deduvave
{

// JUCE marks the numbered parameter calls used below as deprecated.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

MidiEnvelope::MidiEnvelope (MidiCurve& b) : block (b)
{
    setName ("curve");
    addAndMakeVisible (indicator);
    readPoints();
}

void MidiEnvelope::readPoints()
{
    for (int k = 0; k < 32; ++k)
        points[(size_t) k] = { block.getParameter (2 * k), 1.0f - block.getParameter (2 * k + 1) };
    repaint();
}

// Rounds a pixel position to the nearest of 128 steps and returns it as a fraction: with side 254,
// pixel 100 is step 50 and gives 50/127. A position outside the area ends at 0 or 1, and an area
// without size gives 0 instead of dividing by it.
float MidiEnvelope::snap (float p, float side) const noexcept
{
    if (side <= 0.0f)
        return 0.0f;
    const float step = std::nearbyint (p / side * 127.0f) * side / 127.0f;
    return juce::jlimit (0.0f, side, step) / side;
}

float MidiEnvelope::typeOf (int k) const
{
    return block.getParameter (MidiCurve::firstType + k);
}

void MidiEnvelope::setType (int k, float type)
{
    // Unlike send, this does not use the call that notifies the host.
    block.setParameter (MidiCurve::firstType + k, type);
}

void MidiEnvelope::switchOff (int k)
{
    setType (k, isControl (k) ? 0.25f : 0.0f);
    setType (k, typeOf (k) > 0.5f ? 1.0f : 0.0f);
}

void MidiEnvelope::send (int k)
{
    const auto p = points[(size_t) k];
    block.setParameterNotifyingHost (2 * k, p.x);
    block.setParameterNotifyingHost (2 * k + 1, 1.0f - p.y);
}

int MidiEnvelope::hitPoint (juce::Point<float> m) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    for (int k = 0; k < 32; ++k)
    {
        const auto p = points[(size_t) k];
        if (isActive (k) && std::abs (m.x - p.x * w) <= 8.0f && std::abs (m.y - p.y * h) <= 8.0f)
            return k;
    }
    return -1;
}

void MidiEnvelope::addPoint (float x, float y, bool control)
{
    int d = -1;
    for (int k = 1; k <= 30 && d < 0; ++k)
        if (! isActive (k))
            d = k;
    if (d < 0)
        return;   // the two ends and thirty others: full

    setType (d, isControl (d) ? 0.75f : 1.0f);
    setType (d, control ? 0.75f : 1.0f);
    points[(size_t) d] = { snap (x, (float) getWidth()), snap (y, (float) getHeight()) };
    send (d);
    repaint();
}

void MidiEnvelope::mouseMove (const juce::MouseEvent& e)
{
    hoveredPoint = hitPoint (e.position);
    repaint();
}

void MidiEnvelope::mouseDown (const juce::MouseEvent& e)
{
    const int k = hitPoint (e.position);
    const bool popup = e.mods.isPopupMenu();
    const bool second = e.mods.isMiddleButtonDown() || e.mods.isAltDown();

    if (k >= 0)
    {
        draggedPoint = k;
        // The start is the point's centre, not the mouse, so a Ctrl-drag measures its direction
        // from the point itself.
        mouseDownPosition = { points[(size_t) k].x * (float) getWidth(), points[(size_t) k].y * (float) getHeight() };
        pointsAtMouseDown[(size_t) k] = points[(size_t) k];

        if (popup)
        {
            switchOff (k);
        }
        else if (second)
        {
            // The ends keep their type here; between them a control point (0.75) becomes a corner
            // (1.0) and the reverse.
            if (k >= 1 && k <= 30)
                setType (k, isControl (k) ? 1.0f : 0.75f);
        }
        else if (e.mods.isShiftDown())
        {
            // With y running down, the diagonal is y = 1 - x: at x 0.25 the point sits at y 0.75
            // and the block gets 0.25. The x stays as it was, so only y is sent.
            points[(size_t) k].y = 1.0f - points[(size_t) k].x;
            block.setParameterNotifyingHost (2 * k + 1, 1.0f - points[(size_t) k].y);
        }
        repaint();
        return;
    }

    draggedPoint = -1;
    mouseDownPosition = e.position;
    if (popup)
        addPoint (e.position.x, e.position.y, false);
    else if (second)
        addPoint (e.position.x, e.position.y, true);
    else
        pointsAtMouseDown = points;
}

void MidiEnvelope::mouseDrag (const juce::MouseEvent& e)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto m = e.position;
    const int c = draggedPoint;
    // A grabbed end keeps x at 0 or 1; only its height follows the mouse.
    const auto endX = [c] (float x) { return c == 0 ? 0.0f : c == 31 ? 1.0f : x; };

    if (e.mods.isCommandDown())
    {
        // Judged anew on each move, so the axis can change during a drag; the other coordinate
        // then returns to its value at mouse down.
        const bool vertical = std::abs (m.y - std::round (mouseDownPosition.y)) > std::abs (m.x - std::round (mouseDownPosition.x));

        if (c >= 0)
        {
            const auto before = pointsAtMouseDown[(size_t) c];
            const float x = endX (vertical ? before.x : snap (m.x, w));
            const float y = e.mods.isShiftDown() ? 1.0f - x : (vertical ? snap (m.y, h) : before.y);
            points[(size_t) c] = { x, y };
            send (c);
        }
        else
        {
            // The whole curve, along the direction the mouse went further.
            for (int k = 0; k < 32; ++k)
            {
                const auto before = pointsAtMouseDown[(size_t) k];
                // The offset is taken from the position at mouse down, so snapping errors do not
                // add up over a drag: from 0.5 in a height of 254, 11 pixels down is pixel 138,
                // step 69.
                if (vertical)
                    points[(size_t) k].y = snap (m.y + before.y * h - mouseDownPosition.y, h);
                else
                    points[(size_t) k].x = snap (m.x + before.x * w - mouseDownPosition.x, w);
                send (k);
            }
        }
        repaint();
        return;
    }

    if (c < 0)
        return;

    const float x = endX (snap (m.x, w));
    points[(size_t) c] = { x, e.mods.isShiftDown() ? 1.0f - x : snap (m.y, h) };
    send (c);
    repaint();
}

void MidiEnvelope::mouseUp (const juce::MouseEvent&)
{
    draggedPoint = -1;
    repaint();
}

void MidiEnvelope::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int k = hitPoint (e.position);
    if (k >= 0)
    {
        switchOff (k);
    }
    else
    {
        const auto w = (float) getWidth();
        // With Shift the height comes from x alone: in an area of 200 by 100, a click at x 50 adds
        // the point at y 75, on the diagonal.
        addPoint (e.position.x, e.mods.isShiftDown() && w > 0.0f ? (float) getHeight() * (w - e.position.x) / w : e.position.y, false);
    }
    repaint();
}

void MidiEnvelope::resized()
{
    indicator.setBounds (getLocalBounds());
    readPoints();
}

void MidiEnvelope::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xff555555));

    // Seven lines each way, at the values 16 to 112, with the middle one (64) in its own colour.
    for (int i = 16; i < 127; i += 16)
    {
        g.setColour (i == 64 ? juce::Colours::blueviolet : juce::Colours::lightgrey);
        g.fillRect (0.0f, (float) (int) (h * (127 - i) / 127.0f), w, 1.0f);
        g.fillRect ((float) (int) (w * i / 127.0f), 0.0f, 1.0f, h);
    }

    g.setColour (juce::Colours::black);
    // The path is scaled before it is stroked, so the line stays 2 pixels thick at any size.
    g.strokePath (block.getShape().toPath(), juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                  juce::AffineTransform::scale (w, h));

    for (int k = 0; k < 32; ++k)
    {
        if (! isActive (k))
            continue;

        const auto px = (float) (int) (w * points[(size_t) k].x), py = (float) (int) (h * points[(size_t) k].y);
        const juce::Rectangle<float> dot (px - 4.0f, py - 4.0f, 8.0f, 8.0f);
        g.setColour (juce::Colours::white);
        g.fillEllipse (dot);

        if (k == draggedPoint)
        {
            g.setColour (juce::Colours::red);
            g.fillRect (0.0f, py, w, 1.0f);
            g.fillRect (px, 0.0f, 1.0f, h);
            g.setColour (juce::Colours::black);
            g.fillEllipse (dot);
            g.setColour (juce::Colours::red);
            g.drawEllipse (dot, 2.0f);
        }
        else if (k == hoveredPoint)
        {
            g.setColour (juce::Colours::green);
            g.fillRect (0.0f, py, w, 1.0f);
            g.fillRect (px, 0.0f, 1.0f, h);
            g.fillEllipse (dot);
        }
        else
        {
            g.setColour (juce::Colours::black);
            g.drawEllipse (dot, k == 0 || k == 31 ? 3.0f : 1.0f);
        }

        if (isControl (k))
        {
            g.setColour (juce::Colours::blue);
            g.drawEllipse (px - 8.0f, py - 8.0f, 16.0f, 16.0f, 1.0f);
        }
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace deduvave
