#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace deduvave
{

/** Runs the HandOverPoll on a window's display frames while the window is on the desktop (the
    vblank JUCE ticks for every window anyway); the poll's own timer stops meanwhile. The driver
    notices the window going onto the desktop and its deletion; JUCE tells nobody when a window
    merely leaves the desktop, so a window that does so must lose its driver first. Message
    thread. */
class HandOverFrameDriver final : private juce::ComponentListener
{
public:
    explicit HandOverFrameDriver (juce::Component& window);
    ~HandOverFrameDriver() override;

    bool isDriving() const noexcept { return driving; }

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void update();

    juce::Component* window;
    std::unique_ptr<juce::VBlankAttachment> frames;
    bool driving = false;

    JUCE_DECLARE_NON_COPYABLE (HandOverFrameDriver)
};

} // namespace deduvave
