#pragma once

#include "devices/DeviceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The input level beside the input device box. Holding the manager's level
    meter is what makes the manager measure the level. Reads it every 50 ms while it is
    on screen, and not at all while it is not (the settings panel that holds it is
    hidden most of the time). Message thread. */
class SimpleDeviceManagerInputLevelMeter final : public juce::Component,
                                                 private juce::Timer
{
public:
    explicit SimpleDeviceManagerInputLevelMeter (DeviceManager& manager);
    ~SimpleDeviceManagerInputLevelMeter() override;

    float getDisplayedLevel() const noexcept { return level; }
    void paint (juce::Graphics&) override;

    /** Reads the level now, as the 50 ms timer does. */
    void update();

    bool isReading() const noexcept { return isTimerRunning(); }

private:
    /** Runs the timer while the meter shows; told when the meter or a parent shows or hides. */
    struct ShowingWatcher final : public juce::ComponentMovementWatcher
    {
        explicit ShowingWatcher (SimpleDeviceManagerInputLevelMeter& m) : juce::ComponentMovementWatcher (&m), meter (m) {}
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override        { meter.followShowing(); }
        void componentVisibilityChanged() override  { meter.followShowing(); }
        SimpleDeviceManagerInputLevelMeter& meter;
    };

    void timerCallback() override { update(); }
    void followShowing();

    DeviceManager& manager;
    DeviceManager::LevelMeter::Ptr levelGetter;
    float level = 0.0f;
    ShowingWatcher showingWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleDeviceManagerInputLevelMeter)
};

} // namespace deduvave
