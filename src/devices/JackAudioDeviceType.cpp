/*
 * Lists the clients of a JACK server as audio devices and creates devices from that list. A scan
 * opens a short-lived client in a job on the helper thread, gathers the owners of capture and
 * playback ports, and copies them into the two name lists only when the job finished in time.
 * Index lookup and creation work from those lists, so a scan has to come first.
 */
#include "devices/JackAudioDeviceType.h"
#include "devices/JackAudioDevice.h"
#include "devices/JackCallThread.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

JackAudioDeviceType::JackAudioDeviceType (juce::String server)
    : juce::AudioIODeviceType (typeName), serverName (std::move (server))
{
}

void JackAudioDeviceType::scanForDevices()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    inputNames.clear();
    outputNames.clear();
    lastScanError.clear();

    const auto* jack = JackLibrary::get();
    if (jack == nullptr)
    {
        lastScanError = notInstalledMessage;
        return;
    }

    struct Found { juce::StringArray inputs, outputs; bool serverRuns = false; };
    // Shared with the job, which may still run after this method has given up and returned;
    // references to locals would dangle then.
    auto found = std::make_shared<Found>();

    const auto answered = JackCallThread::call ([jack, found, server = serverName]
    {
        if (auto* scanner = JackClient::openClient (*jack, JackClient::clientName, server))
        {
            found->serverRuns = true;
            found->inputs = JackClient::listClients (*jack, scanner, true);
            found->outputs = JackClient::listClients (*jack, scanner, false);
            jack->client_close (scanner);
        }
    });

    // The results stay untouched on this path, as the job may still be writing them.
    if (! answered)
    {
        lastScanError = JackCallThread::noAnswerMessage;
        return;
    }

    if (! found->serverRuns)
        lastScanError = notRunningMessage;

    inputNames = found->inputs;
    outputNames = found->outputs;
}

juce::StringArray JackAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackAudioDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int JackAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* jackDevice = dynamic_cast<JackAudioDevice*> (device))
        return asInput ? inputNames.indexOf (jackDevice->inputClientName)
                       : outputNames.indexOf (jackDevice->outputClientName);

    return -1;
}

juce::AudioIODevice* JackAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // One known name is enough, which allows a device with only inputs or only outputs.
    if (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName))
        return nullptr;

    return new JackAudioDevice (outputDeviceName, inputDeviceName, serverName, [this] { callDeviceChangeListeners(); });
}

} // namespace deduvave
