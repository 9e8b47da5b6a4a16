#pragma once

#include "devices/DeviceManager.h"

namespace deduvave
{

/** The "DEVICESETUP" record of a DeviceManager: writing it from the manager's
    state, and the start-up restore that reads a stored one back. Message thread. */
class DeviceSetupRecord
{
public:
    /** The record of the manager's current device, setup and MIDI ports. Enabled MIDI
        ports are named, and so are remembered ports that are absent now (so they are
        enabled again when they come back); present ports that are not enabled are not. */
    static std::unique_ptr<juce::XmlElement> create (const DeviceManager& manager);

    /** Restores the record (or none) into the manager; see DeviceManager::initialise(). A record
        that names no device counts as naming a missing one: it returns noDeviceStoredText and
        the default device opens (when asked to on failure). When the device that then runs is
        not the stored one, the manager's fallback notice says which runs instead and why. */
    static juce::String restore (DeviceManager& manager, const juce::XmlElement* record,
                                 int numInputChannelsNeeded, int numOutputChannelsNeeded,
                                 bool selectDefaultDeviceOnFailure);

    static constexpr const char* noDeviceStoredText = "The stored setup names no audio device";

    /** The most channels a stored channel set may name; bits above are ignored. */
    static constexpr int maxStoredChannels = 256;

private:
    DeviceSetupRecord() = delete;
};

} // namespace deduvave
