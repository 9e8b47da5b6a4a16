#pragma once

#include "devices/DeviceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The input level beside the input device box. Holding the manager's level
    meter is what makes the manager measure the level. Message thread. */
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

private:
    void timerCallback() override { update(); }

    DeviceManager& manager;
    DeviceManager::LevelMeter::Ptr levelGetter;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleDeviceManagerInputLevelMeter)
};

} // namespace deduvave
