/*
 * Records the value events of eight inputs in process and hands them through a queue to the log on
 * the message thread. The timer started in the constructor empties the queue every 50 ms by way of
 * collect.
 */
#include "blocks/value/MonitorDebugger.h"
#include "blocks/value/MonitorDebuggerEditor.h"
#include "engine/events/EventCapacity.h"

namespace deduvave
{

MonitorDebugger::MonitorDebugger()
    : BlockType (typeName, 0, 0, 8, 0,
                 { "In1", "In2", "In3", "In4", "In5", "In6", "In7", "In8" }, {},
                 { "In1", "In2", "In3", "In4", "In5", "In6", "In7", "In8" }, {}, BusesProperties())
{
    startTimer (50);
}

MonitorDebugger::~MonitorDebugger()
{
    stopTimer();
}

void MonitorDebugger::prepareToPlay (double sampleRate, int blockSize)
{
    ValueBlock::prepareToPlay (sampleRate, blockSize);
    // process checks sample positions against this length, so it is set before playback along with
    // the log's own limit.
    numPositions = juce::jmax (0, blockSize);
    log.dropPositionsFrom (blockSize);
}

void MonitorDebugger::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&)
{
    const auto block = blockCounter.fetch_add (1, std::memory_order_acq_rel) + 1;
    const auto positions = numPositions.load (std::memory_order_relaxed);
    // The clock is read at the first recorded event and shared by the whole pass; a pass that
    // records nothing does not read it.
    juce::int64 now = -1;

    for (int input = 0; input < 8; ++input)
    {
        const auto& staged = stagedValues (input);
        for (int k = 0; k < staged.getNumEvents(); ++k)
        {
            const auto p = (int) staged.getTime (k);
            if (p < 0 || p >= positions)
                continue;   // no such position in the prepared block
            if (now < 0)
                now = juce::Time::currentTimeMillis();
            if (! records.tryPush ({ now, block, input, p, staged.getValue (k) }))
                EventCapacity::refuseHandOvers (1);   // with the block's refusals, where the user sees them
        }
    }
}

// The queue has a single consumer, so this must stay on the message thread, where the timer and
// the editor both call it.
void MonitorDebugger::collect()
{
    records.popAll ([this] (const Record& r) { log.add (r); });
}

juce::AudioProcessorEditor* MonitorDebugger::createEditor()
{
    return new MonitorDebuggerEditor (*this);
}

} // namespace deduvave
