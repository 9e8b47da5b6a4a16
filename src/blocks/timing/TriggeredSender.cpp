/*
 * Sends a type's messages once per trigger event or on request from another thread. Both routes
 * call makeMessages() and differ only in the sink: process() writes straight into the output
 * buffer, while send() queues into the hand-over that the next process() empties.
 */
#include "blocks/timing/TriggeredSender.h"

#include "engine/events/MidiBufferWriter.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

namespace
{
    struct BufferSink final : TriggeredSender::MessageSink
    {
        BufferSink (MidiBufferWriter& w, int p) : writer (w), position (p) {}
        void add (const juce::uint8* data, int numBytes) override { writer.add (data, numBytes, position); }
        MidiBufferWriter& writer;
        int position;
    };

    // Remembers whether a message was made at all and whether every one was accepted.
    struct QueueSink final : TriggeredSender::MessageSink
    {
        explicit QueueSink (MidiHandOver& h) : handOver (h) {}
        // post() stands before ok so that, after one refusal, the later messages are still
        // offered.
        void add (const juce::uint8* data, int numBytes) override { ok = handOver.post (data, numBytes) && ok; any = true; }
        MidiHandOver& handOver;
        bool ok = true, any = false;
    };
}

TriggeredSender::TriggeredSender (const char* typeName)
    : TimingBlock (typeName, { 1, 1, 0, { "Trigger In" }, { "Generated signal" }, { "TriggIn" }, { "Out" } })
{
}

bool TriggeredSender::send()
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    QueueSink sink (handOver);
    makeMessages (sink, Caller::otherThread);
    return sink.any && sink.ok;
}

void TriggeredSender::onLoad()
{
    if (sendOnLoad != nullptr && sendOnLoad->get())
        send();
}

void TriggeredSender::process (int, MidiBuffers& ports)
{
    auto& out = *ports.getUnchecked (0);
    // Queued messages go in first, at position 0, so that the triggered ones can be appended
    // behind them in time order.
    handOver.moveInto (out, 0);

    // Triggers come in time order: each block's messages are appended, never searched for.
    MidiBufferWriter writer (out);
    // Any event on the input is a trigger; only its position is used.
    for (const auto trigger : captured (0))
    {
        BufferSink sink (writer, trigger.samplePosition);
        makeMessages (sink, Caller::audioThread);
    }
}

} // namespace deduvave
