#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <semaphore.h>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace deduvave
{

/** Sends an output port's events from the audio thread without allocating there.

    JUCE sends through a juce::MidiMessage, which holds up to `directBytes` in itself and copies
    a longer message (any SysEx past that) onto the heap; ALSA's encoder is also remade for a
    message longer than any before. So a short message goes out at once, on the audio thread,
    and a longer one is copied into a fixed ring that the relay's own thread sends from. Once a
    message waits there, every later one waits behind it: the port keeps the order, and the two
    threads never send at the same time, because a message leaves the ring only once it has
    been sent. A message the ring has no room for is refused and counted (EventCapacity: against
    the output's node).

    The audio thread wakes the sender with a semaphore post, which never waits.

    Threads: construction and stop() off the audio thread; send() on one audio thread at a time;
    the sending function is called on that thread or on the relay's, never on both at once. */
class MidiSendRelay
{
public:
    using SendFunction = std::function<void (const juce::MidiMessage&)>;

    /** What a juce::MidiMessage keeps without the heap. */
    static constexpr int directBytes = (int) sizeof (juce::uint8*);
    /** Room for the messages waiting: a dozen long SysEx dumps. */
    static constexpr int capacityBytes = 1 << 16;

    explicit MidiSendRelay (SendFunction sendFunction);
    ~MidiSendRelay();

    /** Audio thread: sends the block's events in order, now or through the relay's thread. */
    void send (const juce::MidiBuffer& buffer) noexcept;

    /** Sends what still waits, then ends the relay's thread; later sends are dropped. Calling
        it again does nothing. Not on the audio thread. */
    void stop();

    /** Messages refused because the ring was full. Any thread. */
    int getNumRefused() const noexcept     { return refused.load (std::memory_order_relaxed); }
    /** Whether every message handed over has been sent. Any thread. */
    bool isIdle() const noexcept           { return fifo.getNumReady() == 0; }

private:
    static constexpr int headerBytes = (int) sizeof (juce::uint16);

    bool queue (const juce::uint8* data, int numBytes) noexcept;
    void run();
    bool sendWaiting();
    void copyOut (int offset, juce::uint8* dest, int numBytes) const noexcept;

    const SendFunction sendNow;
    juce::AbstractFifo fifo { capacityBytes };
    std::vector<juce::uint8> ring;
    std::vector<juce::uint8> scratch;   // the relay's thread: one message at a time
    std::atomic<int> refused { 0 };
    std::atomic<bool> stopping { false };
    sem_t wake;
    std::thread sender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSendRelay)
};

} // namespace deduvave
