/*
 * Renders an oscillator block by block: the audio thread reads its inputs, writes one of four
 * shapes into a scratch buffer, scales it and copies it to the output channel. The message thread
 * never touches the running phase; it leaves the shape, a phase-reset request and one packed slot
 * code per input in atomics that process() reads. Changing the kind of FM, AM or width renumbers
 * the pins, so onPropertySet() starts a pin change with the old key and changePins() rebuilds
 * keys, slot codes and buses together. prepareToPlay() must run first, since it sizes the scratch
 * buffer and sets the phase step.
 */
#include "blocks/audio/WaveGen.h"

#include "inspector/ChoicePropertyComponent.h"
#include "inspector/PropertyListBuilder.h"

#include <cmath>

namespace deduvave
{

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;
    constexpr float piF = 3.1415927f;
    constexpr float twoPiF = 6.2831855f;

    // The phase brought into [-pi, pi) from either side: a falling phase (a negative net
    // frequency) runs the wave backwards at the same pitch, never out of its range.
    double wrapped (double p) noexcept
    {
        // fmod keeps the sign of its first argument, so a negative remainder needs one more turn:
        // 4 gives 0.858 - pi = -2.283, while -4 gives -0.858, then 5.425, then 2.283.
        const double r = std::fmod (p + pi, twoPi);
        return (r < 0.0 ? r + twoPi : r) - pi;
    }

    // Width is a fraction of the cycle, which starts at -pi: 0.5 switches at 0, 0.25 at -pi/2, so
    // a pulse is high for the first quarter. At 0 the pulse stays low, at 1 it stays high.
    double switchPoint (float w) noexcept { return pi - pi * (double) (2.0f * (1.0f - w)); }

    template <int Waveform>
    double shapeAt (double p, float w) noexcept
    {
        if constexpr (Waveform == 0)
        {
            return std::sin (p);
        }
        else if constexpr (Waveform == 1)
        {
            return ((wrapped (p) + pi) * 2.0) / twoPi - 1.0;
        }
        else if constexpr (Waveform == 2)
        {
            return switchPoint (w) > wrapped (p) ? 1.0 : -1.0;
        }
        else
        {
            const double a = wrapped (p);
            // At width 0.5 the rise runs from -1 at -pi to 1 at 0, and the fall from there back
            // towards -1 at pi.
            return switchPoint (w) > a ? ((a + pi) * 2.0) / pi - 1.0 : (a * 2.0) / -pi + 1.0;
        }
    }

    const juce::StringArray typeChoices { "Value", "Audio" };
    const juce::Array<juce::var> typeValues { (int) valueSignal, (int) audioSignal };
}

WaveGen::WaveGen()
    : BlockType (typeName, { 0, 1, numInputs, 0 },
                  { "Frequency", "Amplitude", "FM", "AM", "Duty cycle (pulse width in %) \\ skew factor", "Sync", "Phase" },
                  { "Output" },
                  { "Freq", "Amp", "FM", "AM", "Width", "Sync", "Phase" }, { "Out" },
                  BusesProperties().withOutput ("Output", juce::AudioChannelSet::mono(), true))
{
    installActions ([this]
                    {
                        const int w = waveform.getValue();
                        return "Wave Gen -> " + (juce::isPositiveAndBelow (w, 4) ? waveformNames()[w] : juce::String());
                    }, false);
    // Lets the pin-change action reach changePins(), which maps an old key to its new one.
    getCustomActions().portsHook = [this] (const juce::String& key) { return changePins (key); };

    attachVar ("Waveform", waveform);
    setProperty ("Waveform", 0, true);
    attachVar ("FreqType", freqType);
    attachVar ("AmpType", ampType);
    attachVar ("DCType", dcType);
    setProperty ("FreqType", (int) valueSignal, false);
    setProperty ("AmpType", (int) valueSignal, false);
    setProperty ("DCType", (int) valueSignal, false);

    // The first build of keys, slot codes and buses; the empty key means there is no old pin to
    // follow.
    changePins ({});
}

const juce::StringArray& WaveGen::waveformNames()
{
    // The position of a name is the stored "Waveform" value and the case number in process(), so
    // the order must not change.
    static const juce::StringArray names { "Sine", "Sawtooth", "Rectangular", "Triangle" };
    return names;
}

// Meant for FM, AM and width alone: any other input would read "DCType". A property that is not
// set counts as a value pin.
bool WaveGen::isAudioType (Input input)
{
    const auto& property = input == fm ? "FreqType" : input == am ? "AmpType" : "DCType";
    return (int) getProperty (property, (int) valueSignal) != (int) valueSignal;
}

