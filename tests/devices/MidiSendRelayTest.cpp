// An ALSA output's sends from the audio thread: a long SysEx leaves it without an allocation,
// every message arrives whole and in order, and a ring that fills refuses and counts.
#include <gtest/gtest.h>

#include "devices/MidiSendRelay.h"
#include "engine/events/EventCapacity.h"
#include "engine/threads/ThreadChecks.h"
#include "support/AllocationCounter.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace deduvave::test::midi_send_relay_test
{
namespace
{
    /** What the relay sent, and on which thread; the relay's thread may be held at a gate. */
    struct Receiver
    {
        Receiver()  { sent.reserve (256); }

        void operator() (const juce::MidiMessage& m)
        {
            std::unique_lock<std::mutex> lock (mutex);
            const auto onAudioThread = ScopedAudioThread::isAudioThread();
            if (! onAudioThread)
                opened.wait (lock, [this] { return ! held; });
            sent.push_back ({ m, onAudioThread });   // a short message copies without the heap
        }

        void release()
        {
            { const std::lock_guard<std::mutex> lock (mutex); held = false; }
            opened.notify_all();
        }

        struct Sent { juce::MidiMessage message; bool onAudioThread; };
        std::mutex mutex;
        std::condition_variable opened;
        bool held = false;
        std::vector<Sent> sent;
    };

    juce::MidiMessage sysEx (int numBytes, int seed)
    {
        juce::HeapBlock<juce::uint8> body ((size_t) numBytes - 2);
        for (int i = 0; i < numBytes - 2; ++i)
            body[i] = (juce::uint8) ((i * 7 + seed) & 0x7f);
        return juce::MidiMessage::createSysExMessage (body.get(), numBytes - 2);
    }

    bool sameBytes (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        return a.getRawDataSize() == b.getRawDataSize()
            && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
    }

    void waitUntilIdle (const MidiSendRelay& relay)
    {
        for (int i = 0; i < 2000 && ! relay.isIdle(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    /** Sends the buffer as the audio thread does: marked, with refusals counted against a node. */
    size_t sendAsAudioThread (MidiSendRelay& relay, const juce::MidiBuffer& buffer, EventCapacity::Counters& node)
    {
        const ScopedAudioThread audio;
        const EventCapacity::Target target (node);
        const ScopedAllocationCounter counter;
        relay.send (buffer);
        return counter.getCount();
    }
}

TEST (MidiSendRelay, ALongSysExLeavesTheAudioThreadWithoutAllocatingAndEverythingArrivesInOrder)
{
    Receiver receiver;
    MidiSendRelay relay ([&receiver] (const juce::MidiMessage& m) { receiver (m); });
    EventCapacity::Counters node;

    const juce::MidiMessage sent[] { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                                     juce::MidiMessage::controllerEvent (2, 7, 64),
                                     sysEx (1024, 1),
                                     juce::MidiMessage::noteOff (1, 60),   // short, but behind the SysEx
                                     sysEx (6, 2),
                                     sysEx (4100, 3) };                    // past ALSA's first encoder size
    juce::MidiBuffer buffer;
    for (int i = 0; i < (int) std::size (sent); ++i)
        buffer.addEvent (sent[i], i);

    EXPECT_EQ (sendAsAudioThread (relay, buffer, node), 0u);
    waitUntilIdle (relay);
    relay.stop();

    ASSERT_EQ (receiver.sent.size(), std::size (sent));
    for (size_t i = 0; i < std::size (sent); ++i)
    {
        EXPECT_TRUE (sameBytes (receiver.sent[i].message, sent[i])) << "message " << i;
        // Until the first long one, at once; from there on, all through the relay's thread.
        EXPECT_EQ (receiver.sent[i].onAudioThread, i < 2) << "message " << i;
    }
    EXPECT_EQ (relay.getNumRefused(), 0);
    EXPECT_EQ (node.events.load(), 0u);

    // Once all is sent, a short message goes at once again; after stop() nothing goes.
    juce::MidiBuffer later;
    later.addEvent (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 1), 0);
    MidiSendRelay again ([&receiver] (const juce::MidiMessage& m) { receiver (m); });
    EXPECT_EQ (sendAsAudioThread (again, later, node), 0u);
    ASSERT_EQ (receiver.sent.size(), std::size (sent) + 1);
    EXPECT_TRUE (receiver.sent.back().onAudioThread);
    again.stop();
    again.send (later);
    EXPECT_EQ (receiver.sent.size(), std::size (sent) + 1);
}

TEST (MidiSendRelay, AFullRingRefusesAndCountsAgainstTheNodeAndSendsTheRestInOrder)
{
    Receiver receiver;
    receiver.held = true;   // the device is slow: the relay's thread waits at its first send
    MidiSendRelay relay ([&receiver] (const juce::MidiMessage& m) { receiver (m); });
    EventCapacity::Counters node;

    constexpr int dumps = 80, dumpBytes = 1024;
    const auto fitting = MidiSendRelay::capacityBytes / (dumpBytes + 2);
    juce::MidiBuffer buffer;
    for (int i = 0; i < dumps; ++i)
        buffer.addEvent (sysEx (dumpBytes, i), i);

    EXPECT_EQ (sendAsAudioThread (relay, buffer, node), 0u);
    EXPECT_EQ (relay.getNumRefused(), dumps - fitting);
    EXPECT_EQ (node.events.load(), (std::uint32_t) (dumps - fitting));

    receiver.release();
    waitUntilIdle (relay);
    relay.stop();

    ASSERT_EQ ((int) receiver.sent.size(), fitting);
    for (int i = 0; i < fitting; ++i)
        EXPECT_TRUE (sameBytes (receiver.sent[(size_t) i].message, sysEx (dumpBytes, i))) << "dump " << i;
}

} // namespace deduvave::test::midi_send_relay_test
