#pragma once

#include "devices/MidiPortLayer.h"
#include "engine/graph/MidiOutputSink.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace deduvave
{

/** The MIDI ports the user enabled, known by their exact names, and the callbacks registered
    for the inputs' messages.

    Threads: enabling, disabling and registering run on the message thread; incoming messages
    are delivered on each input's own thread, under the callback lock, which registering takes
    only around the change of the list. */
class EnabledMidiPorts
{
public:
    explicit EnabledMidiPorts (MidiPortLayer::Backends backends);
    ~EnabledMidiPorts();

    juce::StringArray getInputNames() const   { return layer.getInputNames(); }
    juce::StringArray getOutputNames() const  { return layer.getOutputNames(); }

    /** Opens and starts, or stops and closes, the input of that name; the port delivers to the
        listener. Failures are silent. False when the input was enabled already and stays so. */
    bool setInputEnabled (const juce::String& name, bool enabled, MidiInputPort::Listener& listener);
    bool isInputEnabled (const juce::String& name) const;
    juce::StringArray getEnabledInputs() const;

    /** The same for an output. A disabled output is closed at once. */
    bool setOutputEnabled (const juce::String& name, bool enabled);
    bool isOutputEnabled (const juce::String& name) const  { return getOutputSink (name) != nullptr; }
    juce::StringArray getEnabledOutputs() const;

    MidiOutputSink::Ptr getOutputSink (const juce::String& name) const;
    juce::Array<MidiOutputSink::Ptr> getEnabledOutputSinks() const;

    /** Registers the callback for the enabled input of that name ("" = every input); nothing
        happens when that input is not enabled. A pair is never registered twice. */
    void addCallback (const juce::String& deviceName, juce::MidiInputCallback* callback);
    /** Unregisters the pair; a null callback removes every callback of that name. */
    void removeCallback (const juce::String& deviceName, juce::MidiInputCallback* callback);

    /** Hands a message of that input to the callbacks registered for it (or for every input);
        active sensing is dropped. Any thread but the audio thread. */
    void deliver (MidiInputPort& source, const juce::MidiMessage& message);

    /** Closes every port: inputs first (they deliver to their listener), then outputs, so that a
        node still holding one sends nothing. */
    void closeAll();

    /** How many times ports opened and closed, and input callbacks were registered and
        unregistered, since these ports were made: shows that a change touched only what it had
        to. Message thread. */
    struct Activity
    {
        int inputsOpened = 0, inputsClosed = 0, outputsOpened = 0, outputsClosed = 0;
        int callbacksAdded = 0, callbacksRemoved = 0;
    };

    Activity getActivity() const noexcept  { return activity; }

private:
    struct CallbackInfo
    {
        juce::String deviceName;
        juce::MidiInputCallback* callback = nullptr;
    };

    MidiPortLayer layer;
    std::vector<std::unique_ptr<MidiInputPort>> enabledInputs;
    juce::Array<CallbackInfo> callbacks;
    juce::ReferenceCountedArray<MidiOutputPort> enabledOutputs;
    juce::CriticalSection callbackLock;
    Activity activity;

    JUCE_DECLARE_NON_COPYABLE (EnabledMidiPorts)
};

} // namespace deduvave
