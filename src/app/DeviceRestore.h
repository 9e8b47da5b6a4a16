#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

class DeviceManager;

/** Opens the audio device and the MIDI ports that the settings remember under
    "audioDeviceState" ("DEVICESETUP"); without such a record, or when the stored
    device cannot be opened or none is named, the default device (the silent device where there is no
    sound hardware). Returns the error the stored setup met, empty when it opened.
    Message thread. */
juce::String restoreAudioDevice (DeviceManager& deviceManager, const juce::PropertySet* userSettings);

/** The one line the program prints at start about its audio device:
    `Audio device: "<device>" (<type>), <rate> Hz, <size> samples`, or
    `Audio device: none` when none is open. Message thread. */
juce::String describeAudioDevice (const DeviceManager& deviceManager);

} // namespace deduvave
