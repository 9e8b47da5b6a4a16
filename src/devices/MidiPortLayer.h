#pragma once

#include "devices/MidiPortBackend.h"

#include <memory>
#include <vector>

namespace deduvave
{

/** The MIDI ports the device manager sees: the ports of several back ends
    under one list of names. A name that two back ends list is the first
    back end's port. Message thread. */
class MidiPortLayer
{
public:
    using Backends = std::vector<std::shared_ptr<MidiPortBackend>>;

    explicit MidiPortLayer (Backends backendsToUse);

    /** The ALSA sequencer back end, then the process-wide virtual ports. */
    static Backends createDefaultBackends();

    juce::StringArray getInputNames() const;
    juce::StringArray getOutputNames() const;

    std::unique_ptr<MidiInputPort> openInput (const juce::String& name, MidiInputPort::Listener& listener) const;
    MidiOutputPort::Ptr openOutput (const juce::String& name) const;

    const Backends& getBackends() const noexcept { return backends; }

private:
    Backends backends;
};

} // namespace deduvave
