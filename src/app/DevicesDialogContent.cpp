#include "app/DevicesDialogContent.h"

namespace deduvave
{

DevicesDialogContent::DevicesDialogContent (DeviceManager& devices)
    : panel (devices, 0, 256, 0, 256, true, true, true, false)
{
    viewport.setViewedComponent (&panel, false);
    viewport.setScrollBarsShown (true, false);
    // The focus belongs to the controls: a dialog given it back by the window manager hands it
    // to its first control, which shows it, and Tab goes on from there.
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);
    panel.addComponentListener (this);
    fitToContent();
}

DevicesDialogContent::~DevicesDialogContent()
{
    panel.removeComponentListener (this);
}

int DevicesDialogContent::getMaximumHeight()
{
    constexpr int titleAndFrame = 60;   // what the dialog puts around its content
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return juce::jmax (200, display->userArea.getHeight() - titleAndFrame);
    return layoutHeight;
}

void DevicesDialogContent::fitToContent()
{
    const juce::ScopedValueSetter<bool> guard (layingOut, true);

    // The panel fits its lists into the height it has, then takes its own: it gets the full
    // height each time, else a second layout would squeeze the lists into the first one's result.
    panel.setBounds (0, 0, panelWidth, layoutHeight);

    const auto tallest = getMaximumHeight();
    const auto scrolls = panel.getHeight() > tallest;
    setSize (panelWidth + (scrolls ? viewport.getScrollBarThickness() : 0), juce::jmin (panel.getHeight(), tallest));
    viewport.setBounds (getLocalBounds());

    // The dialog follows the new size downwards; grown, it moves up so that it stays on the screen.
    auto* dialog = getTopLevelComponent();
    if (dialog != this && dialog->isOnDesktop())
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (dialog->getScreenBounds()))
            dialog->setBounds (dialog->getBounds().constrainedWithin (display->userArea));
}

void DevicesDialogContent::parentHierarchyChanged()
{
    if (auto* window = getTopLevelComponent(); window != this)
        window->setWantsKeyboardFocus (false);
}

void DevicesDialogContent::resized()
{
    viewport.setBounds (getLocalBounds());
}

void DevicesDialogContent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The panel lays itself out again on every change of the devices.
    if (wasResized && ! layingOut)
        fitToContent();
}

} // namespace deduvave
