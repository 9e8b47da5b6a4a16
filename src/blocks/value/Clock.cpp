#include "blocks/value/Clock.h"
#include "blocks/value/ClockEditor.h"
#include "engine/events/EventCapacity.h"

#include <cmath>
#include <limits>

namespace deduvave
{

namespace
{
    constexpr float fixedFactors[] { 0.015625f, 0.03125f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 0.0104166667f };

    // True while the audio thread writes a parameter from an input: the coupling then keeps
    // the free-running phase instead of restarting it.
    thread_local bool writingFromInput = false;
}

Clock::Clock()
    : BlockType (typeName, 0, 0, 2, 1, { "BPM", "Frequency" }, { "Clock out" }, { "BPM", "Freq" }, { "ClkOut" },
                 BusesProperties())
{
    const auto& names = getSubdivisionNames();
    const auto range = [] (float start, float end) { return juce::NormalisableRange<float> (start, end, 0.0f, 1.0f); };
    subdivision = addBlockParameter (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "subdivision", 1 }, "Subdivision", names, names.size() - 5));
    frequency = addBlockParameter (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "frequency", 1 }, "Frequency", range (0.01f, 160.0f), 5.0f));
    bpm = addBlockParameter (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "BPM", 1 }, "BPM", range (10.0f, 400.0f), 120.0f));
    masterClock = addBlockParameter (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "masterClock", 1 }, "UseMasterClock", true));
    numerator = addBlockParameter (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Numerator", 1 }, "Numerator", range (0.0f, 16.0f), 1.0f));
    denominator = addBlockParameter (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Denominator", 1 }, "Denominator", range (0.0f, 64.0f), 1.0f));

    for (auto* p : std::initializer_list<juce::AudioProcessorParameter*> { frequency, bpm, subdivision, masterClock, numerator, denominator })
        p->addListener (this);
}

Clock::~Clock()
{
    for (auto* p : std::initializer_list<juce::AudioProcessorParameter*> { frequency, bpm, subdivision, masterClock, numerator, denominator })
        p->removeListener (this);
}

const juce::StringArray& Clock::getSubdivisionNames()
{
    static const juce::StringArray names { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1", "24 PPQ", "Custom" };
    return names;
}

float Clock::getSubdivisionFactor() const noexcept
{
    const auto i = subdivision->getIndex();
    if (i == customSubdivision)
        return customFactor.load();
    return juce::isPositiveAndBelow (i, (int) std::size (fixedFactors)) ? fixedFactors[i] : 0.0f;
}

bool Clock::approximatelyEqual (float a, float b) noexcept
{
    const auto diff = std::abs (a - b);
    return diff < std::numeric_limits<float>::min()
        || diff <= juce::jmax (a, b) * std::numeric_limits<float>::epsilon();
}

namespace
{
    float normalisedFor (juce::RangedAudioParameter& parameter, float value)
    {
        return parameter.convertTo0to1 (parameter.getNormalisableRange().snapToLegalValue (value));
    }
}

void Clock::writeParameter (juce::RangedAudioParameter& parameter, float value)
{
    const auto normalised = normalisedFor (parameter, value);
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

float Clock::periodFromTempo() const noexcept
{
    return (float) (60000.0 / bpm->get() * getSubdivisionFactor() * 4.0);
}

float Clock::tappedTempo (float currentBpm, double lastTapMs, double nowMs) noexcept
{
    const auto interval = nowMs - lastTapMs;
    if (interval >= 6000.0 || interval <= 0.0)
        return currentBpm;
    return (float) (currentBpm * 0.8 + 12000.0 / interval);
}

void Clock::prepareToPlay (double sampleRate, int blockSize)
{
    ValueBlock::prepareToPlay (sampleRate, blockSize);
    currentSampleRate = sampleRate;

    // A new Clock's frequency (5 Hz) is not what its tempo ticks (2 Hz at 120 BPM, 1/4): it
    // shows, and saves, what it ticks from the start.
    periodMs = coupledPeriod();
    periodSamples = periodMs.load() * sampleRate / 1000.0;
}

namespace
{
    /*  Tempo and frequency are two views of one period: a change of one sets the other here,
        inside the first one's listener call, where the library holds that parameter's listener
        lock. Notifying from here would take the other parameter's lock too, in the opposite order
        to a change arriving on the other one (from the audio thread, say): two threads could each
        wait for the other for ever. So the coupled one is only set; this call has already
        worked out what follows from it, and the editor follows by polling. */
    void setCoupled (juce::RangedAudioParameter& parameter, float value)
    {
        const auto normalised = normalisedFor (parameter, value);
        if (parameter.getValue() != normalised)
            parameter.setValue (normalised);
    }
}

void Clock::setStateInformation (const void* data, int sizeInBytes)
{
    {
        const juce::ScopedValueSetter<bool> reading (readingState, true);
        ValueBlock::setStateInformation (data, sizeInBytes);
    }

    settleAfterRestore();
}

void Clock::settleAfterRestore()
{
    const auto p = coupledPeriod();
    periodMs = p;
    periodSamples = p * currentSampleRate.load() / 1000.0;
    restartPeriodSamples = periodSamples.load();
    restartRequested.store (true, std::memory_order_release);
}

float Clock::coupledPeriod()
{
    customFactor = juce::jmax (numerator->get(), 1.0f) / juce::jmax (denominator->get(), 0.125f);

    auto p = periodFromTempo();
    const auto readFrequency = frequency->get();

    // The frequency read is kept when it already is the tempo's (to rounding): a saved and
    // reopened project reads the same.
    if (! approximatelyEqual ((float) (1000.0 / p), readFrequency))
    {
        setCoupled (*frequency, (float) (1000.0 / p));

        // Clamped by its range: the frequency sets the period, and the tempo follows.
        if (const auto q = (float) (1000.0 / frequency->get()); ! approximatelyEqual (q, p))
        {
            p = q;
            setCoupled (*bpm, (float) (60000.0 / p * getSubdivisionFactor() * 4.0));
        }
    }
    return p;
}

void Clock::parameterValueChanged (int parameterIndex, float)
{
    if (readingState)
        return;

    const auto f = getSubdivisionFactor();

    // The period that the frequency gives.
    const auto fromFrequency = [this] { return (float) (1000.0 / frequency->get()); };

    if (parameterIndex == frequencyIndex)
    {
        auto p = fromFrequency();
        if (! approximatelyEqual (p, periodMs.load()))
        {
            setCoupled (*bpm, (float) (60000.0 / p * f * 4.0));

            // The tempo's range may have clamped it: then the tempo sets the period, and the
            // frequency follows.
            if (const auto q = periodFromTempo(); ! approximatelyEqual (q, p))
            {
                p = q;
                setCoupled (*frequency, (float) (1000.0 / p));
            }
            periodMs = p;
        }
    }
    else if (parameterIndex != masterClockIndex)
    {
        if (parameterIndex == numeratorIndex || parameterIndex == denominatorIndex)
            customFactor = juce::jmax (numerator->get(), 1.0f) / juce::jmax (denominator->get(), 0.125f);

        auto p = periodFromTempo();
        if (! approximatelyEqual (p, periodMs.load()))
        {
            setCoupled (*frequency, (float) (1000.0 / p));

            if (const auto q = fromFrequency(); ! approximatelyEqual (q, p))
            {
                p = q;
                setCoupled (*bpm, (float) (60000.0 / p * getSubdivisionFactor() * 4.0));
            }
            periodMs = p;
        }
    }

    const auto oldPeriod = periodSamples.load();
    const auto newPeriod = periodMs.load() * currentSampleRate.load() / 1000.0;
    periodSamples = newPeriod;

    if (writingFromInput)
    {
        // Same phase, new speed: what is left of the current period is rescaled.
        if (oldPeriod > 0.0 && newPeriod > 0.0)
            samplesToNextTick *= newPeriod / oldPeriod;
    }
    else
    {
        restartPeriodSamples = newPeriod;
        restartRequested.store (true, std::memory_order_release);
    }
}

void Clock::applyInput (int valueInput, juce::AudioParameterFloat& parameter)
{
    const auto& staged = stagedValues (valueInput);
    if (staged.getNumEvents() == 0)
        return;

    // Never taken into a setting: a value that is not a number is no tempo or frequency.
    const auto received = staged.getValue (staged.getNumEvents() - 1);
    if (std::isnan (received))
        return;

    // Compared after clamping, so an out-of-range input repeated every pass writes nothing.
    const auto value = parameter.getNormalisableRange().snapToLegalValue ((float) received);
    if (value != parameter.get())
    {
        const juce::ScopedValueSetter<bool> fromInput (writingFromInput, true);
        writeParameter (parameter, value);
    }
}

void Clock::process (juce::AudioBuffer<float>& audio, MidiBuffers&, ValueBuffers& values)
{
    if (restartRequested.exchange (false, std::memory_order_acquire))
        samplesToNextTick = restartPeriodSamples.load();

    applyInput (0, *bpm);
    applyInput (1, *frequency);

    auto& out = *values.getUnchecked (0);
    const auto n = blockLength (audio);

    if (masterClock->get())
        runLockedToTransport (out, n);
    else
        runFreeRunning (out, n);
}

void Clock::runFreeRunning (ValueBuffer& out, int n)
{
    const auto period = juce::jmax (1.0e-3, periodSamples.load());
    auto pos = samplesToNextTick;
    while (pos < n)
    {
        out.addEvent (1.0, pos);
        pos += period;
    }
    samplesToNextTick = pos - n;
}

void Clock::runLockedToTransport (ValueBuffer& out, int n)
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;

    const auto position = head->getPosition();
    if (! position.hasValue() || ! position->getIsPlaying())
        return;

    const auto f = (double) getSubdivisionFactor();
    const auto b = position->getBpm().orFallback (120.0);
    const auto q = position->getPpqPosition().orFallback (0.0);
    const auto r = getSampleRate();
    if (f <= 0.0 || r <= 0.0 || b <= 0.0 || n <= 0)
        return;

    const auto t = q * 0.25 / f;
    const auto k = n * (b * 0.25 / f) / (r * 60.0);
    // Past 2^53 a step of 1 no longer moves a position: nothing to count there.
    if (! std::isfinite (t) || ! std::isfinite (k) || k <= 0.0 || t + 1.0 == t || t + k + 1.0 == t + k)
        return;

    // Positions t, t + 1, ... while their tick index lies inside this block.
    auto previous = lastHostTick;
    for (auto B = t; std::trunc (B) < t + k; B += 1.0)
    {
        const auto N = std::trunc (B);
        if (std::trunc (previous) < N || B == N)
        {
            if (out.getUsed() + 2 > out.getAllocated() && ! EventCapacity::mayGrow())
            {
                // A host tempo past any clock's filled the output: the ticks left in the block
                // are counted at once, never walked one by one (they may be billions).
                auto last = B + std::floor (t + k - N) - 1.0;
                while (last > B && ! (std::trunc (last) < t + k))
                    last -= 1.0;
                while (std::trunc (last + 1.0) < t + k)
                    last += 1.0;
                EventCapacity::refuse ((int) juce::jmin (last - B + 1.0, (double) std::numeric_limits<int>::max()));
                lastHostTick = last;
                return;
            }
            out.addEvent (1.0, (N - t) / k * n);
        }
        previous = B;
        lastHostTick = B;
    }
}

juce::AudioProcessorEditor* Clock::createEditor()
{
    return new ClockEditor (*this);
}

} // namespace deduvave
