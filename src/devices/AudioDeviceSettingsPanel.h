#pragma once

#include "devices/DeviceManager.h"
#include "devices/SimpleDeviceManagerInputLevelMeter.h"
#include "devices/TickBoxListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** What the devices dialog hands to its audio part. */
struct AudioDeviceSetupDetails
{
    DeviceManager* manager = nullptr;
    int minNumInputChannels = 0, maxNumInputChannels = 0;    ///< max 0 hides the input side
    int minNumOutputChannels = 0, maxNumOutputChannels = 0;  ///< max 0 hides the output side
    bool useStereoPairs = false;                             ///< channel lists show and switch pairs
};

/** The audio part of the devices dialog: output and input device boxes, the input
    level, channel lists with ticks, sample rate and block size boxes, and (for
    devices that have one) the device's control panel and a reset button. When the
    manager has more than one device type, a type box comes first. A type that offers no
    device says why in a line of its own ("The JACK server is not running"). While a device runs
    in place of the chosen one, the panel says so first (DeviceManager::getFallbackNotice()).

    Every choice goes to the manager at once as the user's chosen device; a failure
    is shown in an alert titled "Error when trying to open audio device!". The panel
    rebuilds its controls on every change message of the manager. Message thread. */
class AudioDeviceSettingsPanel final : public juce::Component,
                                       private juce::ChangeListener
{
public:
    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const AudioDeviceSetupDetails& setup,
                              bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    /** Creates, refreshes or removes the controls, lays them out and sets the panel's height. */
    void updateAllControls();
    void resized() override;

    /** Applies the choice of one box. */
    void updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate, bool updateBufferSize);

    /** The text of one entry of the block-size box, e.g. "256 samples (5.8 ms)" at 44100 Hz;
        a rate of 0 counts as 48000 Hz. */
    static juce::String bufferSizeText (int bufferSize, double sampleRate);

    /** Name of a stereo pair, e.g. "Out 1" and "Out 2" give "Out 1 + 2". */
    static juce::String getNameForChannelPair (const juce::String& name1, const juce::String& name2);

    /** Flips bit `index` of a channel set, keeping between minNumber and maxNumber bits set. */
    static void flipBit (juce::BigInteger& channels, int index, int minNumber, int maxNumber);

    static constexpr const char* errorTitle = "Error when trying to open audio device!";

    class ChannelSelectorListBox;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateAllControls(); }

    void addNamesToDeviceBox (juce::ComboBox& box, bool isInput);
    void showCurrentDevices();
    void updateControlPanelButton();
    void updateDeviceTypeBox();
    void updateNoDeviceLabel();
    void updateFallbackLabel();
    void updateChannelList (bool isInput);
    void updateRateBox (juce::AudioIODevice& device);
    void updateBufferSizeBox (juce::AudioIODevice& device);
    void showDeviceControlPanel();
    void resetDevice();
    void showError (const juce::String& error);
    int getItemHeight() const;

    std::unique_ptr<juce::Label> makeLabel (const juce::String& text, juce::Component& attachTo);

    juce::AudioIODeviceType& type;
    const AudioDeviceSetupDetails setup;

    std::unique_ptr<juce::ComboBox> deviceTypeDropDown, outputDeviceDropDown, inputDeviceDropDown,
                                    sampleRateDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> noDeviceLabel;   // why the type offers no device, while it offers none
    std::unique_ptr<juce::Label> fallbackLabel;   // which device runs in place of the chosen one, and why
    std::unique_ptr<juce::Label> deviceTypeLabel, outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel,
                                 inputChanLabel, outputChanLabel;
    std::unique_ptr<SimpleDeviceManagerInputLevelMeter> inputLevelMeter;
    std::unique_ptr<juce::TextButton> showUIButton, resetDeviceButton;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};

/** The channels of the open device, one row per channel or per stereo pair. */
class AudioDeviceSettingsPanel::ChannelSelectorListBox final : public TickBoxListBox
{
public:
    enum BoxType { audioInputType = 0, audioOutputType = 1 };

    ChannelSelectorListBox (const AudioDeviceSetupDetails& setup, BoxType type, const juce::String& noItemsMessage);

    /** Reloads the rows from the open device. */
    void refresh();

private:
    bool isRowTicked (int row) const override;
    void flipRow (int row) override;
    juce::BigInteger getActiveChannels() const;

    const AudioDeviceSetupDetails setup;
    const BoxType boxType;
};

} // namespace deduvave
