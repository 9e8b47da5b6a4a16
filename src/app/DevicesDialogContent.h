#pragma once

#include "devices/DeviceSelectorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** What the "MIDI/Audio Devices" dialog shows: the devices panel, exactly as tall as what it
    lays out, so the dialog has no empty lower half. The panel fits its MIDI lists into the
    height it is given (layoutHeight) and then takes the height its content needs; when that
    grows (another device type, more ports) the content, and with it the dialog, follows. On a
    display too low for it, the panel scrolls inside the room the display has. Message thread. */
class DevicesDialogContent final : public juce::Component,
                                   private juce::ComponentListener
{
public:
    static constexpr int panelWidth = 500;
    /** The height the panel lays its MIDI lists out in before it takes its own height. */
    static constexpr int layoutHeight = 650;

    explicit DevicesDialogContent (DeviceManager& devices);
    ~DevicesDialogContent() override;

    DeviceSelectorComponent& getPanel() noexcept   { return panel; }

    /** The tallest the content may be: the room the main display gives a dialog under its title
        bar. */
    static int getMaximumHeight();

    /** Lays the panel out afresh and takes the height it needs; the dialog follows. Call once
        more when the dialog has its final frame: it sizes itself around the content for a title
        bar of its own, before it takes the native one, and would stay that much too tall. */
    void fitToContent();

    void resized() override;
    void parentHierarchyChanged() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    DeviceSelectorComponent panel;
    juce::Viewport viewport;
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesDialogContent)
};

} // namespace deduvave
