/*
 * Holds incoming values back by a time, a number of samples or blocks, or a number of triggers.
 * Values still held sit in waiting, where the time field means samples left, place in the queue or
 * triggers left, depending on the mode. Each pass moves the survivors into spare and swaps the
 * two. Values already released that did not fit the output or the block go to nextDue, which is
 * swapped with due and goes out first in the next block.
 */
#include "blocks/value/Buffer.h"
#include "inspector/PropertyRows.h"
#include "engine/events/EventCapacity.h"

#include <cmath>

namespace deduvave
{

Buffer::Buffer()
    : BlockType (typeName, 0, 0, 3, 1,
                 { "Incoming events to be delayed", "Trigger", "Delay" }, { "Buffered messages" },
                 { "In", "Trigger", "Delay" }, { "Buffered" }, BusesProperties())
{
    attachVar ("Mode", modeValue);
    setProperty ("Mode", 0, false);
}

// 10 ms at 44100 Hz make 441 samples, and 4 blocks of 512 make 2048. The block product is formed
// in 64 bits because the delay can reach 2.0e9. The trigger modes count events and get 0.
int Buffer::computeDelaySamples (int m, int blockLength) const noexcept
{
    switch (m)
    {
        case timeMs:  return (int) ((double) delayAmount / 1000.0 * getSampleRate());
        case samples: return delayAmount;
        case blocks:  return (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), (juce::int64) delayAmount * blockLength);
        default:      return 0;
    }
}

void Buffer::prepareToPlay (double sampleRate, int blockSize)
{
    ValueBlock::prepareToPlay (sampleRate, blockSize);
    // The millisecond delay depends on the sample rate, so it is worked out again here.
    delaySamples = computeDelaySamples (mode.load(), blockSize);
}

void Buffer::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Mode")
    {
        mode = (int) value;
        retakeDelay = true;   // the next block takes the "Delay" value again
    }
}

void Buffer::release (ValueBuffer& out, double value, double time) noexcept
{
    // Once one event waits, every later one of the block waits behind it: the order holds.
    if (! outputFull && (out.getUsed() + 2 <= out.getAllocated() || EventCapacity::mayGrow()))
    {
        // Reached only with two free slots for the event, or where the buffer may grow.
        out.addEvent (value, time);
        return;
    }

    outputFull = true;
    nextDue->addEvent (value, 0.0);   // after the others due at the start; refused when full
}

void Buffer::process (juce::AudioBuffer<float>& audio, MidiBuffers&, ValueBuffers& values)
{
    const auto n = blockLength (audio);
    auto& out = *values.getUnchecked (0);
    const auto currentMode = mode.load (std::memory_order_relaxed);

    // What was released before and has not gone out yet comes first.
    outputFull = false;
    // Emptied before anything is released, because release() may already add to it in the loop
    // below.
    nextDue->clearQuick();
    for (int k = 0; k < due->getNumEvents(); ++k)
        release (out, due->getValue (k), juce::jmin (due->getTime (k), (double) juce::jmax (0, n - 1)));

    auto d = lastValue (2);
    // NaN would pass through the limits, so it is turned into 0 first; the upper limit keeps the
    // later conversion to int in range. A fraction is dropped: 2.5 becomes 2.
    d = std::isnan (d) ? 0.0 : juce::jlimit (0.0, 2.0e9, d);
    if (retakeDelay.exchange (false, std::memory_order_acquire) || d != (double) delayAmount)
    {
        delayAmount = (int) d;
        delaySamples = computeDelaySamples (currentMode, n);
    }

    const auto& in = stagedValues (0);
    const auto& triggers = stagedValues (1);
    bool rebuilt = true;

    if (currentMode == triggerQueued)
    {
        runQueue (in, triggers, out);
    }
    else if (currentMode == trigger && delayAmount <= 0)
    {
        // Straight through; what is held stays held, uncounted, and nothing is rebuilt.
        for (int k = 0; k < in.getNumEvents(); ++k)
            release (out, in.getValue (k), in.getTime (k));
        // spare was not filled in this branch, so swapping it in would lose all the held values.
        rebuilt = false;
    }
    else if (currentMode == trigger)
    {
        runCountdown (in, triggers, out, n);
    }
    else
    {
        runDelayLine (in, out, n);
    }

    if (rebuilt)
    {
        std::swap (waiting, spare);
        spare->clearQuick();
    }

    // What was put off in this block becomes the first output of the next; the old list is cleared
    // when that block starts.
    std::swap (due, nextDue);
}

