#pragma once

#include "devices/DeviceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The one line under the main window's menu bar that says which audio device runs in place of
    the chosen one, and why (DeviceManager::getFallbackNotice()). It shows only while there is
    such a notice; its parent lays it out when it shows or hides. Message thread. */
class DeviceNoticeBar final : public juce::Component,
                              private juce::ChangeListener
{
public:
    static constexpr int height = 24;

    explicit DeviceNoticeBar (DeviceManager& devices);
    ~DeviceNoticeBar() override;

    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void update();

    DeviceManager& devices;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceNoticeBar)
};

} // namespace deduvave
