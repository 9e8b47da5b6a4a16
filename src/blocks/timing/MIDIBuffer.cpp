/*
 * Delays messages by storing each with a number whose meaning depends on the mode: a sample
 * position, a place in the queue, or a count of triggers still to pass. For each block, process
 * settles the delay value, empties the store if the mode changed, then takes one of three paths
 * that release due messages and take in new ones. The property and disconnection callbacks hand
 * their changes to it through two atomics.
 */
#include "blocks/timing/MIDIBuffer.h"

#include "engine/events/EventCapacity.h"
#include "inspector/ChoicePropertyComponent.h"
#include "inspector/PropertyListBuilder.h"

namespace deduvave
{

MIDIBuffer::MIDIBuffer()
    : BlockType (typeName,
                   { 2, 1, 1, { "Incoming messages to be delayed", "Trigger", "Delay" }, { "Buffered messages" },
                     { "In", "Trigger", "Delay" }, { "Buffered" } })
{
    setProperty ("Mode", (int) timeMs, false);
    attachVar ("Mode", modeValue);
}

void MIDIBuffer::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    TimingBlock::prepareToPlay (sampleRate, maximumBlockSize);
    held.reserve();
    getInternalValueBuffer (0)->clearQuick();
}

void MIDIBuffer::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Mode")
        mode.store ((int) value, std::memory_order_relaxed);
}

void MIDIBuffer::onPortDisconnected (int index, bool isInput, SignalType type)
{
    InternalPlugin::onPortDisconnected (index, isInput, type);
    if (isInput && type == valueSignal && index == 0)
        delayReset.store (true, std::memory_order_release);
}

void MIDIBuffer::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    // Names and values pair by position, and the last two do not follow the enum's order:
    // "Trigger" is 4 and "Trigger (queued)" is 3.
    builder.add (std::make_unique<ChoicePropertyComponent> (modeValue, target != nullptr ? target : this, "Mode", "Delay mode",
                                                            juce::StringArray { "Time [ms]", "Samples", "Blocks", "Trigger", "Trigger (queued)" },
                                                            juce::Array<juce::var> { 0, 1, 2, 4, 3 }));
    init (builder.getMonitors());
}

// Fractions of the delay are cut off first: 10.9 ms at 48000 Hz holds 480 samples, and 2.9 blocks
// of 512 hold 1024. Negative delays and the trigger modes give 0. The limit is applied in double,
// because casting a double too large for int is undefined.
int MIDIBuffer::holdSamples (int m, double delay, int numSamples, double sampleRate) noexcept
{
    const double d = std::trunc (juce::jmax (0.0, delay));
    double hold = 0.0;
    switch (m)
    {
        case timeMs:  hold = std::trunc (d / 1000.0 * sampleRate); break;
        case samples: hold = d; break;
        case blocks:  hold = d * numSamples; break;
        default:      break;
    }
    return (int) juce::jmin ((double) maxHoldSamples, hold);
}

void MIDIBuffer::process (int numSamples, MidiBuffers& ports)
{
    auto& out = *ports.getUnchecked (0);
    held.beginBlock (out);

    // The value intake keeps the last "Delay"; a removed wire makes it 0.
    if (delayReset.exchange (false, std::memory_order_acquire) && ! lastValues.isEmpty())
        lastValues.setUnchecked (0, 0.0);
    const double delay = lastValues.isEmpty() ? 0.0 : lastValues.getUnchecked (0);
    getInternalValueBuffer (0)->clearQuick();

    const int m = mode.load (std::memory_order_relaxed);
    if (m != modeInUse)
    {
        held.releaseAll (out, 0);   // never read positions of one mode in another's sense
        modeInUse = m;
    }

    if (m == triggerQueued)
        return processQueued (out);
    if (m == trigger)
        return processTriggered (out, (int) juce::jlimit (0.0, (double) maxHoldSamples, std::trunc (delay)));

    const int hold = holdSamples (m, delay, numSamples, rate());
    // A message at sample 100 with a hold of 480 gets position 580, which in blocks of 512 is
    // sample 68 of the next one.
    for (const auto e : captured (0))
        held.add (e, e.samplePosition + hold);
    held.releaseBlock (out, numSamples);
}

void MIDIBuffer::processQueued (juce::MidiBuffer& out)
{
    // New messages join before triggers are counted, so a trigger can release a message of its own
    // block.
    for (const auto e : captured (0))
        held.add (e, held.getNumEvents());

    const int triggers = captured (1).getNumEvents();
    // Triggers that find nothing held are spent, not saved for later.
    if (triggers == 0 || held.isEmpty())
        return;

    auto trigger = captured (1).cbegin();
    // Messages left over are numbered from 0 again, so that the next one, added at getNumEvents,
    // lands behind them. With 5 held and 2 triggers, the first two go out and the rest become 0, 1
    // and 2.
    held.rebuild ([&] (HeldMessages::Appender& rest)
    {
        int place = 0, released = 0;
        for (const auto e : held.get())
        {
            if (released < triggers)
            {
                held.release (out, e.data, e.numBytes, (*trigger).samplePosition);
                ++trigger;
                ++released;
            }
            else
            {
                rest.add (e.data, e.numBytes, place++);
            }
        }
    });
}

void MIDIBuffer::processTriggered (juce::MidiBuffer& out, int d)
{
    if (d == 0)
    {
        for (const auto e : captured (0))
            held.release (out, e.data, e.numBytes, e.samplePosition);
        return;
    }

    const auto& triggers = captured (1);
    const int t = triggers.getNumEvents();

    // A stored number is how many triggers pass before the message's own. With d = 3 it starts as
    // 2; a block with 2 triggers lowers it to 0, and the next trigger, the third, releases the
    // message.
    if (t > 0)
    {
        held.rebuild ([&] (HeldMessages::Appender& rest)
        {
            for (const auto e : held.get())
            {
                if (e.samplePosition < t)
                {
                    auto trigger = triggers.cbegin();
                    std::advance (trigger, e.samplePosition);
                    held.release (out, e.data, e.numBytes, (*trigger).samplePosition);
                }
                else
                {
                    rest.add (e.data, e.numBytes, e.samplePosition - t);
                }
            }
        });
    }

    // Added after the countdown, so triggers of this block do not count for messages arriving in
    // it.
    for (const auto e : captured (0))
        held.add (e, d - 1);
}

} // namespace deduvave
