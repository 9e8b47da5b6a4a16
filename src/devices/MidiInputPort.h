#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace deduvave
{

/** One open MIDI input of a back end. Messages arrive on the port's own thread
    and go to the listener given when the port was opened, stamped in seconds
    (Time::getMillisecondCounterHiRes() * 0.001), as juce::MidiInput stamps them.

    Opened, started, stopped and destroyed on the message thread. Destroying the
    port stops it and guarantees that no delivery is running afterwards. */
class MidiInputPort
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** MIDI input thread. Keep it short. */
        virtual void handleIncomingMidiMessage (MidiInputPort& source, const juce::MidiMessage& message) = 0;
    };

    virtual ~MidiInputPort() = default;

    virtual juce::String getName() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

    /** The JUCE input behind this port, or null for ports that have none (virtual ports).
        It is what MidiInputCallbacks are given as their source. */
    virtual juce::MidiInput* getJuceInput() noexcept { return nullptr; }
};

} // namespace deduvave
