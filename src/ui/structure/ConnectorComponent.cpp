#include "ui/structure/ConnectorComponent.h"

#include "inspector/PropertyListBuilder.h"
#include "look/ColourContrast.h"
#include "inspector/SliderPropertyComponent.h"
#include "inspector/ColourButtonPropertyComponent.h"
#include "ui/structure/MenuAtPointer.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"
#include "ui/structure/TouchInput.h"

namespace deduvave
{

namespace
{
    constexpr float missingPin = -10000.0f;

    juce::Colour darkened (juce::Colour c)
    {
        return c.darker (0.8f);
    }
}

namespace
{
    /** Buffers of whichever wire paints or lays out now, kept only for their storage. */
    struct PaintBuffers
    {
        std::vector<juce::Point<float>> points;
        std::vector<ConnectorComponent::StrokePiece> pieces;
        std::vector<std::vector<int>> bands;   // pieces by band of rows
        std::vector<juce::Rectangle<int>> parts;
        juce::Path outline;
    };

    PaintBuffers& paintBuffers()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        static PaintBuffers buffers;
        return buffers;
    }

    struct DashPattern { float on, off; };

    DashPattern dashPatternOf (int kind) noexcept
    {
        return kind == (int) midiSignal ? DashPattern { 1.0f, 2.0f } : DashPattern { 8.0f, 3.0f };
    }

    /** The part [t0, t1] of the segment a + t (b - a), 0 <= t <= 1, inside the area; false when
        none of it is. */
    bool partInside (juce::Point<float> a, juce::Point<float> b, juce::Rectangle<float> area, float& t0, float& t1) noexcept
    {
        t0 = 0.0f;
        t1 = 1.0f;
        const float towards[] = { a.x - b.x, b.x - a.x, a.y - b.y, b.y - a.y };
        const float room[] = { a.x - area.getX(), area.getRight() - a.x, a.y - area.getY(), area.getBottom() - a.y };
        for (int side = 0; side < 4; ++side)
        {
            if (towards[side] == 0.0f)
            {
                if (room[side] < 0.0f)
                    return false;   // parallel to this side and beyond it
                continue;
            }
            const float t = room[side] / towards[side];
            if (towards[side] < 0.0f)
                t0 = juce::jmax (t0, t);
            else
                t1 = juce::jmin (t1, t);
        }
        return t0 <= t1;
    }

    /** Pieces of a stroke, each a quadrilateral across the centre line, all wound the same way
        so that where they overlap (at a bend, or where a tight curve folds) the fill stays whole. */
    struct StrokePieces
    {
        std::vector<ConnectorComponent::StrokePiece>& pieces;
        float halfWidth;

        /** Across the line from a to b, square at both ends. */
        void addPiece (juce::Point<float> a, juce::Point<float> b) const
        {
            const auto n = acrossOf (b - a);
            pieces.push_back ({ { a + n, b + n, b - n, a - n }, 4 });
        }

        /** Fills the wedge a piece from `before` leaves open on the outer side of the bend at v
            with the piece to `after`. */
        void addBevel (juce::Point<float> v, juce::Point<float> before, juce::Point<float> after) const
        {
            const bool turnsToNormal = before.x * after.y - before.y * after.x > 0.0f;
            auto first = acrossOf (before), second = acrossOf (after);
            if (turnsToNormal)
            {
                first = -first;
                second = -second;
            }
            // The pieces' winding: a triangle (v, v + p, v + q) winds as they do when p x q <= 0.
            if (first.x * second.y - first.y * second.x > 0.0f)
                std::swap (first, second);
            pieces.push_back ({ { v, v + first, v + second, {} }, 3 });
        }

        /** Half the width across a direction (on its left in screen coordinates). */
        juce::Point<float> acrossOf (juce::Point<float> direction) const noexcept
        {
            const auto length = direction.getDistanceFromOrigin();
            return length > 0.0f ? juce::Point<float> (-direction.y, direction.x) * (halfWidth / length) : juce::Point<float>();
        }
    };

    void appendTo (juce::Path& outline, const ConnectorComponent::StrokePiece& piece)
    {
        outline.startNewSubPath (piece.corners[0]);
        for (int i = 1; i < piece.numCorners; ++i)
            outline.lineTo (piece.corners[i]);
        outline.closeSubPath();
    }
}

