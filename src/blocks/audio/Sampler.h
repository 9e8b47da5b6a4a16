#pragma once

#include "engine/types/BlockType.h"
#include "blocks/audio/AudioThreadSlot.h"
#include "blocks/audio/SoundBlock.h"

namespace deduvave
{

/** "Sampler": plays one mono sound held in memory, either a sound file or web address
    ("SoundPath") or what it recorded from its second audio input, at a speed set by its Pitch
    input against "BasePitch", forwards or reversed, once or looping; amplitude-modulated by its
    first audio input; it reports its position on a value output.

    A sound plays at its true pitch whatever its sample rate; the play position always stays
    inside the sound; the recording is capped, and its buffers are made on the message thread
    once the Record input is wired (a Sampler that cannot record holds none), never while it
    records. */
class Sampler final : public BlockType<Sampler, SoundBlock>
{
public:
    static constexpr const char* typeCategory = SoundBlock::audioCategory;
    static constexpr const char* typeName = "Sampler";
    static constexpr const char* typeHelp = "Plays back a soundfile or internal buffer at chosen pitch.";
    static constexpr int typeListOrder = 580;
    static constexpr double maxRecordSeconds = 30.0;

    enum Input { recordInput = 0, gateInput, positionInput, pitchInput };

    /** A loaded sound, mixed to mono, with its reversed copy; never changed once handed over. */
    struct Sound
    {
        juce::AudioBuffer<float> forward, reversed;
        double rate = 0.0;
    };

    Sampler();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void onPortConnected (int index, bool isInput, SignalType type) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    // Audio thread, or tests with processing stopped.
    bool isPlaying() const noexcept        { return playing; }
    juce::int64 getPosition() const noexcept { return position; }
    double getSpeedRatio() const noexcept  { return speedRatio; }
    juce::int64 getRecordedCount() const noexcept { return recordedCount; }
    const Sound* getSound() { return sounds.settle(); }

private:
    /** The sound a pass plays from: samples, length and rate. */
    struct Source
    {
        const float* samples = nullptr;
        juce::int64 length = 0;
        double rate = 0.0;
    };

    void process (juce::AudioBuffer<float>& audio, ValueBuffers& values) override;
    void soundOpened (Opened sound) override;
    void dropSound() override;

    Source selectSource (const Sound* sound) noexcept;
    void resetPosition (const Source& source) noexcept;
    void start (const Source& source) noexcept;
    void recomputeSpeed (double pitch) noexcept;
    void record (const juce::AudioBuffer<float>& audio) noexcept;
    void makeRecordingRoom();
    void play (juce::AudioBuffer<float>& audio, const Source& source) noexcept;
    double positionSeconds (const Source& source) const noexcept;

    /** What the block records into, at the device rate, and its reversed copy. */
    struct Recording
    {
        juce::AudioBuffer<float> forward, reversed;
        double rate = 0.0;
    };

    AudioThreadSlot<Sound> sounds;
    AudioThreadSlot<Recording> recordings;
    double recordingRate = 0.0;   // the message thread's: the rate of the room it made, 0 for none
    juce::Value soundSource, loop, reverse, stopOnGateOff;

    // Settings the message thread writes and the audio thread reads.
    std::atomic<bool> internalSource { false }, looping { false }, reversed { false }, gateStops { false };
    std::atomic<double> basePitch { 69.0 }, playFrom { 0.0 };
    std::atomic<bool> modulationConnected { false }, pitchWireGone { false };
    std::atomic<bool> positionRequest { false }, speedRequest { false };

    // The audio thread's.
    juce::LagrangeInterpolator interpolator;
    juce::AudioBuffer<float> workBuffer;
    Recording* recording = nullptr;   // the one recorded into now, or none
    juce::int64 recordedCount = 0, position = 0;
    bool reversedRecordStale = false, playing = false;
    double speedRatio = 1.0, deviceRate = 44100.0;
    const juce::String playFromName { "PlayFrom" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sampler)
};

} // namespace deduvave
