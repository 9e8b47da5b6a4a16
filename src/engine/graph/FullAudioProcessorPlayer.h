#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <vector>

namespace deduvave
{

/** Runs a processor (the graph) in the audio device's callback and is the play head of every
    processor in it, with a simple transport that advances by each processed block.

    Threads:
    - audioDeviceIOCallbackWithContext(): audio thread; takes the player's lock, then the
      processor's callback lock. Never allocates: a callback longer than the device announced
      is rendered in pieces of the announced size; channels past the announced ones stay silent.
    - setProcessor(), setDoublePrecisionProcessing(), audioDeviceAboutToStart/Stopped(): message
      thread (the device manager); the player's lock is held only around short swaps.
    - Transport requests (play, stop, rewind, tempo, time signature) may come from any thread;
      they take effect at the start of the next block. getPosition() may be called from any
      thread and returns the position as of the current block's start. */
class FullAudioProcessorPlayer : public juce::AudioIODeviceCallback,
                                 public juce::MidiInputCallback,
                                 public juce::AudioPlayHead
{
public:
    FullAudioProcessorPlayer();
    ~FullAudioProcessorPlayer() override;

    /** Sets the processor to run (not owned; may be null), preparing it when the device runs. */
    void setProcessor (juce::AudioProcessor* processor);
    juce::AudioProcessor* getCurrentProcessor() const noexcept     { return processor; }

    /** Requests double or single precision for the processor, re-preparing it. */
    void setDoublePrecisionProcessing (bool doublePrecision);
    bool getDoublePrecisionProcessing() const noexcept             { return isDoublePrecision; }

    /** The device's settings as a start would read them; audioDeviceAboutToStart() calls it,
        and so can a driver without a device (tests, offline rendering). */
    void deviceAboutToStart (double sampleRate, int blockSize, int numInputChannels, int numOutputChannels);

    // ---- juce::AudioIODeviceCallback ----
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // ---- juce::MidiInputCallback ----
    /** MIDI reaches the graph through its device nodes only; the player ignores what it is sent. */
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}

    // ---- transport (any thread) ----
    juce::Optional<PositionInfo> getPosition() const override;
    void transportPlay (bool shouldStartPlaying) override;
    /** Sets time, seconds, quarter notes and bar start back to 0. */
    void transportRewind() override;
    /** Stops; when already stopped, also rewinds (the transport bar's stop button). */
    void transportStop();
    /** The tempo range of the transport bar and the scripts, in bpm. */
    static constexpr double minTempo = 1.0, maxTempo = 400.0;
    /** Brought into minTempo..maxTempo; a value that is not finite is ignored. */
    void setTempo (double bpm);
    void setTimeSignature (int numerator, int denominator);
    bool isPlaying() const noexcept                                { return playRequested.load(); }

private:
    void renderPiece (const float* const* in, int numIns, float* const* out, int numOuts, int start, int numSamples) noexcept;
    void applyTransportRequests() noexcept;
    void advanceTransport (int numSamples) noexcept;
    void publishPosition() noexcept;
    void prepareProcessor (juce::AudioProcessor& p);

    juce::AudioProcessor* processor = nullptr;
    juce::CriticalSection lock;
    double sampleRate = 0.0;
    int blockSize = 0;
    bool isPrepared = false;
    bool isDoublePrecision = false;
    int numInputChans = 0, numOutputChans = 0;
    int preparedChannels = 0, preparedSamples = 0;   // what the buffers were made for at the device's start

    juce::AudioBuffer<float> deviceChannels;   // inputs in, outputs out; extra inputs in channels past the outputs
    juce::AudioBuffer<double> conversionBuffer;
    juce::MidiBuffer incomingMidi;

    // Audio-thread transport state, and the copy other threads read.
    PositionInfo position;
    double ppqAnchor = 0.0;
    juce::int64 samplesAnchor = 0;
    double anchorBpm = 120.0;
    mutable juce::SpinLock publishedLock;
    PositionInfo published;

    std::atomic<bool> playRequested { false }, rewindRequested { false };
    std::atomic<double> tempoRequested { 120.0 };
    std::atomic<int> numeratorRequested { 4 }, denominatorRequested { 4 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullAudioProcessorPlayer)
};

} // namespace deduvave