float ConnectorComponent::StrokePiece::top() const noexcept
{
    auto y = corners[0].y;
    for (int i = 1; i < numCorners; ++i)
        y = juce::jmin (y, corners[i].y);
    return y;
}

float ConnectorComponent::StrokePiece::bottom() const noexcept
{
    auto y = corners[0].y;
    for (int i = 1; i < numCorners; ++i)
        y = juce::jmax (y, corners[i].y);
    return y;
}


ConnectorComponent::ConnectorComponent (StructurePanel& canvas)
    : PropertyComponentsExposer ("ConnectorComponent"), panel (canvas)
{
    connection.colour = juce::Colours::white.getARGB();
    setBounds (panel.getWireBounds());
    // Every wire spans the canvas and clips itself to where it is drawn: left to clip it, JUCE
    // would look at every later sibling for each wire it paints, in the square of the wires.
    setPaintingIsUnclipped (true);
}

ConnectorComponent::~ConnectorComponent()
{
    if (auto* parent = getParentComponent(); parent != nullptr && isVisible())
        parent->repaint (getDrawnArea() + getPosition());   // JUCE repaints a removed child only when it is on screen
    panel.getSelection().deselect (this);
}

void ConnectorComponent::setConnection (const Connection& newConnection)
{
    connection = newConnection;
    const auto tension = getProperty ("Tension", -connection.tension);
    const auto colour = getProperty ("Colour", juce::String::toHexString ((int) connection.colour));

    if ((int) tension == -connection.tension && colour.toString() == juce::String::toHexString ((int) connection.colour))
    {
        // The connection's own colour and tension: nothing to write back to the graph (each
        // write searches the links of both ends, and one node may have thousands), and one
        // layout for both.
        setProperty ("Tension", tension, false);
        setProperty ("Colour", colour, false);
        update (-1, true);
        recolourPins();
        return;
    }

    setProperty ("Tension", tension, true);
    setProperty ("Colour", colour, true);
}

bool ConnectorComponent::touches (NodeID nodeId) const noexcept
{
    const auto& c = connection;
    const auto shownSource = c.source.visibleNodeID.isValid() ? c.source.visibleNodeID : c.source.nodeID;
    const auto shownDestination = c.destination.visibleNodeID.isValid() ? c.destination.visibleNodeID : c.destination.nodeID;
    return shownSource == nodeId || shownDestination == nodeId;
}

int ConnectorComponent::kindOfChannels (const Connection& c)
{
    auto channelOf = [] (const AudioProcessorGraph::NodeAndChannel& end)
    {
        return end.channelIndex >= 0 ? end.channelIndex : end.visibleChannelIndex;
    };
    const int s = channelOf (c.source), d = channelOf (c.destination);
    auto isMidi = [] (int ch) { return ch >= (int) midiSignal && ch < (int) valueSignal; };
    if (isMidi (s) || isMidi (d))
        return midiSignal;
    if (s >= (int) valueSignal || d >= (int) valueSignal)
        return valueSignal;
    return audioSignal;
}

juce::Point<float> ConnectorComponent::endPosition (const AudioProcessorGraph::NodeAndChannel& e, bool isInput,
                                                    juce::Point<float> fallback) const
{
    const auto shown = e.visibleNodeID.isValid() ? e.visibleNodeID : e.nodeID;
    const auto channel = e.visibleNodeID.isValid() ? e.visibleChannelIndex : e.channelIndex;
    if (auto* block = panel.findMadeBlock (shown))
        return block->getPinPos (channel, isInput);
    return fallback;
}

void ConnectorComponent::update (int kind, bool force)
{
    // A loose end (node 0) follows the point the drag stored.
    const auto a = connection.source.nodeID.isValid() ? endPosition (connection.source, false, start) : start;
    const auto b = connection.destination.nodeID.isValid() ? endPosition (connection.destination, true, end) : end;
    placeEnds (a, b, kind, force);
}

