#include "devices/MidiOutputPort.h"

namespace deduvave
{

void MidiOutputPort::sendBlockOfMessagesNow (const juce::MidiBuffer& buffer)
{
    if (buffer.isEmpty())
        return;

    // Never wait here: a failed try means close() is running, and the events are dropped.
    const juce::SpinLock::ScopedTryLockType lock (sendLock);

    if (lock.isLocked() && open.load (std::memory_order_relaxed))
        sendToDevice (buffer);
}

void MidiOutputPort::sendMessageNow (const juce::MidiMessage& message)
{
    juce::MidiBuffer buffer;
    buffer.addEvent (message, 0);
    sendBlockOfMessagesNow (buffer);
}

void MidiOutputPort::close()
{
    {
        const juce::SpinLock::ScopedLockType lock (sendLock);

        if (! open.load (std::memory_order_relaxed))
            return;

        open.store (false, std::memory_order_release);
    }

    // No sender can reach the device any more; releasing it may take a while.
    closeDevice();
}

} // namespace deduvave
