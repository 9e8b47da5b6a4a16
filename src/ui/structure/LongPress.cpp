/*
 * Times a press with a juce::Timer and runs the callback once the measured time is reached; begin
 * starts it, cancel and release stop it.
 */
#include "ui/structure/LongPress.h"
#include "ui/structure/TouchInput.h"

#include <cmath>

namespace deduvave
{

LongPress::LongPress (std::function<void()> onHoldToCall) : onHold (std::move (onHoldToCall)) {}

LongPress::~LongPress() { stopTimer(); }

void LongPress::begin()
{
    pressedAt = juce::Time::getMillisecondCounterHiRes();
    startTimer (holdMs);
}

void LongPress::cancel() { stopTimer(); }

void LongPress::release()
{
    cancel();

    if (TouchInput::isOnTouchDevice())
        juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

void LongPress::timerCallback()
{
    const auto left = holdMs - (juce::Time::getMillisecondCounterHiRes() - pressedAt);
    if (left > 0.0)
    {
        // Rounded up so the tick doesn't end early: 59.6 ms left waits 60.
        startTimer (juce::jmax (1, juce::roundToInt (std::ceil (left))));
        return;
    }
    // A juce::Timer repeats until stopped, so it stops before the callback.
    stopTimer();
    onHold();   // last: it may show a menu that deletes the owner
}

} // namespace deduvave
