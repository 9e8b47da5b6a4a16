#pragma once

#include "engine/events/MidiHandOver.h"
#include "blocks/timing/TimingBlock.h"

namespace deduvave
{

/** Base of the blocks that send their message (or group of messages) once for every event on
    their trigger input, when the editor's "Send" is pressed, and (where a type has the switch)
    after a preset has been recalled.

    Triggered messages leave at the trigger's own position; messages sent from elsewhere wait in
    the hand-over and leave at the start of the next block. Trigger events are consumed.

    Threads: process() on the audio thread; send() from the message thread or the worker that
    calls onLoad(). makeMessages() must therefore read only atomic parameters or values the
    type publishes for every thread. */
class TriggeredSender : public TimingBlock
{
public:
    /** Receives the bytes of the messages a type makes, one call per message. */
    struct MessageSink
    {
        virtual ~MessageSink() = default;
        virtual void add (const juce::uint8* data, int numBytes) = 0;
    };

    /** Any thread but the audio thread: queues the block's messages for the next block. False
        when the type made none (an invalid custom message) or the hand-over was full. */
    bool send();

    /** After a recalled preset: sends when the type's "SendOnLoad" switch is on. */
    void onLoad() override;

    /** Messages refused because the hand-over was full (the editor shows it). */
    int getNumDropped() const noexcept { return handOver.getNumDropped(); }

    bool hasEditor() const override { return true; }

    static constexpr const char* typeCategory = "MIDI Generator";
    static constexpr bool typeAcceptsMidi = true, typeProducesMidi = true;

protected:
    explicit TriggeredSender (const char* typeName);

    /** Who asks for the messages: the block's processing, or a sender on another thread. */
    enum class Caller { audioThread, otherThread };

    /** The type's message or group as its parameters stand. No allocation on the audio thread. */
    virtual void makeMessages (MessageSink& sink, Caller caller) = 0;

    /** The "SendOnLoad" switch, for the types that have one. */
    juce::AudioParameterBool* sendOnLoad = nullptr;

private:
    void process (int numSamples, MidiBuffers& ports) override;

    MidiHandOver handOver;
};

} // namespace deduvave
