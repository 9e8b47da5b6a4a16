/*
 * Wraps the device selector in a vertically scrolling view and makes that the side panel's
 * content. The panel owns the view and the view owns the selector, so `devices` is a plain pointer
 * that stays valid as long as the content does. Global mouse listening is switched on and off with
 * the panel's visibility.
 */
#include "ui/workspace/SettingsSidePanel.h"

namespace deduvave
{

void SettingsSidePanel::Holder::resized()
{
    // The base class runs first, as it works out the visible width read below.
    juce::Viewport::resized();

    if (auto* view = getViewedComponent())
    {
        // The selector lays itself out for its width and takes the height that needs.
        view->setSize (getMaximumVisibleWidth(), view->getHeight());
    }
}

SettingsSidePanel::SettingsSidePanel (DeviceManager& deviceManager)
    : juce::SidePanel ("Settings", panelWidth, true)
{
    auto holder = std::make_unique<Holder>();
    devices = new DeviceSelectorComponent (deviceManager, 0, 2, 0, 2, true, true, true, true);
    devices->setSize (panelWidth, 600);
    holder->setViewedComponent (devices, true);
    holder->setScrollBarsShown (true, false);
    setContent (holder.release(), true);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);   // added while it shows
}

void SettingsSidePanel::visibilityChanged()
{
    juce::SidePanel::visibilityChanged();

    auto& desktop = juce::Desktop::getInstance();
    if (isVisible())
        desktop.addGlobalMouseListener (this);
    else
        desktop.removeGlobalMouseListener (this);
}

SettingsSidePanel::~SettingsSidePanel() = default;

} // namespace deduvave
