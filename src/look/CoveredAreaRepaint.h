#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Watches a desktop window (a pop-up menu, a dialog, an editor window) and, once it has gone,
    shrunk or moved, has every other window on the desktop repaint the screen area it left; a
    window that grew paints itself again once it has its new size.

    On X11 without a compositor the windows beneath learn of the uncovered area only through an
    Expose event, and JUCE takes that event off the connection while it waits for the closed
    window's destruction: it then sits in Xlib's queue, unhandled, until the next event arrives
    (a mouse move), and the closed menu stays drawn. Message thread. */
class CoveredAreaRepaint : private juce::ComponentListener
{
public:
    /** Watches the window for as long as it exists; the watcher deletes itself with it. A
        window already watched is left as it is. */
    static void watch (juce::Component& window);

    /** Watches the drag image that a drag has just put on the desktop (the newest temporary
        window there that lets clicks through), and the stand-ins JUCE's animator puts on the
        desktop to fade it out or slide it back when the drag ends. Call when a drag starts. */
    static void watchDragImage();

    /** Has every window shown on the desktop repaint its part of the screen area, after the
        messages posted so far (the closing window's own teardown), and again once a window
        manager has carried the change out. */
    static void repaintBeneath (juce::Rectangle<int> screenArea);

    /** How long after a change a window manager may take to carry it out: what it uncovers
        or adds is painted again then. */
    static constexpr int windowManagerDelaysMs[] = { 150, 500 };

private:
    explicit CoveredAreaRepaint (juce::Component& window);
    ~CoveredAreaRepaint() override;

    /** Has the grown window paint itself again once a window manager has given it its size. */
    static void repaintGrown (juce::Component& window);
    void update();
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component& window;
    juce::Rectangle<int> covered;   // screen area while shown

    JUCE_DECLARE_NON_COPYABLE (CoveredAreaRepaint)
};

} // namespace deduvave
