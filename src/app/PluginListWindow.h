#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include "look/DocumentWindow.h"

namespace deduvave
{

class BlocksManager;
class ExAudioPluginFormatManager;

/** The plug-in manager window, "Available Plugins": shows a BlocksManager, keeps its place in
    the setting "listWindowPos", and shows the thumbnail maker's capture window while it is
    open (captures read the screen). The first opening ever is centred at 640 x 480.

    The owner deletes it from onClose (the close button). Message thread. */
class PluginListWindow : public DocumentWindow
{
public:
    /** Everything must outlive the window; the settings may be null. */
    PluginListWindow (ExAudioPluginFormatManager& formatManager, juce::KnownPluginList& list,
                      juce::ApplicationProperties& settings);
    ~PluginListWindow() override;

    /** Called by the close button; the owner deletes the window in it. */
    std::function<void()> onClose;

    void closeButtonPressed() override;

    BlocksManager& getManager() noexcept { return *manager; }

    static constexpr const char* positionKey = "listWindowPos";

private:
    ExAudioPluginFormatManager& formatManager;
    juce::ApplicationProperties& settings;
    BlocksManager* manager = nullptr;   // owned as the content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListWindow)
};

} // namespace deduvave
