#pragma once

#include "engine/types/BlockType.h"
#include "blocks/audio/AudioBlock.h"

#include <array>

namespace deduvave
{

/** "Wave Gen": an oscillator with four waveforms. Frequency, Amplitude, Sync and Phase are
    value pins; FM, AM and Width are value or audio pins by "FreqType", "AmpType" and "DCType",
    and a change of kind rebuilds the pins through the pin-change protocol (processing
    suspended). The phase is single precision and stays within (-pi, pi] at block ends, in
    either direction, whatever the inputs: values that are no finite number are ignored. */
class WaveGen final : public BlockType<WaveGen, AudioBlock>
{
public:
    static constexpr const char* typeCategory = AudioBlock::dspCategory;
    static constexpr const char* typeName = "Wave Gen";
    static constexpr const char* typeHelp = "Waveform generator";
    static constexpr int typeListOrder = 600;

    enum Input { frequency = 0, amplitude, fm, am, width, sync, phaseInput, numInputs };

    WaveGen();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    bool refreshActive() override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    static const juce::StringArray& waveformNames();

    /** The pin key an input has now ("v.2", "a.0"...). Message thread. */
    juce::String keyOf (Input input) const { return inputKeys[(size_t) input]; }

    /** The pin-change action: rebuilds keys, counts and buses for the type properties and
        returns the new key of the input whose old key it was given. Message thread,
        processing suspended. */
    juce::String changePins (const juce::String& oldKey);

    /** The phase (audio thread, or tests with processing stopped). */
    float getPhase() const noexcept { return phase; }

protected:
    /** Buses added as the pins change: the one output is "Output", as at construction. */
    bool canApplyBusCountChange (bool isInput, bool isAdding, BusProperties& outProperties) override;

private:
    struct Slot { bool audio = false; int index = 0; };

    void process (juce::AudioBuffer<float>& audio, ValueBuffers& values) override;

    /** Keys by the type properties: Frequency v.0, Amplitude v.1, FM/AM/Width v.n or a.n in
        turn, Sync and Phase the next two value indices. */
    std::array<juce::String, numInputs> keysForTypes();
    bool isAudioType (Input input);
    void updateInsOrder();

    template <int Waveform>
    void render (int n, float freq, float fmValue, const float* fmSamples, float widthValue, const float* widthSamples);

    static float wrapPhase (float p) noexcept;

    juce::Value waveform, freqType, ampType, dcType;
    std::array<juce::String, numInputs> inputKeys;           // message thread

    // What the audio thread reads of the layout; rewritten only with processing suspended.
    std::array<std::atomic<int>, numInputs> slotCodes {};    // index, plus audioFlag for audio pins
    static constexpr int audioFlag = 1 << 16;

    std::atomic<int> shape { 0 };
    std::atomic<bool> phaseReset { false };
    float phase = 0.0f;                                      // audio thread
    float increment = 0.0f;
    std::array<float, numInputs> inputValues {};             // audio thread: last finite value per input
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGen)
};

} // namespace deduvave
