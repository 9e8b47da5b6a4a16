#pragma once

#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "look/LookTestSupport.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

/** Mouse events sent through the peer of the window that shows a canvas, at canvas points,
    so they take the path a user's mouse takes (hit tests, the component under the mouse). */
struct CanvasMouse
{
    std::function<juce::Component*()> canvas;
    juce::int64 eventTime = juce::Time::currentTimeMillis();

    void mouse (juce::Point<int> canvasPoint, juce::ModifierKeys mods)
    {
        auto* c = canvas();
        auto* peer = c->getPeer();
        const auto inPeer = peer->getComponent().getLocalPoint (c, canvasPoint).toFloat();
        eventTime += 500;   // far apart: no double clicks unless asked for
        // The buttons held, as the platform records them for a real press: the X server still
        // sends its own pointer's crossings (a menu window opening or closing over it, often
        // late on a loaded machine), and JUCE drops those only while a button is down; taken
        // in, they would lift this press at once.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons()
                                                   .withFlags (mods.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime);
    }

    void press (juce::Point<int> p, juce::ModifierKeys extra = {})
    {
        mouse (p, {});
        mouse (p, extra.withFlags (juce::ModifierKeys::leftButtonModifier));
    }
    void dragTo (juce::Point<int> p, juce::ModifierKeys extra = {})   { mouse (p, extra.withFlags (juce::ModifierKeys::leftButtonModifier)); }
    void release (juce::Point<int> p)                                { mouse (p, {}); }

    /** A press, a drag in a few steps, a release. */
    void drag (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys extra = {})
    {
        press (from, extra);
        for (int step = 1; step <= 4; ++step)
            dragTo (from + (to - from) * step / 4, extra);
        release (to);
    }

    void doubleClick (juce::Point<int> p)
    {
        auto* peer = canvas()->getPeer();
        const auto inPeer = peer->getComponent().getLocalPoint (canvas(), p).toFloat();
        eventTime += 500;
        for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys(),
                           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime += 40);
    }
};

/** A project document with a canvas showing it in its viewport (800 x 600), the user settings
    in the fixture's temporary folder. Blocks are real block types added through the document;
    wires go through the graph. */
struct CanvasRig : DocumentFixture
{
    explicit CanvasRig (int width = 800, int height = 600)
    {
        canvas = std::make_unique<StructurePanel> (*doc, known, settings.getUserSettings());
        canvas->getViewport().setSize (width, height);
        canvas->updateComponents (-1);
    }

    ~CanvasRig()
    {
        window.reset();
        canvas.reset();
    }

    /** Adds a block of the named type at the position, as the document does; returns its id. */
    NodeID add (const juce::String& type, int x, int y, int parentMacro = 0)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (blockTypeNamed (formats, type), 44100.0, 256, error);
        EXPECT_NE (instance, nullptr) << type << ": " << error;
        NodeID id;
        EXPECT_TRUE (doc->addFilterCallback (std::move (instance), error, { x, y }, id));
        if (parentMacro != 0)
            doc->getGraph().getNodeForId (id)->setProperty ("parentMacro", parentMacro, false);
        return id;
    }

    bool connect (NodeID a, int outChannel, NodeID b, int inChannel, bool hidden = false)
    {
        GraphConnection c ({ a, outChannel }, { b, inChannel });
        c.hidden = hidden;
        return doc->getGraph().addConnection (c);
    }

    /** Lets the graph's change message reach the canvas. */
    void settle()                                  { deliverPendingMessages(); deliverPendingMessages(); }

    ProcessingBlockComponent* block (NodeID id) const  { return canvas->findBlock (id); }

    ConnectorComponent* wire (NodeID a, int outChannel, NodeID b, int inChannel) const
    {
        for (auto* w : canvas->getWires())
        {
            const auto& c = w->getConnection();
            if (c.source.nodeID == a && c.source.channelIndex == outChannel
                && c.destination.nodeID == b && c.destination.channelIndex == inChannel)
                return w;
        }
        return nullptr;
    }

    PinComponent* pin (NodeID id, int channel, bool isInput) const
    {
        if (auto* b = block (id))
            for (auto* p : b->getPins())
                if (p->isInput == isInput && p->pin.channelIndex == channel)
                    return p;
        return nullptr;
    }

    /** The middle of a pin's mark (where the user presses it), in canvas coordinates. */
    juce::Point<int> pinCentre (NodeID id, int channel, bool isInput) const
    {
        auto* p = pin (id, channel, isInput);
        EXPECT_NE (p, nullptr);
        return p == nullptr ? juce::Point<int>() : canvas->getLocalPoint (p, p->getMarkArea().getCentre());
    }

    juce::Point<int> blockCentre (NodeID id) const
    {
        auto* b = block (id);
        return b == nullptr ? juce::Point<int>() : b->getBounds().getCentre();
    }

    /** A point on the block's title row, where a press takes the block (below it lie pins). */
    juce::Point<int> blockTitle (NodeID id) const
    {
        auto* b = block (id);
        return b == nullptr ? juce::Point<int>() : b->getBounds().getCentre().withY (b->getY() + 7);
    }

    //==============================================================================
    // A real window around the viewport, driven with mouse events through its peer.

    /** False when there is no display (the caller skips). */
    bool showInWindow()
    {
        if (! hasDisplay())
            return false;
        window = std::make_unique<juce::DocumentWindow> ("Canvas", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (&canvas->getViewport(), true);
        window->setTopLeftPosition (40, 40);
        window->setVisible (true);
        pumpUntil ([this] { return window->getPeer() != nullptr && window->isShowing(); });
        canvas->updateComponents (-1);
        return window->getPeer() != nullptr;
    }

    void mouse (juce::Point<int> canvasPoint, juce::ModifierKeys mods)  { driver.mouse (canvasPoint, mods); }
    void press (juce::Point<int> p, juce::ModifierKeys extra = {})     { driver.press (p, extra); }
    void dragTo (juce::Point<int> p, juce::ModifierKeys extra = {})    { driver.dragTo (p, extra); }
    void release (juce::Point<int> p)                                 { driver.release (p); }
    void drag (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys extra = {})  { driver.drag (from, to, extra); }
    void doubleClick (juce::Point<int> p)                             { driver.doubleClick (p); }

    void key (int keyCode, juce::ModifierKeys mods = {})
    {
        canvas->keyPressed (juce::KeyPress (keyCode, mods, 0));
    }

    /** The window's content drawn into an image (the canvas as a user sees it). */
    juce::Image snapshot() const
    {
        auto& view = canvas->getViewport();
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (view.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        view.paintEntireComponent (g, false);
        return image;
    }

    juce::KnownPluginList known;
    std::unique_ptr<StructurePanel> canvas;
    std::unique_ptr<juce::DocumentWindow> window;
    CanvasMouse driver { [this]() -> juce::Component* { return canvas.get(); } };
};

} // namespace deduvave::test
