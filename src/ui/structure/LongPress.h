#pragma once

#include <juce_events/juce_events.h>
#include <functional>

namespace deduvave
{

/** A finger held still opens a menu: `onHold` runs once a press has lasted `holdMs` of real time.
    A juce::Timer may count time its thread slept before the timer started, and fire early by up
    to a tenth of a second, so the time held is measured here and a short tick waits out the rest.
    Message thread. */
class LongPress final : private juce::Timer
{
public:
    static constexpr int holdMs = 750;

    explicit LongPress (std::function<void()> onHoldToCall);
    ~LongPress() override;

    /** A finger went down. */
    void begin();
    /** The finger moved: no menu. */
    void cancel();
    /** The finger lifted: no menu, and on a touch device a menu the hold opened closes a
        quarter of a second later. */
    void release();
    bool isPending() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::function<void()> onHold;
    double pressedAt = 0.0;
};

} // namespace deduvave
