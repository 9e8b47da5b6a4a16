/*
 * Runs an envelope as a state machine whose level moves by a fixed increment per sample. For each
 * block, process() reads the parameters, applies the gate events, then steps the level and lets
 * endSegment() choose the next segment whenever a target is reached. State, level and increment
 * carry over between blocks and must be set together, since an increment of 0 tells process() that
 * the level holds.
 */
#include "blocks/audio/ADSR.h"

#include <cmath>

namespace deduvave
{

namespace
{
    // The lower bound stands for a value that is no number.
    float limited (double v, double low, double high) noexcept
    {
        return (float) (std::isnan (v) ? low : juce::jlimit (low, high, v));
    }
}

ADSR::ADSR()
    : BlockType (typeName, { 1, 2, 5, 0 },
                  { "Audio Input", "Gate", "Attack\n\nRange: [ 0 ... n ] ms", "Decay\n\nRange: [ 0 ... n ] ms",
                    "Sustain\n\nRange: [ 0 ... 1 ]", "Release\n\nRange: [ 10 ... n ] ms" },
                  { "Audio Output", "Envelope Output" },
                  { "AudioIn", "Gate", "A", "D", "S", "R" }, { "AudioOut", "EnvOut" },
                  BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true)
                                   .withOutput ("Output 1", juce::AudioChannelSet::mono(), true)
                                   .withOutput ("Output 2", juce::AudioChannelSet::mono(), true))
{
}

void ADSR::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    AudioBlock::prepareToPlay (sampleRate, maximumBlockSize);
    samplesPerMs = sampleRate / 1000.0;
}

bool ADSR::refreshActive()
{
    return setActiveFlag ((isWired (0, true) && isWired (0, false)) || isWired (1, false));
}

// Runs once per block. A segment under way keeps its slope, though a decay stops at the newest
// sustain value; a level already held ignores a new one.
void ADSR::readParameters() noexcept
{
    a = limited (lastValue (1), 0.0, longestMs);
    d = limited (lastValue (2), 0.0, longestMs);
    s = limited (lastValue (3), 0.0, 1.0);
    r = limited (lastValue (4), 10.0, longestMs);
}

void ADSR::startDecay() noexcept
{
    if (d > 0.0f)
    {
        state = decay;
        level = 1.0;
        // With a sustain of 0.5 and a decay of 10 ms at 44.1 samples per ms, this is -0.5 / 441,
        // about -0.00113 per sample.
        increment = -(1.0 - s) / (d * samplesPerMs);
    }
    else
    {
        state = sustain;
        level = s;
        increment = 0.0;
    }
}

void ADSR::startAttackOrDecay() noexcept
{
    if (a > 0.0f)
    {
        state = attack;
        level = 0.0;
        increment = 1.0 / (a * samplesPerMs);
    }
    else
    {
        startDecay();
    }
}

void ADSR::gate (double value, int blockLength) noexcept
{
    if (value > 0.0)
    {
        // A sounding envelope first falls to 0 within this block instead of jumping there: from
        // 0.8 over 64 samples it drops 0.0125 per sample. jmax keeps an empty block from dividing
        // by zero.
        if (level > 0.0)
        {
            state = retriggerFade;
            increment = -level / juce::jmax (1, blockLength);
        }
        else
        {
            startAttackOrDecay();
        }
        return;
    }

    // A repeated gate-off must not work out the slope anew from the lower level, which would
    // stretch the release.
    if (state == idle || state == release)
        return;

    state = release;
    // The slope starts from the present level, so the release takes r ms from wherever it begins.
    // At longestMs it is 0 and the level holds until the next gate-on.
    increment = r < longestMs ? -level / (samplesPerMs * r) : 0.0;
}

// A segment that reached its target hands over to the next one.
void ADSR::endSegment() noexcept
{
    switch (state)
    {
        case attack:        startDecay(); break;
        case decay:         state = sustain; level = s; increment = 0.0; break;
        case release:       state = idle; level = 0.0; increment = 0.0; break;
        case retriggerFade: level = 0.0; startAttackOrDecay(); break;
        case idle:
        case sustain:       break;
    }
}

void ADSR::process (juce::AudioBuffer<float>& audio, ValueBuffers&)
{
    const int n = audio.getNumSamples();
    readParameters();

    // Gates are applied even if the block has too few channels, so the state follows them. An on
    // and off in one block from idle, with an attack above 0, gives a release from level 0, which
    // ends at once below.
    const auto& gates = staged (0);
    for (int k = 0; k < gates.getNumEvents(); ++k)
        gate (gates.getValue (k), n);

    if (audio.getNumChannels() < 2)
        return;

    if (state == idle)
    {
        silence (audio);
        return;
    }

    auto* io = audio.getWritePointer (0);
    auto* env = audio.getWritePointer (1);

    for (int i = 0; i < n;)
    {
        if (increment == 0.0 || state == idle)
        {
            // A segment that stands at its target already (a release from 0, a decay to a
            // sustain of 1) ends at once.
            if ((state == release && level <= 0.0) || (state == decay && level <= s))
                endSegment();

            // A level that holds: one vector operation for the rest of the block.
            juce::FloatVectorOperations::multiply (io + i, (float) level, n - i);
            juce::FloatVectorOperations::fill (env + i, (float) level, n - i);
            break;
        }

        // Step towards the segment's target; the segment ends on the sample that reaches it.
        level += increment;
        bool reached = false;
        if (state == attack && level >= 1.0)         { level = 1.0; reached = true; }
        else if (state == decay && level <= s)       { level = s;   reached = true; }
        else if (state == release && level <= 0.0)   { level = 0.0; reached = true; }
        else if (state == retriggerFade && (level <= 0.0 || i == n - 1)) { level = 0.0; reached = true; }

        io[i] = (float) (io[i] * level);
        env[i] = (float) level;
        ++i;

        if (reached)
            endSegment();
    }
}

} // namespace deduvave
