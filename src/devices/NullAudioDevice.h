#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>

namespace deduvave
{

/** The device of the "No audio hardware" type: it runs its callback on a thread
    of its own at the pace the chosen rate and block size give, with silent
    inputs, and discards what the callback writes. It lets the graph (MIDI
    included) run on machines without sound hardware.

    Opened, started and stopped on the message thread; the callback runs on the
    device's thread. The buffers are made in open(), never on the callback thread. */
class NullAudioDevice final : public juce::AudioIODevice,
                              private juce::Thread
{
public:
    static constexpr const char* deviceName = "Silent device";
    static constexpr int numChannels = 2;
    static constexpr int defaultBufferSize = 256;
    static constexpr double defaultSampleRate = 48000.0;

    NullAudioDevice (const juce::String& outputName, const juce::String& inputName);
    ~NullAudioDevice() override;

    bool isUsedAsInput() const noexcept  { return usedAsInput; }
    bool isUsedAsOutput() const noexcept { return usedAsOutput; }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override { return defaultBufferSize; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return isThreadRunning(); }
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    int getXRunCount() const noexcept override { return xruns.load (std::memory_order_relaxed); }

private:
    void run() override;
    static void sleepUntil (std::chrono::steady_clock::time_point);

    const bool usedAsInput, usedAsOutput;
    bool opened = false;
    juce::String lastError;
    double sampleRate = defaultSampleRate;
    int bufferSize = defaultBufferSize;
    juce::BigInteger activeInputs, activeOutputs;

    juce::AudioBuffer<float> inputBuffer, outputBuffer;
    juce::Array<const float*> inputPointers;
    juce::Array<float*> outputPointers;

    juce::AudioIODeviceCallback* callback = nullptr;   // set before the thread starts, cleared after it stops
    std::atomic<int> xruns { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NullAudioDevice)
};

} // namespace deduvave
