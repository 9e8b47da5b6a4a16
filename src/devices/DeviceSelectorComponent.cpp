/*
 * Lays out the device settings as one column and keeps it in step with the DeviceManager. The
 * constructor makes the MIDI lists asked for, registers as change listener and calls
 * updateAllControls(), which the rescan button and the manager's change messages call as well.
 * That method replaces the audio panel when the device type is no longer the one it was built for,
 * reloads the lists and ends in resized(), which sets the component's own height from its content.
 * Ticks are not stored here: each row asks the manager by port name.
 */
#include "devices/DeviceSelectorComponent.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

//==============================================================================
DeviceSelectorComponent::MidiDeviceSelector::MidiDeviceSelector (DeviceManager& manager, const juce::String& noItemsText,
                                                                 bool input)
    : TickBoxListBox (input ? "midiInputsList" : "midiOutputsList", noItemsText),
      deviceManager (manager), isInput (input)
{
    // Called in the body because reload() reads deviceManager and isInput, which are set only
    // after the base class is constructed.
    reload();
}

void DeviceSelectorComponent::MidiDeviceSelector::reload()
{
    setItems (isInput ? deviceManager.getMidiInputDeviceNames() : deviceManager.getMidiOutputDeviceNames());
}

bool DeviceSelectorComponent::MidiDeviceSelector::isRowTicked (int row) const
{
    const auto& name = getItems()[row];
    return isInput ? deviceManager.isMidiInputEnabled (name) : deviceManager.isMidiOutputEnabled (name);
}

void DeviceSelectorComponent::MidiDeviceSelector::flipRow (int row)
{
    // A copy rather than a reference, so the name stays valid even if the items are replaced while
    // the manager switches the port.
    const auto name = getItems()[row];

    if (isInput)
        deviceManager.setMidiInputEnabled (name, ! deviceManager.isMidiInputEnabled (name), true);
    else
        deviceManager.setMidiOutputEnabled (name, ! deviceManager.isMidiOutputEnabled (name), true);
}

//==============================================================================
DeviceSelectorComponent::DeviceSelectorComponent (DeviceManager& dm,
                                                  int minInputChannelsToUse, int maxInputChannelsToUse,
                                                  int minOutputChannelsToUse, int maxOutputChannelsToUse,
                                                  bool showMidiInputOptions, bool showMidiOutputSelector,
                                                  bool showChannelsAsStereoPairsToUse, bool hideAdvancedOptionsWithButtonToUse)
    : deviceManager (dm),
      minOutputChannels (minOutputChannelsToUse), maxOutputChannels (maxOutputChannelsToUse),
      minInputChannels (minInputChannelsToUse), maxInputChannels (maxInputChannelsToUse),
      showChannelsAsStereoPairs (showChannelsAsStereoPairsToUse),
      hideAdvancedOptionsWithButton (hideAdvancedOptionsWithButtonToUse)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    deviceManager.scanDevicesIfNeeded();

    const auto makeList = [this] (bool isInput, const juce::String& noItems, const juce::String& caption,
                                  std::unique_ptr<MidiDeviceSelector>& list, std::unique_ptr<juce::Label>& label)
    {
        // The list joins this component before its label is attached: attaching keeps the label to
        // the left of the list and adds it to the list's parent, so the label needs no
        // addAndMakeVisible() of its own.
        list = std::make_unique<MidiDeviceSelector> (deviceManager, noItems, isInput);
        addAndMakeVisible (*list);
        label = std::make_unique<juce::Label> (juce::String(), caption);
        label->setJustificationType (juce::Justification::topRight);
        label->attachToComponent (list.get(), true);
    };

    if (showMidiInputOptions)
        makeList (true, "(No MIDI inputs available)", "Active MIDI inputs:", midiInputsList, midiInputsLabel);

    if (showMidiOutputSelector)
        makeList (false, "(No MIDI outputs available)", "Active MIDI outputs:", midiOutputsList, midiOutputsLabel);

    // The ALSA device type reports no changes of its own, so a rescan also asks every type again.
    rescanButton.onClick = [this]
    {
        deviceManager.rescanDevices();
        updateAllControls();
    };
    addAndMakeVisible (rescanButton);

    deviceManager.addChangeListener (this);
    updateAllControls();
}

DeviceSelectorComponent::~DeviceSelectorComponent()
{
    deviceManager.removeChangeListener (this);
}

void DeviceSelectorComponent::updateAllControls()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // A missing panel counts as out of date too, so a type that had no object last time is tried
    // again on every call. While the type stays the same, the panel is kept.
    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != deviceManager.getCurrentAudioDeviceType())
    {
        audioDeviceSettingsCompType = deviceManager.getCurrentAudioDeviceType();
        // The old panel goes before the scan and before its successor is built; assigning the new
        // one directly would destroy the old one only afterwards.
        audioDeviceSettingsComp.reset();
        deviceManager.scanDevicesIfNeeded();

        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        {
            const AudioDeviceSetupDetails details { &deviceManager, minInputChannels, maxInputChannels,
                                                    minOutputChannels, maxOutputChannels, showChannelsAsStereoPairs };
            audioDeviceSettingsComp = std::make_unique<AudioDeviceSettingsPanel> (*type, details, hideAdvancedOptionsWithButton);
            addAndMakeVisible (*audioDeviceSettingsComp);
            audioDeviceSettingsComp->setBounds (0, 0, getWidth(), 0);
            audioDeviceSettingsComp->updateAllControls();
        }
    }

    // The manager sends no change message when MIDI ports come or go: reload every time.
    for (auto* list : { midiInputsList.get(), midiOutputsList.get() })
        if (list != nullptr)
            list->reload();

    resized();
}

void DeviceSelectorComponent::resized()
{
    const auto w = getWidth();
    const auto h = itemHeight;
    const auto space = h / 4;
    // The left 35% is kept for the attached labels: a width of 500 gives x = 175 and a column
    // width of 300. The 3000 is just a supply to cut rows from; the top edge of r is the running
    // position.
    juce::Rectangle<int> r (juce::roundToInt (w * 0.35), 15, juce::roundToInt (w * 0.6), 3000);

    if (audioDeviceSettingsComp != nullptr)
    {
        // setBounds() lays the panel out only when its size changes, hence the explicit resized().
        // The height is read again afterwards, so one that the panel sets during its layout is
        // used.
        audioDeviceSettingsComp->setBounds (0, r.getY(), w, audioDeviceSettingsComp->getHeight());
        audioDeviceSettingsComp->resized();
        audioDeviceSettingsComp->setBounds (0, r.getY(), w, audioDeviceSettingsComp->getHeight());
        r.removeFromTop (audioDeviceSettingsComp->getHeight());
        r.removeFromTop (space);
    }

    for (auto* list : { midiInputsList.get(), midiOutputsList.get() })
    {
        if (list != nullptr)
        {
            // At most eight rows (192), less when the space above the gap and the button row is
            // short: height 400 with r at 200 gives 400 - 200 - 6 - 24 = 170. In the first layout
            // the height is still 0 and the value is negative.
            const auto preferred = juce::jmin (8 * h, getHeight() - r.getY() - space - h);
            list->setBounds (r.removeFromTop (list->getBestHeight (preferred)));
            r.removeFromTop (space);
        }
    }

    rescanButton.setBounds (r.removeFromTop (h));
    r.removeFromTop (space);

    // A changed height makes setSize() enter resized() again, and the lists are then measured
    // against the new height.
    setSize (w, r.getY());
}

} // namespace deduvave
