/*
 * Adapts a JackClient to JUCE's audio device interface. Calls that may wait for the server go
 * through callClient() to the JackCallThread, and results are copied into members that the getters
 * return without asking the server. open() activates the client and start() then installs the
 * callback; close() undoes both in reverse. Client notifications only set a flag and trigger an
 * async update, and handleAsyncUpdate() does the work. Once lost is set, no further call reaches
 * the server through callClient().
 */
#include "devices/JackAudioDevice.h"
#include "devices/JackCallThread.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

JackAudioDevice::JackAudioDevice (const juce::String& outputClient, const juce::String& inputClient,
                                  const juce::String& serverName, std::function<void()> channelsChanged)
    : juce::AudioIODevice (outputClient.isNotEmpty() ? outputClient : inputClient, "JACK"),
      inputClientName (inputClient),
      outputClientName (outputClient),
      client (std::make_shared<JackClient> (serverName, inputClient, outputClient)),
      onChannelsChanged (std::move (channelsChanged))
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    // Shared with the job instead of captured by reference, because a call given up for lack of an
    // answer may still finish and write its result later.
    auto error = std::make_shared<juce::String>();

    if (! callClient ([error] (JackClient& c) { *error = c.open(); }))
        return;

    lastError = *error;
    clientOpened = lastError.isEmpty();
    facts = client->getFacts();
    client->setListener (this);
}

JackAudioDevice::~JackAudioDevice()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    // Detached first so that no notification can trigger another update after
    // cancelPendingUpdate().
    client->setListener (nullptr);
    stop();
    cancelPendingUpdate();

    // Queued even behind a stuck call: the client closes, and goes, once the server answers.
    JackCallThread::post ([c = std::move (client)] { c->close(); });
}

bool JackAudioDevice::callClient (std::function<void (JackClient&)> job)
{
    // Once lost, jobs are skipped at once instead of waiting again. The job holds its own
    // reference to the client, so it stays valid however late it runs.
    if (! lost)
        lost = ! JackCallThread::call ([c = client, job = std::move (job)] { job (*c); });

    if (lost)
        lastError = JackCallThread::noAnswerMessage;

    return ! lost;
}

juce::StringArray JackAudioDevice::getOutputChannelNames()   { return facts.outputChannelNames; }
juce::StringArray JackAudioDevice::getInputChannelNames()    { return facts.inputChannelNames; }

juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    return facts.sampleRate > 0 ? juce::Array<double> { facts.sampleRate } : juce::Array<double>();
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    return facts.bufferSize > 0 ? juce::Array<int> { facts.bufferSize } : juce::Array<int>();
}

juce::String JackAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                    double, int)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    close();

    // Checked before callClient(), which would replace the shutdown message in lastError with
    // noAnswerMessage.
    if (lost || ! clientOpened)
        return lastError;

    auto error = std::make_shared<juce::String>();

    if (! callClient ([error, inputChannels, outputChannels] (JackClient& c) { *error = c.activate (inputChannels, outputChannels); }))
        return lastError;

    lastError = *error;

    if (lastError.isNotEmpty())
        return lastError;

    // Read again after activation. The active channels are those the client reports as connected,
    // which may differ from the ones requested.
    facts = client->getFacts();
    activeInputs = client->getConnectedInputs();
    activeOutputs = client->getConnectedOutputs();
    deviceIsOpen = true;
    return {};
}

void JackAudioDevice::close()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    stop();

    if (deviceIsOpen)
        callClient ([] (JackClient& c) { c.deactivate(); });

    deviceIsOpen = false;
}

void JackAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // A null callback passes even when the device is closed, so stop() works in any state and does
    // nothing when none is installed.
    if (newCallback == callback || (newCallback != nullptr && ! deviceIsOpen))
        return;

    // The new callback is prepared before the client can call it, and the previous one hears of
    // its stop only after the client has let go of it.
    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    auto* const previous = client->setCallback (newCallback, activeInputs, activeOutputs);
    callback = newCallback;

    if (previous != nullptr)
        previous->audioDeviceStopped();
}

void JackAudioDevice::stop()
{
    start (nullptr);
}

//==============================================================================
void JackAudioDevice::jackConnectionsChanged()
{
    // The flag is set before the trigger so that the update finds it; several changes may merge
    // into one update.
    connectionsChanged = true;
    triggerAsyncUpdate();
}

void JackAudioDevice::jackServerShutDown()
{
    serverShutDown = true;
    triggerAsyncUpdate();
}

void JackAudioDevice::handleAsyncUpdate()
{
    // Shutdown comes first and ends the update. It makes no client call for deactivation, as there
    // is no server left to answer.
    if (serverShutDown.exchange (false))
    {
        stop();
        deviceIsOpen = false;
        lost = true;
        lastError = "The JACK server has shut down";

        if (onChannelsChanged != nullptr)
            onChannelsChanged();

        return;
    }

    // Connections made elsewhere: the channels with a connection are the active ones. An
    // overdue call means the server does not answer now; the next change reads them again.
    if (! connectionsChanged.exchange (false) || ! deviceIsOpen || JackCallThread::isOverdue())
        return;

    if (! callClient ([] (JackClient& c) { c.readConnections(); }))
        return;

    const auto ins = client->getConnectedInputs();
    const auto outs = client->getConnectedOutputs();

    // Unchanged sets end here, so playback is not interrupted for nothing.
    if (ins == activeInputs && outs == activeOutputs)
        return;

    // Saved because stop() clears callback. Restarting around the assignment lets the callback
    // prepare for the new channels and hands them to the client; with no callback installed, both
    // calls do nothing.
    auto* const running = callback;
    stop();
    activeInputs = ins;
    activeOutputs = outs;
    start (running);

    if (onChannelsChanged != nullptr)
        onChannelsChanged();
}

} // namespace deduvave
