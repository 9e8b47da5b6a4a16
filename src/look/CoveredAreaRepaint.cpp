#include "look/CoveredAreaRepaint.h"

namespace deduvave
{

void CoveredAreaRepaint::watch (juce::Component& window)
{
    new CoveredAreaRepaint (window);   // deletes itself with the window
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

    // Posted, so that it runs once the closing window's native window is destroyed: painted
    // before, the uncovered part would still be clipped away by it.
    juce::MessageManager::callAsync ([screenArea]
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
