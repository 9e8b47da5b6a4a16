#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace deduvave
{

/** Tooltips for a window, with JUCE's tooltip window made only while the mouse moves: that
    window polls the mouse eight times a second, and has the desktop poll it ten times a second,
    for as long as it exists, tip or no tip. It is made at the first move over the watched
    component and deleted once the mouse has stood still for `stillMs` with no tip showing and
    no other window on the desktop (whose tips it also shows). Message thread. */
class TooltipOnDemand final : private juce::MouseListener,
                              private juce::Timer
{
public:
    static constexpr int stillMs = 4000;

    TooltipOnDemand (juce::Component& watched, int millisecondsBeforeTipAppears);
    ~TooltipOnDemand() override;

    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

    /** Tooltip windows of this kind that exist now. */
    static int countWindows() noexcept;

private:
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void timerCallback() override;
    void moved();

    juce::Component& watched;
    const int delayMs;
    std::unique_ptr<juce::TooltipWindow> window;
    juce::uint32 lastMove = 0;

    JUCE_DECLARE_NON_COPYABLE (TooltipOnDemand)
};

} // namespace deduvave
