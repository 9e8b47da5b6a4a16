#include "blocks/timing/TriggeredSender.h"

#include "engine/EventCapacity.h"
#include "engine/ThreadChecks.h"

namespace deduvave
{

namespace
{
    struct BufferSink final : TriggeredSender::MessageSink
    {
        BufferSink (juce::MidiBuffer& b, int p) : buffer (b), position (p) {}
        void add (const juce::uint8* data, int numBytes) override { EventCapacity::add (buffer, data, numBytes, position); }
        juce::MidiBuffer& buffer;
        int position;
    };

    struct QueueSink final : TriggeredSender::MessageSink
    {
        explicit QueueSink (MidiHandOver& h) : handOver (h) {}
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
    handOver.moveInto (out, 0);

    for (const auto trigger : captured (0))
    {
        BufferSink sink (out, trigger.samplePosition);
        makeMessages (sink, Caller::audioThread);
    }
}

} // namespace deduvave
