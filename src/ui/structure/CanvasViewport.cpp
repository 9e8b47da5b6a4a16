/*
 * Fits the viewed canvas to its frame and records scrolling. A resize settles the canvas's size
 * before the base class lays out the frame; a scroll stores the position, then notifies the
 * synchroniser.
 */
#include "ui/structure/CanvasViewport.h"
#include "ui/structure/CanvasSync.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

void CanvasViewport::resized()
{
    if (auto* canvas = dynamic_cast<StructurePanel*> (getViewedComponent()))
    {
        canvas->resizeKeepingWhatIsDrawn (juce::jmax (getWidth(), canvas->getWidth()), juce::jmax (getHeight(), canvas->getHeight()));
        if (! canvas->blocks.isEmpty())   // (not getBlocks(): blocks waiting to be made keep waiting)
            canvas->shrinkPanel();
    }
    else if (auto* viewed = getViewedComponent())
    {
        viewed->setBounds (viewed->getX(), viewed->getY(),
                           juce::jmax (getWidth(), viewed->getWidth()), juce::jmax (getHeight(), viewed->getHeight()));
    }
    // Runs last, so the scroll bars and visible area are worked out from the size the content has
    // just been given.
    juce::Viewport::resized();
}

void CanvasViewport::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    if (auto* canvas = dynamic_cast<StructurePanel*> (getViewedComponent()))
    {
        canvas->shownLevel.setProperty ("panelX", area.getX());
        canvas->shownLevel.setProperty ("panelY", area.getY());
        canvas->canvasSync->viewMoved();
    }
}

} // namespace deduvave
