#pragma once

#include "blocks/value/ValueBlock.h"

namespace deduvave
{

/** "Clock": emits value events of 1.0 at a steady rate, free-running from a tempo and a
    subdivision (or a frequency), or locked to the transport of the play head.
    Its settings are six host parameters; tempo and frequency are two views of one period
    and each change of one brings the other in line.
    Threads: parameters change on the message thread (editor, inspector, restore) and on the
    audio thread (the BPM and Frequency inputs). The period is shared through atomics; the
    free-running phase belongs to the audio thread, and a message-thread change only asks
    for a restart. A change made by the inputs keeps the phase (the remaining time is
    rescaled), so a clock driven by a changing tempo keeps ticking. */
class Clock final : public BlockType<Clock, ValueBlock>, private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr const char* typeName = "Clock";
    static constexpr const char* typeHelp = "Used to generate periodic events with value of 1 at given BPM and subdivision or at specified frequency";
    static constexpr int typeListOrder = 850;
    enum ParameterIndex { subdivisionIndex = 0, frequencyIndex, bpmIndex, masterClockIndex, numeratorIndex, denominatorIndex };
    static constexpr int customSubdivision = 8;

    Clock();
    ~Clock() override;

    void prepareToPlay (double sampleRate, int blockSize) override;

    /** Reads every setting first and brings tempo and frequency in line once, afterwards: the
        tempo (with the subdivision) sets the period and the frequency follows, unless the
        frequency's range clamps it, when the tempo follows the frequency. A state read
        setting by setting would couple each value with settings not read yet, and a project
        saved and reopened would come back with another frequency. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    juce::AudioParameterChoice& getSubdivisionParameter() noexcept { return *subdivision; }
    juce::AudioParameterFloat& getFrequencyParameter() noexcept    { return *frequency; }
    juce::AudioParameterFloat& getBpmParameter() noexcept          { return *bpm; }
    juce::AudioParameterBool& getMasterClockParameter() noexcept   { return *masterClock; }
    juce::AudioParameterFloat& getNumeratorParameter() noexcept    { return *numerator; }
    juce::AudioParameterFloat& getDenominatorParameter() noexcept  { return *denominator; }

    static const juce::StringArray& getSubdivisionNames();

    /** The tick length as a fraction of a whole note for the current subdivision. */
    float getSubdivisionFactor() const noexcept;
    float getPeriodMs() const noexcept        { return periodMs.load(); }
    double getPeriodSamples() const noexcept  { return periodSamples.load(); }

    /** Writes a parameter as the editor does: normalised and clamped, set, listeners told;
        nothing when it already has that value. */
    static void writeParameter (juce::RangedAudioParameter& parameter, float value);

    /** The tap-tempo rule: the new tempo for a tap at nowMs after one at lastTapMs, or the
        old one when the taps are 6 s or more apart. */
    static float tappedTempo (float currentBpm, double lastTapMs, double nowMs) noexcept;

    /** Two floats closer than the smallest normal float, or within one ulp-ish of the larger. */
    static bool approximatelyEqual (float a, float b) noexcept;

    class ClockEditor;

private:
    /** The period in ms that the current tempo and subdivision give. */
    float periodFromTempo() const noexcept;
    /** Tempo and frequency in line with the other settings, as after a state was read; the
        phase starts again. */
    void settleAfterRestore();
    /** Brings the frequency in line with the tempo (the tempo follows where the frequency's range
        clamps it): the period in ms both give. */
    float coupledPeriod();
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    void runFreeRunning (ValueBuffer& out, int n);
    void runLockedToTransport (ValueBuffer& out, int n);
    void applyInput (int valueInput, juce::AudioParameterFloat& parameter);

    juce::AudioParameterChoice* subdivision = nullptr;
    juce::AudioParameterFloat* frequency = nullptr;
    juce::AudioParameterFloat* bpm = nullptr;
    juce::AudioParameterBool* masterClock = nullptr;
    juce::AudioParameterFloat* numerator = nullptr;
    juce::AudioParameterFloat* denominator = nullptr;

    std::atomic<float> customFactor { 1.0f };
    std::atomic<float> periodMs { 0.0f };
    std::atomic<double> periodSamples { 1.0 };
    std::atomic<double> restartPeriodSamples { 0.0 };
    std::atomic<bool> restartRequested { false };
    std::atomic<double> currentSampleRate { 0.0 };

    bool readingState = false;   // message thread: no coupling until every setting is read

    // audio thread
    double samplesToNextTick = 0.0;
    double lastHostTick = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Clock)
};

} // namespace deduvave
