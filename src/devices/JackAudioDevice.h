#pragma once

#include "devices/JackClient.h"

#include <functional>
#include <memory>

namespace deduvave
{

/** A JACK client as an audio device: input ports fed from one JACK client's capture ports,
    output ports feeding another's playback ports.

    Message thread. Every call that talks to the server runs on JackCallThread within its
    bound; when the bound passes, the device is lost: it reports
    JackCallThread::noAnswerMessage from then on, touches its client no more, and on deletion
    hands the client to the helper thread to close when the server answers again (or never,
    when the program ends first). What the device tells its users (channel names, rate, block
    size, latency) was read while the server answered. */
class JackAudioDevice final : public juce::AudioIODevice,
                              private JackClient::Listener,
                              private juce::AsyncUpdater
{
public:
    /** Opens a client on the server (empty: the default server). onChannelsChanged runs on the
        message thread when connections made elsewhere change the active channels. */
    JackAudioDevice (const juce::String& outputClientName, const juce::String& inputClientName,
                     const juce::String& serverName, std::function<void()> onChannelsChanged);
    ~JackAudioDevice() override;

    const juce::String inputClientName, outputClientName;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override                  { return facts.bufferSize; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override                               { return deviceIsOpen; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override                            { return callback != nullptr; }
    juce::String getLastError() override                 { return lastError; }

    int getCurrentBufferSizeSamples() override           { return facts.bufferSize; }
    double getCurrentSampleRate() override               { return facts.sampleRate; }
    int getCurrentBitDepth() override                    { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override  { return activeInputs; }
    int getOutputLatencyInSamples() override             { return facts.outputLatency; }
    int getInputLatencyInSamples() override              { return facts.inputLatency; }
    int getXRunCount() const noexcept override           { return client->getXRunCount(); }

private:
    /** Runs the job on the helper thread within the bound; false, and the device lost, when the
        bound passed or the device was lost already. */
    bool callClient (std::function<void (JackClient&)> job);

    void jackConnectionsChanged() override;
    void jackServerShutDown() override;
    void handleAsyncUpdate() override;

    std::shared_ptr<JackClient> client;
    std::function<void()> onChannelsChanged;
    JackClient::Facts facts;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::String lastError;
    bool clientOpened = false;   // else lastError says why, for good
    bool deviceIsOpen = false;
    bool lost = false;
    std::atomic<bool> connectionsChanged { false }, serverShutDown { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDevice)
};

} // namespace deduvave
