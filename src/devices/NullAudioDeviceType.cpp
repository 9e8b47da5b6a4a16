/*
 * Offers the silent device to JUCE as a device type with one fixed name for input and output. An
 * empty name in createDevice() means that side is unused, and the device remembers which sides
 * were named, so getIndexOfDevice() can answer 0 or -1 for each.
 */
#include "devices/NullAudioDeviceType.h"
#include "devices/NullAudioDevice.h"

namespace deduvave
{

NullAudioDeviceType::NullAudioDeviceType() : juce::AudioIODeviceType (typeName) {}

juce::StringArray NullAudioDeviceType::getDeviceNames (bool) const
{
    return { NullAudioDevice::deviceName };
}

int NullAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* d = dynamic_cast<NullAudioDevice*> (device))
        return (asInput ? d->isUsedAsInput() : d->isUsedAsOutput()) ? 0 : -1;

    return -1;
}

juce::AudioIODevice* NullAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    const auto isOurs = [] (const juce::String& name) { return name.isEmpty() || name == NullAudioDevice::deviceName; };

    // A foreign name on either side, or no name at all, creates nothing.
    if (! isOurs (outputDeviceName) || ! isOurs (inputDeviceName)
         || (outputDeviceName.isEmpty() && inputDeviceName.isEmpty()))
        return nullptr;

    return new NullAudioDevice (outputDeviceName, inputDeviceName);
}

} // namespace deduvave