void ConnectorComponent::updateBetween (const ProcessingBlockComponent& from, const ProcessingBlockComponent& to)
{
    auto channelOf = [] (const AudioProcessorGraph::NodeAndChannel& e)
    {
        return e.visibleNodeID.isValid() ? e.visibleChannelIndex : e.channelIndex;
    };
    placeEnds (from.getPinPos (channelOf (connection.source), false), to.getPinPos (channelOf (connection.destination), true), -1, false);
}

void ConnectorComponent::placeEnds (juce::Point<float> a, juce::Point<float> b, int kind, bool force)
{
    placed = a.x != missingPin && b.x != missingPin;
    if (a == start && b == end && ! force)
        return;

    const float d = a.getDistanceFrom (b);
    sag = juce::jmax (15, (int) ((float) (connection.tension + 450) - 5.0f * std::sqrt (juce::jmin (800.0f, d))));

    // The wire spans the canvas: repainting all of it would redraw every other wire too, and
    // so would one box around a long wire; its parts, where it was and where it is now.
    repaintItem();

    if (kind != -1 && kind != signalKind)
        signalKind = kind;
    layOut (signalKind != -1 ? signalKind : kindOfChannels (connection), a, b);

    repaintItem();
}

juce::Rectangle<int> ConnectorComponent::getDrawnArea() const
{
    return drawnArea;
}

void ConnectorComponent::repaintItem()
{
    for (auto& part : drawnParts)
        repaint (part);
}

float ConnectorComponent::distanceBetween (juce::Colour a, juce::Colour b)
{
    // Weighted as the eye weighs the channels: two colours of equal brightness and hue are
    // hard to tell apart, two of different hue less so.
    const auto dr = a.getFloatRed() - b.getFloatRed();
    const auto dg = a.getFloatGreen() - b.getFloatGreen();
    const auto db = a.getFloatBlue() - b.getFloatBlue();
    return std::sqrt (0.3f * dr * dr + 0.59f * dg * dg + 0.11f * db * db);
}

juce::Colour ConnectorComponent::getCanvasBackground() const
{
    return panel.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}

juce::Colour ConnectorComponent::getDrawnColour() const
{
    // Unselected wires are see-through: the blend with the canvas must read, not the colour alone.
    return ColourContrast::readableWhenDrawnOn (juce::Colour (connection.colour).withAlpha ((juce::uint8) (isSelected() ? 255 : 145)),
                                                getCanvasBackground(), ColourContrast::thinMarkColourContrast);
}

int ConnectorComponent::getHang (juce::Point<float> a, juce::Point<float> b, int sag)
{
    return juce::jmin (sag, 15 + (int) (std::abs (a.x - b.x) / 2.0f));
}

void ConnectorComponent::resized()
{
    resized (kindOfChannels (connection));
}

void ConnectorComponent::resized (int kind)
{
    const auto a = connection.source.nodeID.isValid() ? endPosition (connection.source, false, start) : start;
    const auto b = connection.destination.nodeID.isValid() ? endPosition (connection.destination, true, end) : end;
    layOut (kind, a, b);
}

void ConnectorComponent::layOut (int kind, juce::Point<float> a, juce::Point<float> b)
{
    if (a.x == missingPin || b.x == missingPin)
    {
        setVisible (false);
        return;
    }

    // JUCE calls this at every resize of the canvas, and a new wire hears of its colour and
    // tension one by one: the outline is built again only when its shape changed.
    const Shape shape { a, b, getPosition(), kind, sag, panel.getOrientation() };
    if (shape == builtShape && ! centreLine.isEmpty())
        return;
    builtShape = shape;

    start = a;
    end = b;
    drawnKind = kind;
    const auto origin = getPosition().toFloat();
    const auto la = a - origin, lb = b - origin;

    juce::Path& centre = centreLine;
    centre.clear();
    centre.startNewSubPath (la);
    if (panel.getOrientation() != 0)
    {
        centre.lineTo (lb);
    }
    else
    {
        // Both pins face down: the wire hangs below the lower one, as deep as its tension
        // lets it but no deeper than the ends lie apart sideways, so a wire into a block
        // below runs close under it instead of far down through the blocks there.
        const auto depth = juce::jmax (la.y, lb.y) + (float) getHang (a, b, sag);
        centre.cubicTo (la.x, depth, lb.x, depth, lb.x, lb.y);
    }

    wirePath.clear();

    // Where it is drawn, from the centre line in a few pieces: half the stroke's width and a
    // little room around each piece. Gathered first, so that the wire's list is allocated
    // once at its size (a long wire across a large canvas has a hundred parts).
    auto& parts = paintBuffers().parts;
    parts.clear();
    const float room = strokeWidthOf (kind) / 2.0f + 2.0f;
    constexpr int pointsPerPart = 6;
    juce::PathFlatteningIterator it (centre, {}, 1.0f);
    juce::Rectangle<float> part;
    int points = 0;
    while (it.next())
    {
        const auto segment = juce::Rectangle<float> (juce::Point<float> (it.x1, it.y1), juce::Point<float> (it.x2, it.y2));
        part = points == 0 ? segment : part.getUnion (segment);
        if (++points == pointsPerPart)
        {
            parts.push_back (part.expanded (room).getSmallestIntegerContainer());
            points = 0;
        }
    }
    if (points > 0)
        parts.push_back (part.expanded (room).getSmallestIntegerContainer());

    drawnParts.clear();
    drawnParts.ensureStorageAllocated ((int) parts.size());
    for (auto& p : parts)
        drawnParts.addWithoutMerging (p);
    drawnArea = drawnParts.getBounds();
}

