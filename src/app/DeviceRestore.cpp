/*
 * Reopens the audio device from saved XML state, with the default device as the way out, and
 * formats the open device as one line of text.
 */
#include "app/DeviceRestore.h"
#include "devices/DeviceManager.h"

namespace deduvave
{

juce::String restoreAudioDevice (DeviceManager& deviceManager, const juce::PropertySet* userSettings)
{
    constexpr int channelsWanted = 256;
    std::unique_ptr<juce::XmlElement> saved;

    if (userSettings != nullptr)
        saved = userSettings->getXmlValue ("audioDeviceState");

    // The null test comes first because the tag is read through the pointer. Null settings, a
    // missing value and XML with another root tag all take this branch.
    if (saved == nullptr || ! saved->getTagName().equalsIgnoreCase ("DEVICESETUP"))
    {
        deviceManager.setNumChannelsNeeded (channelsWanted, channelsWanted);
        deviceManager.initialiseDefault();
        return {};
    }

    return deviceManager.initialise (channelsWanted, channelsWanted, saved.get(), true);
}

juce::String describeAudioDevice (const DeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return "Audio device: none";

    // The rate is rounded, so 44099.6 prints as 44100.
    return "Audio device: \"" + device->getName() + "\" (" + device->getTypeName() + "), "
         + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz, "
         + juce::String (device->getCurrentBufferSizeSamples()) + " samples";
}

} // namespace deduvave
