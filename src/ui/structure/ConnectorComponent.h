#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "engine/graph/AudioProcessorGraph.h"
#include "inspector/PropertyComponentsExposer.h"
#include "ui/structure/ComponentWithProperties.h"
#include "ui/structure/LongPress.h"
#include "ui/structure/Selectable.h"

namespace deduvave
{

class ProcessingBlockComponent;
class StructurePanel;

/** One connection drawn as a wire across the whole canvas: a hanging curve (vertical wiring)
    or a straight line (horizontal), solid for audio, dotted for MIDI, dashed for values, in
    the wire's colour. Its "Colour" and "Tension" properties are written back into the graph.
    Also the wire that follows the mouse while a pin is dragged. Message thread. */
class ConnectorComponent : public juce::SettableTooltipClient,
                           public Selectable,
                           public PropertyComponentsExposer,
                           public juce::ChangeBroadcaster,
                           public ComponentWithProperties
{
public:
    using Connection = AudioProcessorGraph::Connection;

    explicit ConnectorComponent (StructurePanel& canvas);
    ~ConnectorComponent() override;

    void setConnection (const Connection& newConnection);
    const Connection& getConnection() const noexcept           { return connection; }
    Connection& getConnectionForDrag() noexcept                { return connection; }

    /** Recomputes the geometry; kind -1 keeps the kind the wire has. */
    void update (int kind, bool force);
    /** update (false) with the blocks that show the two ends already found. */
    void updateBetween (const ProcessingBlockComponent& from, const ProcessingBlockComponent& to);
    void update (bool force) override                          { update (-1, force); }
    void resized (int kind);
    void resized() override;
    void showPopupMenu();
    /** Whether, at the last update, the blocks of both ends placed their pins (a block that
        is not there keeps the end where it was). */
    bool endsArePlaced() const noexcept                        { return placed; }
    /** Repaints only where the wire is drawn. */
    void repaintItem() override;
    /** Where the wire is drawn, with a little room; empty before its first layout. */
    juce::Rectangle<int> getDrawnArea() const;
    /** The same in a few boxes along the wire, which a long wire across the canvas covers
        far more closely than one box. */
    const juce::RectangleList<int>& getDrawnParts() const noexcept  { return drawnParts; }

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;

    /** The kind the wire is drawn as: fixed during a drag over a universal pin, else from its channels. */
    int getDrawnKind() const noexcept                          { return drawnKind; }
    int getSag() const noexcept                                { return sag; }
    /** The outline of the whole wire as it is drawn (built at first use after a change of
        shape); painting a dashed wire does not use it. */
    const juce::Path& getWirePath() const;
    /** The line along the middle of the wire (component coordinates). */
    const juce::Path& getCentreLine() const noexcept           { return centreLine; }
    juce::Point<float> getStart() const noexcept               { return start; }
    juce::Point<float> getEnd() const noexcept                 { return end; }
    /** Whether the wire is drawn to that block: its shown source or shown destination (the
        visible node when set, else the real one) is the block's node. */
    bool touches (NodeID nodeId) const noexcept;
    /** How far apart two colours look, 0 (alike) to 1 (black and white). */
    static float distanceBetween (juce::Colour a, juce::Colour b);
    /** What lies behind the wires: the look's window background. */
    juce::Colour getCanvasBackground() const;
    /** The colour the wire is drawn in now: its own, see-through unless selected, moved until
        its blend with the canvas reads. */
    juce::Colour getDrawnColour() const;

    /** How far below the lower of two ends (vertical orientation) the wire's curve is pulled:
        its sag, but no more than 15 px plus half the ends' sideways distance. */
    static int getHang (juce::Point<float> a, juce::Point<float> b, int sag);
    /** The kind derived from the channels (MIDI, else value, else audio). */
    static int kindOfChannels (const Connection& c);

    juce::Point<float> start, end;
    bool dragging = false;
    bool sourcePinUniversal = false, destinationPinUniversal = false;
    int signalKind = -1;
    juce::uint32 lastWalk = 0;   // the canvas synchronisation's last walk that met this wire's connection

private:
    /** Where a wire end meets its pin on the block that shows it; the fallback without one. */
    juce::Point<float> endPosition (const AudioProcessorGraph::NodeAndChannel& end, bool isInput,
                                    juce::Point<float> fallback) const;
    void recolourPins();
    /** Builds the outlines for the kind between the two end points (in canvas coordinates). */
    void layOut (int kind, juce::Point<float> a, juce::Point<float> b);
    /** Lays the wire out between the two points when they moved (or when forced), repainting
        where it was and where it is now. */
    void placeEnds (juce::Point<float> a, juce::Point<float> b, int kind, bool force);
    static float strokeWidthOf (int kind) noexcept;
    /** MIDI (dotted) and value (dashed) wires. */
    static bool isDashed (int kind) noexcept;
public:
    /** One piece of a wire's stroke: a quadrilateral across the centre line, or the triangle
        that fills the outer side of a bend. */
    struct StrokePiece
    {
        juce::Point<float> corners[4];
        int numCorners = 0;
        float top() const noexcept;
        float bottom() const noexcept;
    };

private:
    /** The centre line flattened into points (into a buffer all wires share: a wire keeps no
        points, as a long one across a large canvas holds hundreds). */
    const std::vector<juce::Point<float>>& flattenCentreLine() const;
    /** Appends the pieces of the wire's stroke (its dashes, or the whole line) that lie on the
        parts of its centre line within reach of `area` (component coordinates). Each piece is
        shaped by the wire alone, never by the area, so a partial repaint draws exactly the
        pixels a whole one draws there. */
    void addStrokeNear (std::vector<StrokePiece>& pieces, juce::Rectangle<float> area) const;

    /** What the outline was built from. */
    struct Shape
    {
        juce::Point<float> a, b;
        juce::Point<int> origin;
        int kind = -2, sag = 0, orientation = -1;
        bool operator== (const Shape& o) const noexcept
        {
            return a == o.a && b == o.b && origin == o.origin && kind == o.kind && sag == o.sag && orientation == o.orientation;
        }
    };

    StructurePanel& panel;
    Connection connection;
    // A paint flattens the centre line and strokes only the pieces near what it draws, into
    // buffers all wires share: no wire keeps its points or a stroked outline (a long dashed
    // wire's holds thousands of points) but for the whole-outline query, and hit tests measure
    // against the centre line.
    juce::Path centreLine;
    mutable juce::Path wirePath;
    Shape builtShape;
    juce::Rectangle<int> drawnArea;
    juce::RectangleList<int> drawnParts;
    bool placed = true;
    int sag = 200;
    int drawnKind = 0;
    std::unique_ptr<juce::PopupMenu> menu;
    LongPress longPress { [this] { showPopupMenu(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectorComponent)
};

} // namespace deduvave
