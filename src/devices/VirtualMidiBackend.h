#pragma once

#include "devices/MidiPortBackend.h"

#include <memory>
#include <mutex>
#include <vector>

namespace deduvave
{

/** In-process MIDI ports with names, for tests and for runs without a MIDI system.

    A virtual input is a source that anyone may feed with sendToInput(); every
    port opened on it delivers the message on its own thread, stamped with its
    arrival time in seconds, exactly as a hardware input would. A virtual output
    is a destination that keeps what was sent to it until readOutput() takes it.

    Creating, removing and reading ports: any thread but the audio thread.
    Sending to an open output port: the audio thread, lock-free for the reader
    and without allocation (a full buffer drops events and counts them). */
class VirtualMidiBackend : public MidiPortBackend
{
public:
    VirtualMidiBackend();
    ~VirtualMidiBackend() override;

    /** The process-wide instance that a default DeviceManager lists. */
    static std::shared_ptr<VirtualMidiBackend> getShared();

    juce::String getBackendName() const override { return "Virtual"; }

    /** Adds a virtual input (source). False when an input of that name exists. */
    bool createInput (const juce::String& name);
    /** Adds a virtual output (destination). False when an output of that name exists. */
    bool createOutput (const juce::String& name);
    /** Removes it from the lists; ports already open on it keep working but receive nothing more. */
    void removeInput (const juce::String& name);
    void removeOutput (const juce::String& name);

    /** Creates the ports that a headless run names in the environment: DEDUVAVE_VIRTUAL_MIDI_INPUTS
        and DEDUVAVE_VIRTUAL_MIDI_OUTPUTS, each a comma-separated list of port names. Returns the
        number of ports created. */
    int createPortsFromEnvironment();

    /** The same from two comma-separated lists. */
    int createPorts (const juce::String& inputNames, const juce::String& outputNames);

    /** Feeds a message into the input of that name. False when there is no such input.
        Ports that are open and started deliver it; others drop it, as hardware would. */
    bool sendToInput (const juce::String& name, const juce::MidiMessage& message);

    /** Takes every message that has reached the output so far, oldest first.
        Each message's time stamp is its sample position within the block it was sent in. */
    std::vector<juce::MidiMessage> readOutput (const juce::String& name);

    /** Waits until at least `count` messages have reached the output (or the time is up), then takes them all. */
    std::vector<juce::MidiMessage> waitForOutput (const juce::String& name, int count, int timeoutMs);

    /** Number of events the output dropped because its buffer was full. */
    int getNumDroppedOutputEvents (const juce::String& name);

    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& name, MidiInputPort::Listener& listener) override;
    MidiOutputPort::Ptr openOutput (const juce::String& name) override;

    struct InputEndpoint;
    struct OutputEndpoint;

private:
    std::shared_ptr<InputEndpoint> findInput (const juce::String& name);
    std::shared_ptr<OutputEndpoint> findOutput (const juce::String& name);

    std::mutex lock;
    std::vector<std::shared_ptr<InputEndpoint>> inputs;
    std::vector<std::shared_ptr<OutputEndpoint>> outputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMidiBackend)
};

} // namespace deduvave