// Each kind is numbered without gaps. With FM and width audio and AM a value, the keys are v.0,
// v.1, a.0, v.2, a.1, then v.3 for sync and v.4 for phase.
std::array<juce::String, WaveGen::numInputs> WaveGen::keysForTypes()
{
    std::array<juce::String, numInputs> keys;
    int values = 2, audios = 0;
    keys[frequency] = "v.0";
    keys[amplitude] = "v.1";
    for (auto input : { fm, am, width })
        keys[(size_t) input] = isAudioType (input) ? "a." + juce::String (audios++) : "v." + juce::String (values++);
    keys[sync] = "v." + juce::String (values);
    keys[phaseInput] = "v." + juce::String (values + 1);
    return keys;
}

void WaveGen::updateInsOrder()
{
    juce::StringArray keys;
    // Takes fresh keys from the properties, not from inputKeys, which still holds the old ones
    // when onPropertySet() calls this.
    for (auto& k : keysForTypes())
        keys.add (k);
    setPinKeys (keys, {});
}

juce::String WaveGen::changePins (const juce::String& oldKey)
{
    // The input must be found before inputKeys is overwritten. If FM turns from value to audio,
    // AM's old "v.3" is found here and "v.2" is returned at the end.
    int found = -1;
    for (int i = 0; i < numInputs && oldKey.isNotEmpty(); ++i)
        if (inputKeys[(size_t) i] == oldKey)
            found = i;

    inputKeys = keysForTypes();

    int audios = 0;
    for (int i = 0; i < numInputs; ++i)
    {
        const auto& key = inputKeys[(size_t) i];
        const bool audio = key.startsWith ("a.");
        audios += audio ? 1 : 0;
        // Kind and index share one integer, so the audio thread can't read one without the other:
        // "v.3" is stored as 3, "a.1" as 65536 + 1.
        slotCodes[(size_t) i].store (key.fromFirstOccurrenceOf (".", false, false).getIntValue() + (audio ? audioFlag : 0));
    }

    numAudioIns = audios;
    numValueIns = numInputs - audios;

    // These loops end only when the count reaches zero, so canApplyBusCountChange() has to allow
    // each removal.
    while (getBusCount (false) > 0)
        removeBus (false);
    while (getBusCount (true) > 0)
        removeBus (true);
    for (int i = 0; i < audios; ++i)
        addBus (true);
    addBus (false);

    // One mono bus per audio pin makes the index in an "a.n" key the channel that process() reads.
    BusesLayout layout;
    layout.inputBuses.insertMultiple (0, juce::AudioChannelSet::mono(), audios);
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    setBusesLayout (layout);

    updateInsOrder();
    refreshPinLayout();
    getCustomActions().sendActionNow ("postRefreshPorts");

    return found >= 0 ? inputKeys[(size_t) found] : juce::String();
}

bool WaveGen::canApplyBusCountChange (bool isInput, bool isAdding, BusProperties& outProperties)
{
    if (! AudioBlock::canApplyBusCountChange (isInput, isAdding, outProperties))
        return false;

    if (isAdding && ! isInput)
        outProperties.busName = "Output";
    return true;
}

void WaveGen::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    AudioBlock::prepareToPlay (sampleRate, maximumBlockSize);
    scratch.setSize (1, juce::jmax (1, maximumBlockSize));
    // Radians per sample for 1 Hz: at 48000 Hz about 0.000131, so 440 Hz advances the phase by
    // about 0.0576 a sample.
    increment = (float) (6.2831854820251465 / sampleRate);
}

bool WaveGen::refreshActive()
{
    return setActiveFlag (isWired (0, false));
}

void WaveGen::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Waveform")
    {
        // The phase belongs to the audio thread, so it is reset by request. A value outside 0 to 3
        // still resets it but keeps the shape.
        phaseReset.store (true, std::memory_order_release);
        const int w = value;
        if (juce::isPositiveAndBelow (w, 4))
            shape.store (w, std::memory_order_relaxed);
        raiseLabelRefresh();
        return;
    }

    const Input input = name == "FreqType" ? fm : name == "AmpType" ? am : name == "DCType" ? width : numInputs;
    if (input == numInputs)
        return;

    updateInsOrder();
    auto& actions = getCustomActions();
    // inputKeys has not been rebuilt yet, so this is the old key, the one changePins() searches
    // for.
    actions.portsArgument = inputKeys[(size_t) input];
    actions.portsRequest = true;
    actions.sendActionNow ("refreshPorts");
}

float WaveGen::wrapPhase (float p) noexcept
{
    if (! std::isfinite (p))
        return 0.0f;

    // Near the range a subtraction or two, exactly as the phase runs; far off it, fmod, since
    // subtracting 2 pi from a huge float changes nothing.
    if (p > 3.0f * twoPiF || p < -3.0f * twoPiF)
    {
        // 100 becomes 2.611 after fmod and -0.531 after taking pi off, which is 100 less sixteen
        // turns.
        p = (float) (std::fmod ((double) p + pi, twoPi));
        p = (float) ((p < 0.0f ? (double) p + twoPi : (double) p) - pi);
    }

    while (p > piF)
        p -= twoPiF;
    // Exactly -pi moves up to pi, which keeps the range open below and closed above.
    while (p <= -piF)
        p += twoPiF;
    return p;
}

