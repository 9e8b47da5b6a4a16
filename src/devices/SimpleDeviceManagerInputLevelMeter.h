#pragma once

#include "devices/DeviceManager.h"
#include "engine/gui_seams/SettlingTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The input level beside the input device box. Holding the manager's level
    meter is what makes the manager measure the level (on the audio thread, every callback), so
    the meter holds it only while it reads. Reads it while it is on screen: every
    50 ms while the level moves, slowing to every 400 ms within 3.5 s once it stands still
    (a silent input is not read twenty times a second). Not at all while it is off screen: hidden,
    off the desktop, or moved out of its window's sight (the settings side panel slides out of
    the window when closed but stays visible). Message thread. */
class SimpleDeviceManagerInputLevelMeter final : public juce::Component,
                                                 private SettlingTimer
{
public:
    explicit SimpleDeviceManagerInputLevelMeter (DeviceManager& manager);
    ~SimpleDeviceManagerInputLevelMeter() override;

    float getDisplayedLevel() const noexcept { return level; }
    void paint (juce::Graphics&) override;

    /** Reads the level now, as the timer does; true when the shown level changed. */
    bool update();

    bool isReading() const noexcept      { return isTicking(); }
    bool isMeasuring() const noexcept    { return levelGetter != nullptr; }
    bool isReadingAtRest() const noexcept { return isResting(); }
    int getReadInterval() const noexcept  { return getTickInterval(); }
    using SettlingTimer::tickNow;

    /** Whether any of it can be seen: showing, and inside its window and every parent. */
    bool isOnScreen() const;

private:
    /** Runs the timer while the meter shows; told when the meter or a parent shows, hides or moves. */
    struct ShowingWatcher final : public juce::ComponentMovementWatcher
    {
        explicit ShowingWatcher (SimpleDeviceManagerInputLevelMeter& m) : juce::ComponentMovementWatcher (&m), meter (m) {}
        void componentMovedOrResized (bool, bool) override { meter.followShowing(); }
        void componentPeerChanged() override               { meter.followShowing(); }
        void componentVisibilityChanged() override         { meter.followShowing(); }
        SimpleDeviceManagerInputLevelMeter& meter;
    };

    bool tick() override { return update(); }
    void followShowing();

    DeviceManager& manager;
    DeviceManager::LevelMeter::Ptr levelGetter;
    float level = 0.0f;
    ShowingWatcher showingWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleDeviceManagerInputLevelMeter)
};

} // namespace deduvave
