#pragma once

#include "devices/MidiInputPort.h"
#include "devices/MidiOutputPort.h"

namespace deduvave
{

/** A source of MIDI ports: the operations the device manager needs of a
    platform MIDI system. Ports are known by their names. Message thread. */
class MidiPortBackend
{
public:
    virtual ~MidiPortBackend() = default;

    /** A short name for messages, e.g. "ALSA". */
    virtual juce::String getBackendName() const = 0;

    /** Names of the inputs (sources) present now, in the system's order. */
    virtual juce::StringArray getInputNames() = 0;
    /** Names of the outputs (destinations) present now, in the system's order. */
    virtual juce::StringArray getOutputNames() = 0;

    /** Opens the first input of that name, not yet started; null when it is absent or won't open.
        The listener must outlive the port. */
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& name, MidiInputPort::Listener& listener) = 0;

    /** Opens the first output of that name; null when it is absent or won't open. */
    virtual MidiOutputPort::Ptr openOutput (const juce::String& name) = 0;
};

} // namespace deduvave