// The shape is a template argument, so it is chosen once per block and not per sample. A null
// pointer means the constant beside it applies to the whole block.
template <int Waveform>
void WaveGen::render (int n, float freq, float fmValue, const float* fmSamples, float widthValue, const float* widthSamples)
{
    auto* out = scratch.getWritePointer (0);
    for (int i = 0; i < n; ++i)
    {
        out[i] = (float) shapeAt<Waveform> ((double) phase, widthSamples != nullptr ? widthSamples[i] : widthValue);
        // FM is added in Hz before scaling, and the phase moves on after the sample is written. It
        // may leave its range within a block; process() wraps it at the end.
        phase = (freq + (fmSamples != nullptr ? fmSamples[i] : fmValue)) * increment + phase;
    }
}

void WaveGen::process (juce::AudioBuffer<float>& audio, ValueBuffers&)
{
    const int n = audio.getNumSamples();
    // A block longer than prepareToPlay() announced would overrun the scratch buffer.
    if (n > scratch.getNumSamples() || audio.getNumChannels() < 1)
    {
        silence (audio);
        return;
    }

    // The plain load spares the exchange in blocks without a request.
    if (phaseReset.load (std::memory_order_relaxed) && phaseReset.exchange (false, std::memory_order_acquire))
        phase = 0.0f;

    // Each input's value follows the input, whatever index its pin has now.
    const float* samples[numInputs] {};
    bool synced = false;
    for (int i = 0; i < numInputs; ++i)
    {
        const int code = slotCodes[(size_t) i].load (std::memory_order_relaxed);
        const int index = code & (audioFlag - 1);

        if ((code & audioFlag) != 0)
        {
            // Without its channel the input falls back to its last stored value.
            samples[i] = index < audio.getNumChannels() ? audio.getReadPointer (index) : nullptr;
            continue;
        }

        const auto& events = staged (index);
        if (events.getNumEvents() == 0)
            continue;

        // The last event counts for the whole block; a pin without events keeps its earlier value.
        const double v = events.getValue (events.getNumEvents() - 1);
        // Only an event in this block can sync, so a held positive value does not restart the
        // phase each time.
        if (i == sync)
            synced = v > 0.0;
        if (std::isfinite (v))
            inputValues[(size_t) i] = (float) v;
    }

    // Done after the loop because phase is read after sync: when both arrive in one block, the new
    // phase is used.
    if (synced)
        phase = wrapPhase (inputValues[phaseInput]);

    const float freq = inputValues[frequency];
    switch (shape.load (std::memory_order_relaxed))
    {
        case 1:  render<1> (n, freq, inputValues[fm], samples[fm], inputValues[width], samples[width]); break;
        case 2:  render<2> (n, freq, inputValues[fm], samples[fm], inputValues[width], samples[width]); break;
        case 3:  render<3> (n, freq, inputValues[fm], samples[fm], inputValues[width], samples[width]); break;
        default: render<0> (n, freq, inputValues[fm], samples[fm], inputValues[width], samples[width]); break;
    }

    auto* out = scratch.getWritePointer (0);
    const float amp = inputValues[amplitude];
    // AM is added to the amplitude, not multiplied: 0.5 with an AM sample of 0.25 gives a gain of
    // 0.75.
    if (samples[am] != nullptr)
        for (int i = 0; i < n; ++i)
            out[i] *= amp + samples[am][i];
    else
        juce::FloatVectorOperations::multiply (out, amp + inputValues[am], n);

    phase = wrapPhase (phase);

    // Copied last, because channel 0 may also carry the first audio input, which rendering and AM
    // still read.
    if (n > 0)
        audio.copyFrom (0, 0, scratch, 0, 0, n);
}

void WaveGen::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    // Edits go to the target when one is given, while the values shown are this block's.
    auto* owner = target != nullptr ? target : this;
    builder.add (new ChoicePropertyComponent (waveform, owner, "Waveform", "Waveform", waveformNames(), { 0, 1, 2, 3 }));
    builder.add (new ChoicePropertyComponent (freqType, owner, "FreqType", "FM Type", typeChoices, typeValues));
    builder.add (new ChoicePropertyComponent (ampType, owner, "AmpType", "AM Type", typeChoices, typeValues));
    builder.add (new ChoicePropertyComponent (dcType, owner, "DCType", "Width Type", typeChoices, typeValues));
    init (builder.getMonitors());
}

} // namespace deduvave
