/*
 * Picks samples from a mono audio input and emits them as values: all of them, at a fixed rate, or
 * as many as there are trigger events. The message thread stores mode and rate in atomics and
 * raises restartCounting; process() owns the sample position and resets it when it sees the flag.
 * Each sample sent is remembered, so that a click can send it again.
 */
#include "blocks/value/AudioToValue.h"
#include "blocks/value/ValueBlockActions.h"
#include "inspector/PropertyRows.h"

namespace deduvave
{

AudioToValue::AudioToValue()
    : BlockType (typeName, 0, 0, 1, 1, { "Input", "Trigger/clock input" }, { "Output" },
                 { "In", "Trig" }, { "Out" },
                 BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true))
{
    ValueBlockActions::install (*this, ValueBlockActions::Hooks().withAltClick ([this] { altClicked(); }));
    // Inactive from the start; refreshActive() raises the flag once a wire reaches the audio
    // input.
    setActiveFlag (false);
    attachVar ("Mode", modeValue);
    setProperty ("Mode", (int) triggered, false);
    setProperty ("Rate", 25, false);
}

bool AudioToValue::refreshActive()
{
    return setActiveFlag (wiresOn (audioSignal, 0, true) > 0);
}

void AudioToValue::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Mode")
    {
        mode = (int) value;
        // Raised after the new value is stored, so a pass that sees the flag also sees the value.
        // The position itself belongs to the audio thread and is not written here.
        restartCounting = true;
    }
    else if (name == "Rate")
    {
        rate = (double) value;
        restartCounting = true;
    }
}

void AudioToValue::process (juce::AudioBuffer<float>& audio, MidiBuffers&, ValueBuffers& values)
{
    auto& out = *values.getUnchecked (0);
    const auto n = blockLength (audio);
    const auto* samples = audio.getNumChannels() > 0 ? audio.getReadPointer (0) : nullptr;

    if (restartCounting.exchange (false, std::memory_order_acquire))
        position = 0;

    const auto send = [&] (int index)
    {
        lastSent = (double) samples[index];
        emit (out, lastSent);
    };

    // Without a channel or with an empty block nothing is sampled, and the position stays where it
    // is.
    if (samples != nullptr && n > 0)
    {
        switch (mode.load (std::memory_order_relaxed))
        {
            case audioRate:
                for (int i = 0; i < n; ++i)
                    send (i);
                break;

            case triggered:
            {
                const auto k = stagedValues (0).getNumEvents();
                if (k > 0)
                {
                    // The sends are spread evenly over the block, whatever the triggers' own
                    // times: 3 triggers in 512 samples give a step of 170 and read samples 0, 170
                    // and 340. With more triggers than samples the step is 0 and each send reads
                    // sample 0.
                    const auto step = n / k;
                    for (int i = 0; i < k; ++i)
                        send (i * step);
                }
                break;
            }

            case customRate:
            {
                const auto r = rate.load (std::memory_order_relaxed);
                const auto quotient = r > 0.0 ? getSampleRate() / r : 0.0;
                // 44100 Hz at a rate of 25 gives 1764 samples. The lower limit of 1 keeps the loop
                // below advancing, and a rate of zero or less ends up there too; the upper limit
                // keeps the conversion within range.
                const auto interval = (juce::int64) juce::jlimit (1.0, 1.0e12, quotient);

                // One send every interval samples, the position carried across blocks.
                if (position < 0)
                    position += interval;
                while (position < n)
                {
                    send ((int) position);
                    position += interval;
                }
                // Makes the position relative to the next block. With an interval of 1764 and
                // blocks of 512, sample 0 is sent, the position becomes 1252, 740 and 228, and the
                // fourth block sends its sample 228.
                position -= n;
                break;
            }

            default:
                break;
        }
    }

    // Runs in every mode, even without audio; before the first send the value is 0.
    for (int c = pendingClicks.takeAll(); c > 0; --c)
        emit (out, lastSent);
}

void AudioToValue::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.choice (modeValue, "Mode", "Mode", { "Audio rate", "Custom rate", "Triggered" }, { 0, 1, 2 });
    rows.numerical ("Rate", "Rate [Hz]", true);
    rows.finish();
}

} // namespace deduvave
