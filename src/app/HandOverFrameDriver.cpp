/*
 * Turns frame polling of HandOverPoll on and off with a window's peer. Setup, hierarchy changes
 * and teardown all end in update(), which reports to the poll only when the driving state differs
 * from the last one.
 */
#include "app/HandOverFrameDriver.h"

#include "engine/threads/HandOverPoll.h"

namespace deduvave
{

HandOverFrameDriver::HandOverFrameDriver (juce::Component& windowToUse)
    : window (&windowToUse)
{
    window->addComponentListener (this);
    frames = std::make_unique<juce::VBlankAttachment> (window, [] { HandOverPoll::pollOnFrame(); });
    update();
}

HandOverFrameDriver::~HandOverFrameDriver()
{
    frames.reset();
    if (window != nullptr)
        window->removeComponentListener (this);
    window = nullptr;
    update();
}

void HandOverFrameDriver::componentParentHierarchyChanged (juce::Component&)
{
    update();
}

void HandOverFrameDriver::componentBeingDeleted (juce::Component&)
{
    // The attachment goes while the window still exists. The null window then makes the destructor
    // skip the listener removal.
    frames.reset();
    window->removeComponentListener (this);
    window = nullptr;
    update();
}

void HandOverFrameDriver::update()
{
    // The window's frames tick only while it has a peer (is on the desktop).
    const bool nowDriving = window != nullptr && frames != nullptr && window->getPeer() != nullptr;
    // Keeps driverStarted() and driverStopped() in strict alternation.
    if (nowDriving == driving)
        return;

    driving = nowDriving;
    if (driving)
        HandOverPoll::driverStarted();
    else
        HandOverPoll::driverStopped();
}

} // namespace deduvave
