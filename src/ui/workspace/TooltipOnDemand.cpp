/*
 * Creates a tooltip window on mouse movement over the watched component and drops it again from a
 * one-second timer. Every mouse callback goes through moved, which stamps the time that
 * timerCallback compares with the present. The file-wide window count must change together with
 * each creation and deletion.
 */
#include "ui/workspace/TooltipOnDemand.h"
#include "look/CoveredAreaRepaint.h"

namespace deduvave
{

namespace
{
    int tooltipOnDemandWindows = 0;
    constexpr int tooltipOnDemandCheckMs = 1000;
}

TooltipOnDemand::TooltipOnDemand (juce::Component& watchedToUse, int millisecondsBeforeTipAppears)
    : watched (watchedToUse), delayMs (millisecondsBeforeTipAppears)
{
    // The true includes nested children, so moves over any control inside the component count as
    // well.
    watched.addMouseListener (this, true);
}

TooltipOnDemand::~TooltipOnDemand()
{
    watched.removeMouseListener (this);
    stopTimer();
    if (window != nullptr)
        --tooltipOnDemandWindows;
}

int TooltipOnDemand::countWindows() noexcept
{
    return tooltipOnDemandWindows;
}

void TooltipOnDemand::mouseMove (const juce::MouseEvent&)  { moved(); }
void TooltipOnDemand::mouseEnter (const juce::MouseEvent&) { moved(); }
void TooltipOnDemand::mouseDrag (const juce::MouseEvent&)  { moved(); }

void TooltipOnDemand::moved()
{
    // Stamped before the early return, so that moves keep an existing window alive.
    lastMove = juce::Time::getMillisecondCounter();

    if (window != nullptr)
        return;

    window = std::make_unique<juce::TooltipWindow> (nullptr, delayMs);
    CoveredAreaRepaint::watch (*window);   // a hidden tip is not left drawn
    ++tooltipOnDemandWindows;
    startTimer (tooltipOnDemandCheckMs);
}

void TooltipOnDemand::timerCallback()
{
    if (window == nullptr)
    {
        stopTimer();
        return;
    }

    // The unsigned subtraction stays right when the millisecond counter wraps past its maximum.
    const bool still = juce::Time::getMillisecondCounter() - lastMove >= (juce::uint32) stillMs;
    const bool tipShowing = window->isVisible();
    // The tip window itself is on the desktop while it shows; any other window's tips need it too.
    const bool otherWindows = juce::ComponentPeer::getNumPeers() > 1;

    if (still && ! tipShowing && ! otherWindows)
    {
        window.reset();
        --tooltipOnDemandWindows;
        stopTimer();
    }
}

} // namespace deduvave
