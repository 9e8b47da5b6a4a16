#include "look/CoveredAreaRepaint.h"

namespace deduvave
{

namespace
{
    const juce::Identifier watchedMark ("coveredAreaWatched");

    /** A window that only shows something over the others for a moment: a drag image, or
        the animator's stand-in for one (it takes the same window flags). */
    bool isPassingImage (juce::Component& c)
    {
        constexpr int flags = juce::ComponentPeer::windowIgnoresMouseClicks | juce::ComponentPeer::windowIsTemporary;
        auto* peer = c.getPeer();
        return peer != nullptr && (peer->getStyleFlags() & flags) == flags;
    }

    /** Follows a drag image: when it is hidden at the drag's end, JUCE's animator has just put
        a stand-in on the desktop to fade it out (or slide it back); that is watched too. */
    class DragImageFollower : private juce::ComponentListener
    {
    public:
        explicit DragImageFollower (juce::Component& image) : dragImage (image)
        {
            dragImage.addComponentListener (this);
        }

    private:
        ~DragImageFollower() override { dragImage.removeComponentListener (this); }

        void componentVisibilityChanged (juce::Component&) override
        {
            if (dragImage.isVisible())
                return;

            // The desktop lists its windows in the order they came: the stand-ins are after it.
            auto& desktop = juce::Desktop::getInstance();
            for (int i = desktop.getNumComponents(); --i >= 0;)
            {
                auto* c = desktop.getComponent (i);
                if (c == &dragImage)
                    break;
                if (c != nullptr && isPassingImage (*c))
                    CoveredAreaRepaint::watch (*c);
            }
        }

        void componentBeingDeleted (juce::Component&) override { delete this; }

        juce::Component& dragImage;
    };
}

void CoveredAreaRepaint::watch (juce::Component& window)
{
    auto& properties = window.getProperties();
    if (properties.contains (watchedMark))
        return;
    properties.set (watchedMark, true);
    new CoveredAreaRepaint (window);   // deletes itself with the window
}

void CoveredAreaRepaint::watchDragImage()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && isPassingImage (*c))
        {
            if (! c->getProperties().contains (watchedMark))
                new DragImageFollower (*c);   // deletes itself with the image
            watch (*c);
            return;
        }
}

CoveredAreaRepaint::CoveredAreaRepaint (juce::Component& w)
    : window (w)
{
    window.addComponentListener (this);
    update();
}

CoveredAreaRepaint::~CoveredAreaRepaint()
{
    window.removeComponentListener (this);
}

void CoveredAreaRepaint::repaintBeneath (juce::Rectangle<int> screenArea)
{
    if (screenArea.isEmpty())
        return;

    const auto repaintNow = [screenArea]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* c = desktop.getComponent (i);
            if (c == nullptr || ! c->isShowing())
                continue;

            const auto local = c->getLocalArea (nullptr, screenArea).getIntersection (c->getLocalBounds());
            if (! local.isEmpty())
                c->repaint (local);
        }
    };

    // Posted, so that it runs once the closing window's native window is destroyed: painted
    // before, the uncovered part would still be clipped away by it. Under a window manager
    // the change (and the frame around the window) comes later still: painted again then.
    juce::MessageManager::callAsync (repaintNow);
    for (const auto delayMs : windowManagerDelaysMs)
        juce::Timer::callAfterDelay (delayMs, repaintNow);
}

void CoveredAreaRepaint::repaintGrown (juce::Component& window)
{
    // The window painted its new area at once, but the window manager gives it that area only
    // later; the server then fills it with the window's background until it is painted again.
    for (const auto delayMs : windowManagerDelaysMs)
        juce::Timer::callAfterDelay (delayMs, [safe = juce::Component::SafePointer<juce::Component> (&window)]
        {
            if (safe != nullptr && safe->isShowing())
                safe->repaint();
        });
}

void CoveredAreaRepaint::update()
{
    // Shown means visible on the desktop: a tooltip is made visible before it goes there and
    // leaves the desktop before it is hidden.
    if (! window.isVisible() || ! window.isOnDesktop())
    {
        repaintBeneath (std::exchange (covered, {}));
        return;
    }

    // A menu that grows or moves uncovers what it left.
    const auto now = window.getScreenBounds();
    if (! covered.isEmpty() && ! now.contains (covered))
        repaintBeneath (covered);
    if (! covered.isEmpty() && (now.getWidth() > covered.getWidth() || now.getHeight() > covered.getHeight()))
        repaintGrown (window);
    covered = now;
}

void CoveredAreaRepaint::componentVisibilityChanged (juce::Component&)       { update(); }
void CoveredAreaRepaint::componentParentHierarchyChanged (juce::Component&)  { update(); }
void CoveredAreaRepaint::componentMovedOrResized (juce::Component&, bool, bool) { update(); }

void CoveredAreaRepaint::componentBeingDeleted (juce::Component&)
{
    repaintBeneath (std::exchange (covered, {}));
    delete this;
}

} // namespace deduvave