float ConnectorComponent::strokeWidthOf (int kind) noexcept
{
    return kind == (int) midiSignal ? 5.0f : kind == (int) valueSignal ? 3.0f : 2.0f;
}

const juce::Path& ConnectorComponent::getWirePath() const
{
    if (wirePath.isEmpty() && ! centreLine.isEmpty())
    {
        const auto& points = flattenCentreLine();
        std::vector<StrokePiece> pieces;
        addStrokeNear (pieces, juce::Rectangle<float>::findAreaContainingPoints (points.data(), (int) points.size()));
        for (auto& piece : pieces)
            appendTo (wirePath, piece);
    }
    return wirePath;
}

const std::vector<juce::Point<float>>& ConnectorComponent::flattenCentreLine() const
{
    auto& points = paintBuffers().points;
    points.clear();
    juce::PathFlatteningIterator it (centreLine);
    while (it.next())
    {
        if (points.empty())
            points.emplace_back (it.x1, it.y1);
        if (const juce::Point<float> p (it.x2, it.y2); p != points.back())
            points.push_back (p);
    }
    return points;
}

void ConnectorComponent::addStrokeNear (std::vector<StrokePiece>& added, juce::Rectangle<float> area) const
{
    const auto& points = flattenCentreLine();
    const StrokePieces pieces { added, strokeWidthOf (drawnKind) / 2.0f };
    // A piece lights pixels up to half the width (and a pixel of smoothing) from its line.
    const auto reach = area.expanded (pieces.halfWidth + 2.0f);
    const bool dashed = isDashed (drawnKind);
    const auto pattern = dashPatternOf (drawnKind);
    const float period = pattern.on + pattern.off;

    // The distance along the line is summed from the start at every call, so that the dashes
    // fall in the same places whatever part is drawn.
    float along = 0.0f;
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto a = points[i], b = points[i + 1];
        const auto length = a.getDistanceFrom (b);
        float t0, t1;
        if (partInside (a, b, reach, t0, t1))
        {
            if (! dashed)
            {
                pieces.addPiece (a, b);
            }
            else
            {
                const auto pointAt = [a, b, along, length] (float s) { return a + (b - a) * ((s - along) / length); };
                const float from = along + t0 * length, to = along + t1 * length;
                // Each dash overlapping the part in reach, whole within this segment. Counted,
                // not summed, so that it starts at the same place whichever dash comes first.
                for (auto k = (long) std::floor (from / period); (float) k * period <= to; ++k)
                {
                    const float dash = (float) k * period;
                    const float s0 = juce::jmax (dash, along), s1 = juce::jmin (dash + pattern.on, along + length);
                    if (s1 > s0)
                        pieces.addPiece (pointAt (s0), pointAt (s1));
                }
            }

            // The join at b, where the stroke runs on through it into the next segment.
            const float phase = dashed ? std::fmod (along + length, period) : 0.0f;
            if (i + 2 < points.size() && reach.contains (b) && (! dashed || (phase > 0.0f && phase < pattern.on)))
                pieces.addBevel (b, b - a, points[i + 2] - b);
        }
        along += length;
    }
}

