/*
 * Wraps a BlocksManager in a desktop window that remembers its place. The constructor restores the
 * place from the user settings and shows the snapshots window; the destructor hides that window
 * and stores the place again. The close button only calls onClose, so saving depends on
 * destruction, not on the button.
 */
#include "app/PluginListWindow.h"
#include "app/BlocksManager.h"
#include "app/ExAudioPluginFormatManager.h"
#include "ui/workspace/WindowPlacement.h"

namespace deduvave
{

namespace
{
    juce::Colour windowBackground()
    {
        const auto c = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        // Dividing by 1.4 darkens a channel and cannot leave the byte range: 255 becomes 182 and 0
        // stays 0. Alpha is kept.
        auto scale = [] (juce::uint8 v) { return (juce::uint8) ((double) v / 1.4); };
        return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
    }
}

PluginListWindow::PluginListWindow (ExAudioPluginFormatManager& formats, juce::KnownPluginList& list,
                                    juce::ApplicationProperties& appSettings)
    : DocumentWindow ("Available Plugins", windowBackground(), DocumentWindow::minimiseButton | DocumentWindow::closeButton, true),
      formatManager (formats), settings (appSettings)
{
    auto* user = settings.getUserSettings();
    auto content = std::make_unique<BlocksManager> (formatManager, list, user,
                                                    BlocksManager::getCrashListFile (settings.getStorageParameters()));
    // Taken before release() empties the unique_ptr; from the next line the window owns the
    // manager.
    manager = content.get();
    setContentOwned (content.release(), false);

    setResizable (true, false);
    setResizeLimits (640, 480, 1600, 900);
    centreWithSize (640, 480);
    setUsingNativeTitleBar (true);

    // Where it was last closed, maximised when it was; a place off every display is ignored.
    if (user != nullptr)
        WindowPlacement::restore (*this, user->getValue (positionKey));

    setVisible (true);
    formatManager.getSnapshots().showSnapshotsWindow();
}

PluginListWindow::~PluginListWindow()
{
    formatManager.getSnapshots().hideSnapshotsWindow();

    if (auto* user = settings.getUserSettings())
        user->setValue (positionKey, WindowPlacement::describe (*this));

    // Deletes the manager now, while this class's own members still exist, rather than later in
    // the base destructor.
    clearContentComponent();
}

void PluginListWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

} // namespace deduvave
