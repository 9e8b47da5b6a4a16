#pragma once

#include "engine/graph/MidiOutputSink.h"

namespace deduvave
{

/** One open MIDI output of a back end.

    The device manager closes a port the moment the user disables it, while a
    graph node on the audio thread may still hold a reference until it is
    re-bound. close() therefore detaches the device under a short lock that the
    audio side only ever tries: a send that finds the port closing or closed is
    dropped, and nothing is ever sent to a freed device. Because the device is
    released in close() (message thread), dropping the last reference later, on
    any thread, frees only this small object. */
class MidiOutputPort : public MidiOutputSink
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiOutputPort>;

    explicit MidiOutputPort (const juce::String& portName) : name (portName) {}
    ~MidiOutputPort() override = default;

    juce::String getName() const override { return name; }

    /** Audio thread: sends now, never waiting; dropped when the port is closing or closed.
        The audio thread is the port's only sender: a send that meets another send in progress
        is dropped too, so nothing else may send through the port. */
    void sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) final;

    /** Message thread: waits for a send in progress, then releases the device.
        Later sends are dropped. Calling it again does nothing. */
    void close();

    bool isOpen() const noexcept { return open.load (std::memory_order_acquire); }

protected:
    /** Called with the send lock held, only while the port is open. */
    virtual void sendToDevice (const juce::MidiBuffer& buffer) = 0;
    /** Called once, on close(), after the last send has finished. */
    virtual void closeDevice() = 0;

private:
    const juce::String name;
    juce::SpinLock sendLock;
    std::atomic<bool> open { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputPort)
};

} // namespace deduvave