// The delay is added once, on arrival, so a later change affects only new values. Example: an
// event at 100 with a delay of 700 is due at 800; in a block of 512 it is kept with 288 left and
// goes out at sample 288 of the next block.
void Buffer::runDelayLine (const ValueBuffer& in, ValueBuffer& out, int n)
{
    for (int k = 0; k < in.getNumEvents(); ++k)
        waiting->addEvent (in.getValue (k), in.getTime (k) + delaySamples);

    for (int k = 0; k < waiting->getNumEvents(); ++k)
    {
        const auto t = waiting->getTime (k);
        if (t < (double) n)
            release (out, waiting->getValue (k), juce::jmax (0.0, t));
        else
            spare->addEvent (waiting->getValue (k), t - n);
    }
}

// Arrivals join the queue before the triggers are counted, so a value can leave in the block that
// brought it. With 2 values waiting, 1 arriving and 2 triggers, the first two leave at the
// triggers' times and the third moves to place 0. Triggers beyond the queue's length have no
// effect.
void Buffer::runQueue (const ValueBuffer& in, const ValueBuffer& triggers, ValueBuffer& out)
{
    for (int k = 0; k < in.getNumEvents(); ++k)
        waiting->addEvent (in.getValue (k), (double) waiting->getNumEvents());

    const auto released = juce::jmin (triggers.getNumEvents(), waiting->getNumEvents());
    for (int k = 0; k < released; ++k)
        release (out, waiting->getValue (k), triggers.getTime (k));

    for (int k = released; k < waiting->getNumEvents(); ++k)
        spare->addEvent (waiting->getValue (k), (double) (k - released));
}

void Buffer::runCountdown (const ValueBuffer& in, const ValueBuffer& triggers, ValueBuffer& out, int n)
{
    const auto m = triggers.getNumEvents();

    for (int k = 0; k < waiting->getNumEvents(); ++k)
    {
        // The count is the index of the releasing trigger: 0 leaves on the first one. With a delay
        // of 3 a value is stored with 2; a block with 2 triggers brings it to 0, and the next
        // trigger releases it.
        const auto count = (int) waiting->getTime (k);
        const auto value = waiting->getValue (k);

        if (count < m)
        {
            // Adding the count moves values released by triggers at the same position one sample
            // apart: two triggers at 10 release at 10 and 11. This can pass the block's end: in a
            // block of 64, count 1 with its trigger at 63 gives 64, which is sample 0 of the next
            // block.
            const auto releaseTime = triggers.getTime (count) + count;
            if (releaseTime < (double) n)
                release (out, value, releaseTime);
            else
                nextDue->addEvent (value, releaseTime - n);   // in order: later counts release later
        }
        else
        {
            spare->addEvent (value, (double) (count - m));
        }
    }

    // The triggers of the block in which a value arrives do not count for it.
    for (int k = 0; k < in.getNumEvents(); ++k)
        spare->addEvent (in.getValue (k), (double) (delayAmount - 1));
}

void Buffer::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    // The last two entries are listed in another order than their stored numbers, so labels and
    // numbers have to be changed in pairs.
    rows.choice (modeValue, "Mode", "Delay mode",
                 { "Time [ms]", "Samples", "Blocks", "Trigger", "Trigger (queued)" }, { 0, 1, 2, 4, 3 });
    rows.finish();
}

} // namespace deduvave
