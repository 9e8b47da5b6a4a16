#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace deduvave
{

/** The "JACK" device type: the clients of a running JACK server as devices (never starting a
    server). The list is read on JackCallThread within its bound; when the server does not
    answer (or runs no server, or JACK is not installed), the list is empty and
    getLastScanError() says so. Message thread. */
class JackAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    /** The server by name; empty for the default (JACK_DEFAULT_SERVER, else "default"). */
    explicit JackAudioDeviceType (juce::String serverName = {});

    static constexpr const char* typeName = "JACK";

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    static constexpr const char* notRunningMessage = "The JACK server is not running";
    static constexpr const char* notInstalledMessage = "JACK is not installed (no libjack found)";

    /** Why the last scan found nothing: the library is missing, the server is not running or
        it did not answer; else empty. */
    juce::String getLastScanError() const { return lastScanError; }

    /** The server this type talks to; empty for the default. */
    const juce::String& getServerName() const noexcept { return serverName; }

private:
    const juce::String serverName;
    juce::StringArray inputNames, outputNames;
    juce::String lastScanError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDeviceType)
};

} // namespace deduvave
