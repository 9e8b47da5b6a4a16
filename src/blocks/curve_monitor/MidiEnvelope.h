#pragma once

#include "blocks/curve_monitor/MidiIndicator.h"

#include <array>

namespace deduvave
{

class MidiCurve;

/** The curve area of the MIDI Curve editor: the grid, the block's own curve and its points,
    edited with the mouse. Every change goes straight to the block's numbered parameters.

    - right-click or double-click: adds a corner on empty space, switches a point off;
    - middle-click or Alt-click: adds a control point, toggles a point between control and corner;
    - Shift: puts the point on the diagonal;
    - Ctrl-drag: moves a point along one axis only, or, on empty space, the whole curve.

    Positions snap to 128 steps on each axis. Message thread. */
class MidiEnvelope final : public juce::Component
{
public:
    explicit MidiEnvelope (MidiCurve& block);

    /** Reads the points' positions from the block again. */
    void readPoints();

    /** Adds a point at a pixel position in the lowest free slot of 1..30; nothing when full. */
    void addPoint (float x, float y, bool control);

    /** The active point within 8 pixels on both axes (the lowest index), or -1. */
    int hitPoint (juce::Point<float> position) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    MidiIndicator indicator;

private:
    float snap (float p, float side) const noexcept;
    float typeOf (int k) const;
    bool isActive (int k) const   { return typeOf (k) > 0.5f; }
    bool isControl (int k) const  { const float t = typeOf (k); return t > 0.1f && t < 0.9f; }
    void setType (int k, float type);
    void switchOff (int k);
    void send (int k);

    MidiCurve& block;
    int draggedPoint = -1, hoveredPoint = -1;
    juce::Point<float> mouseDownPosition;
    std::array<juce::Point<float>, 32> points {}, pointsAtMouseDown {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiEnvelope)
};

} // namespace deduvave