void ConnectorComponent::paint (juce::Graphics& g)
{
    // Only a wire that crosses what is drawn now: every wire spans the canvas.
    if (centreLine.isEmpty() || ! g.getClipBounds().intersects (drawnArea))
        return;
    bool crosses = false;
    for (auto& part : drawnParts)
        if ((crosses = g.clipRegionIntersects (part)))
            break;
    if (! crosses)
        return;

    // The renderer sizes its scan tables by the clip: keep it to the wire, not the canvas.
    if (! g.reduceClipRegion (drawnArea))
        return;
    g.setColour (getDrawnColour());

    // Only the pieces near what is drawn now. The renderer scans a fill over all the rows of
    // the clip, with room in each row for as many crossings as the root of its points allows:
    // one fill of a long wire's hundreds of dashes through a tall window touches megabytes.
    // So they go in bands of rows, each filled clipped to its band: the rows of a fill are
    // scanned each on its own, so the bands draw exactly what one fill draws.
    auto& buffers = paintBuffers();
    const auto clip = g.getClipBounds();
    buffers.pieces.clear();
    addStrokeNear (buffers.pieces, clip.toFloat());
    if (buffers.pieces.empty())
        return;

    constexpr float rowsPerBand = 128.0f;
    const auto bandOf = [] (float y) { return (int) std::floor (y / rowsPerBand); };
    const int firstBand = bandOf ((float) clip.getY());
    const int numBands = bandOf ((float) clip.getBottom() - 1.0f) - firstBand + 1;
    auto& bands = buffers.bands;
    if ((int) bands.size() < numBands)
        bands.resize ((size_t) numBands);
    for (int i = 0; i < numBands; ++i)
        bands[(size_t) i].clear();

    for (int i = 0; i < (int) buffers.pieces.size(); ++i)
    {
        const auto& piece = buffers.pieces[(size_t) i];
        const int from = juce::jmax (0, bandOf (piece.top()) - firstBand);
        const int to = juce::jmin (numBands - 1, bandOf (piece.bottom()) - firstBand);
        for (int band = from; band <= to; ++band)
            bands[(size_t) band].push_back (i);
    }

    for (int band = 0; band < numBands; ++band)
    {
        if (bands[(size_t) band].empty())
            continue;
        auto& outline = buffers.outline;
        outline.clear();
        for (auto i : bands[(size_t) band])
            appendTo (outline, buffers.pieces[(size_t) i]);

        // Clipped to the pixels the band's pieces can light, too: the renderer's work grows with
        // the rows of the clip, and a wire's pieces mostly fill a few rows of a band. The pieces
        // light nothing outside their bounds, so this draws what the whole band draws.
        juce::Graphics::ScopedSaveState state (g);
        const auto rows = juce::Rectangle<float> ((float) clip.getX(), (float) (firstBand + band) * rowsPerBand, (float) clip.getWidth(), rowsPerBand);
        const auto lit = outline.getBounds().getSmallestIntegerContainer().expanded (1);
        if (g.reduceClipRegion (clip.getIntersection (rows.toNearestInt()).getIntersection (lit)))
            g.fillPath (outline);
    }
}

bool ConnectorComponent::isDashed (int kind) noexcept
{
    return kind == (int) midiSignal || kind == (int) valueSignal;
}

bool ConnectorComponent::hitTest (int x, int y)
{
    const juce::Point<float> p ((float) x, (float) y);
    if (centreLine.isEmpty() || ! centreLine.getBounds().expanded (7.0f).contains (p))   // every wire spans the canvas: most points miss
        return false;
    const auto origin = getPosition().toFloat();
    if (p.getDistanceFrom (start - origin) <= 0.0f || p.getDistanceFrom (end - origin) <= 0.0f)
        return false;

    // Within 6 px of the centre line, beside it (not beyond its ends): measured along the
    // flattened line, so no wire keeps a hit outline.
    constexpr float reach = 6.0f;
    juce::PathFlatteningIterator it (centreLine, {}, 1.0f);
    bool first = true;
    while (it.next())
    {
        const juce::Line<float> piece (it.x1, it.y1, it.x2, it.y2);
        juce::Point<float> nearest;
        if (piece.getDistanceFromPoint (p, nearest) > reach)
        {
            first = false;
            continue;
        }
        const bool beyondStart = first && nearest == piece.getStart() && piece.getLength() > 0.0f;
        const bool beyondEnd = it.isLastInSubpath() && nearest == piece.getEnd() && piece.getLength() > 0.0f;
        if (! ((beyondStart || beyondEnd) && nearest.getDistanceFrom (p) > 0.5f))
            return true;
        first = false;
    }
    return false;
}

