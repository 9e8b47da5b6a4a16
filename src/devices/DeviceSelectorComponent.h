#pragma once

#include "devices/AudioDeviceSettingsPanel.h"
#include "devices/DeviceManager.h"
#include "devices/TickBoxListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The content of the "MIDI/Audio Devices" dialog: the audio device settings at the
    top, a list of MIDI inputs and one of MIDI outputs with a tick per port, and a
    "Rescan devices" button. Ticking a port enables it in the manager at once. The
    component rebuilds itself on every change message of the manager. Message thread. */
class DeviceSelectorComponent final : public juce::Component,
                                      private juce::ChangeListener
{
public:
    DeviceSelectorComponent (DeviceManager& deviceManager,
                             int minInputChannels, int maxInputChannels,
                             int minOutputChannels, int maxOutputChannels,
                             bool showMidiInputOptions, bool showMidiOutputSelector,
                             bool showChannelsAsStereoPairs, bool hideAdvancedOptionsWithButton);
    ~DeviceSelectorComponent() override;

    /** Rebuilds the audio part when the device type changed, reloads the MIDI lists and lays out again. */
    void updateAllControls();
    void resized() override;

    int getItemHeight() const noexcept { return itemHeight; }

    /** The list of MIDI inputs or outputs. */
    class MidiDeviceSelector final : public TickBoxListBox
    {
    public:
        MidiDeviceSelector (DeviceManager& manager, const juce::String& noItemsMessage, bool isInput);

        /** Reloads the port names from the system. */
        void reload();

    private:
        bool isRowTicked (int row) const override;
        void flipRow (int row) override;

        DeviceManager& deviceManager;
        const bool isInput;
    };

    AudioDeviceSettingsPanel* getAudioSettingsPanel() const noexcept { return audioDeviceSettingsComp.get(); }
    MidiDeviceSelector* getMidiInputsList() const noexcept  { return midiInputsList.get(); }
    MidiDeviceSelector* getMidiOutputsList() const noexcept { return midiOutputsList.get(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateAllControls(); }

    DeviceManager& deviceManager;
    std::unique_ptr<AudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::TextButton rescanButton { "Rescan devices", "Rescan Audio and MIDI devices" };
    juce::String audioDeviceSettingsCompType;
    const int itemHeight = 24;
    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs, hideAdvancedOptionsWithButton;

    std::unique_ptr<MidiDeviceSelector> midiInputsList, midiOutputsList;
    std::unique_ptr<juce::Label> midiInputsLabel, midiOutputsLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSelectorComponent)
};

} // namespace deduvave
