#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace deduvave
{

/** The device type for machines without sound hardware. It always lists one
    device (NullAudioDevice), which the device manager opens when nothing else does. */
class NullAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "No audio hardware";

    NullAudioDeviceType();

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NullAudioDeviceType)
};

} // namespace deduvave
