#pragma once

#include "devices/DeviceSelectorComponent.h"

namespace deduvave
{

/** The workspace's left "Settings" side panel: the devices panel (audio device, MIDI inputs
    and outputs with a tick each), scrolling when taller than the panel. Ticking a MIDI port
    enables it at once, and its device nodes then appear in the block browser. The workspace
    adds the panel to itself and shows it with showOrHide. Message thread. */
class SettingsSidePanel : public juce::SidePanel
{
public:
    static constexpr int panelWidth = 256;

    /** The device manager must outlive the panel. */
    explicit SettingsSidePanel (DeviceManager& deviceManager);
    ~SettingsSidePanel() override;

    DeviceSelectorComponent& getDeviceSelector() noexcept   { return *devices; }

    /** The panel follows the mouse all over the desktop (its drag to dismiss) only while it
        shows: a global mouse listener keeps JUCE's desktop polling the mouse ten times a
        second, also at rest. */
    void visibilityChanged() override;

private:
    /** Keeps the devices panel as wide as the view, at its own height. */
    struct Holder : public juce::Viewport
    {
        void resized() override;
    };

    DeviceSelectorComponent* devices = nullptr;   // owned by the holder

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsSidePanel)
};

} // namespace deduvave