void ConnectorComponent::mouseDown (const juce::MouseEvent& e)
{
    if (TouchInput::isOnTouchDevice())
        longPress.begin();
    else if (e.mods.isPopupMenu())
        showPopupMenu();
    dragging = false;
    panel.getSelection().selectOnly (this);
    panel.showProperties (*this);
}

void ConnectorComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (TouchInput::isOnTouchDevice() && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) >= 6)
        longPress.cancel();
    if (dragging)
    {
        panel.dragConnector (e);
        auto& viewport = panel.getViewport();
        const auto inViewport = viewport.getLocalPoint (this, e.getPosition());
        viewport.autoScroll (inViewport.x, inViewport.y, 21, 5);
        return;
    }
    if (e.mods.isPopupMenu() || e.getDistanceFromDragStart() < 4)
        return;

    // Picking up the nearer end: the wire leaves the graph and that end follows the mouse.
    panel.getSelection().deselect (this);
    const auto p = e.getEventRelativeTo (&panel).getMouseDownPosition().toFloat();
    const bool nearSource = p.getDistanceFrom (start) < p.getDistanceFrom (end);
    auto kept = connection;
    panel.deleteConnectionAction (connection);
    AudioProcessorGraph::NodeAndChannel loose;
    if (nearSource)
        kept.source = loose;
    else
        kept.destination = loose;
    dragging = true;
    panel.beginConnectorDrag (kept.source, kept.destination, false, false, e);
}

void ConnectorComponent::mouseUp (const juce::MouseEvent& e)
{
    longPress.release();
    if (dragging)
        panel.endDraggingConnector (e);
}

void ConnectorComponent::showPopupMenu()
{
    menu = std::make_unique<juce::PopupMenu>();
    menu->addItem (1, "Delete");
    juce::Component::SafePointer<StructurePanel> canvas (&panel);
    juce::Component::SafePointer<ConnectorComponent> self (this);
    menu->showMenuAsync (MenuAtPointer::options(), [canvas, self] (int result)
    {
        if (result == 1 && canvas != nullptr && self != nullptr)
        {
            canvas->getSelection().selectOnly (self.getComponent());
            canvas->deleteConnectionsAction();
        }
    });
}

void ConnectorComponent::createPropertyEditors (PropertyListBuilder& builder, WithProperties*)
{
    builder.add (new ColourButtonPropertyComponent (this, "Colour", "Colour", true, false));
    builder.add (new SliderPropertyComponent (this, "Tension", "Tension", -400.0, 400.0, 1.0, false, false));
}

void ConnectorComponent::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Colour")
    {
        connection.colour = juce::Colour::fromString (value.toString()).getARGB();
        panel.getGraph().updateConnectionProperties (connection);
        update (-1, true);
        recolourPins();
    }
    else if (name == "Tension")
    {
        connection.tension = -(int) value;
        panel.getGraph().updateConnectionProperties (connection);
        update (-1, true);
    }
}

void ConnectorComponent::recolourPins()
{
    auto recolour = [this] (const AudioProcessorGraph::NodeAndChannel& e, bool isInput)
    {
        if (auto* block = panel.findMadeBlock (e.nodeID))
            for (auto* pin : block->getPins())
                if (pin->isInput == isInput && pin->pin.nodeID == e.nodeID && pin->pin.channelIndex == e.channelIndex)
                {
                    pin->colour = pin->connected ? juce::Colour (connection.colour)
                                                 : darkened (pin->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
                    pin->repaint();
                    break;
                }
    };
    recolour (connection.source, false);
    recolour (connection.destination, true);
}

} // namespace deduvave
