/*
 * Opens ALSA MIDI ports by name and wraps JUCE's devices in the application's port types. Each
 * list or open call first passes checkSequencer(), then asks JUCE for the current devices, so no
 * device list is cached between calls. Incoming messages run from JUCE's callback through
 * AlsaInputPort to the listener; outgoing buffers run through a MidiSendRelay, which hands single
 * messages to the JUCE output. A missing sequencer, an unknown name or a failed open gives an
 * empty result.
 */
#include "devices/AlsaMidiBackend.h"

#include "devices/MidiSendRelay.h"

namespace deduvave
{

namespace
{
    // Adapts a JUCE input to MidiInputPort. getName(), start() and stop() use the device without a
    // null check, so a port may be used only if isValid() is true, which openInput() tests before
    // handing it out.
    class AlsaInputPort final : public MidiInputPort,
                                private juce::MidiInputCallback
    {
    public:
        AlsaInputPort (const juce::String& identifier, Listener& l) : listener (l)
        {
            input = juce::MidiInput::openDevice (identifier, this);
        }

        ~AlsaInputPort() override
        {
            // Stopping joins JUCE's MIDI thread, so no delivery runs after this.
            if (input != nullptr)
                input->stop();
        }

        bool isValid() const noexcept { return input != nullptr; }

        juce::String getName() const override { return input->getName(); }
        void start() override { input->start(); }
        void stop() override { input->stop(); }
        juce::MidiInput* getJuceInput() noexcept override { return input.get(); }

    private:
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            listener.handleIncomingMidiMessage (*this, message);
        }

        // Held by reference, so the listener must outlive this port.
        Listener& listener;
        std::unique_ptr<juce::MidiInput> input;
    };

    class AlsaOutputPort final : public MidiOutputPort
    {
    public:
        // The base is initialised before the members, so the name is read before the pointer is
        // moved into output.
        explicit AlsaOutputPort (std::unique_ptr<juce::MidiOutput> o)
            : MidiOutputPort (o->getName()), output (std::move (o))
        {
            // Nothing queues timed messages, so the thread stays idle; it is part of an open output.
            output->startBackgroundThread();
        }

        // Has to happen here: once the base destructor runs, a virtual call no longer reaches this
        // class's closeDevice().
        ~AlsaOutputPort() override { close(); }

    private:
        // JUCE copies a SysEx longer than a few bytes onto the heap as it sends: the relay sends
        // those from a thread of its own.
        void sendToDevice (const juce::MidiBuffer& buffer) override { relay.send (buffer); }

        void closeDevice() override
        {
            // The relay's callback dereferences output, so the relay has to stop before the output
            // is reset.
            relay.stop();                     // sends what waits first
            output->stopBackgroundThread();   // waits up to 5 s for the thread
            output.reset();
        }

        std::unique_ptr<juce::MidiOutput> output;
        MidiSendRelay relay { [this] (const juce::MidiMessage& m) { output->sendMessageNow (m); } };
    };

    // The first device wins when two share a name. An empty result means no match, and the open
    // methods then give up.
    juce::String identifierFor (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
    {
        for (auto& info : devices)
            if (info.name == name)
                return info.identifier;

        return {};
    }

    juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::StringArray names;

        for (auto& info : devices)
            names.add (info.name);

        return names;
    }
}

bool AlsaMidiBackend::isSequencerPresent()
{
    return juce::File ("/dev/snd/seq").exists();
}

bool AlsaMidiBackend::checkSequencer() const
{
    if (isSequencerPresent())
        return true;

    // One flag for all instances; exchange() lets exactly one thread write the line. The device
    // file itself is looked for on each call, so a sequencer that appears later is found.
    static std::atomic<bool> told { false };

    if (! told.exchange (true))
        juce::Logger::writeToLog ("MIDI: no ALSA sequencer on this machine (/dev/snd/seq is missing); "
                                  "only virtual MIDI ports are available");
    return false;
}

juce::StringArray AlsaMidiBackend::getInputNames()
{
    return checkSequencer() ? namesOf (juce::MidiInput::getAvailableDevices()) : juce::StringArray();
}

juce::StringArray AlsaMidiBackend::getOutputNames()
{
    return checkSequencer() ? namesOf (juce::MidiOutput::getAvailableDevices()) : juce::StringArray();
}

std::unique_ptr<MidiInputPort> AlsaMidiBackend::openInput (const juce::String& name, MidiInputPort::Listener& listener)
{
    if (! checkSequencer())
        return {};

    const auto identifier = identifierFor (juce::MidiInput::getAvailableDevices(), name);

    if (identifier.isEmpty())
        return {};

    auto port = std::make_unique<AlsaInputPort> (identifier, listener);
    return port->isValid() ? std::move (port) : nullptr;
}

MidiOutputPort::Ptr AlsaMidiBackend::openOutput (const juce::String& name)
{
    if (! checkSequencer())
        return {};

    const auto identifier = identifierFor (juce::MidiOutput::getAvailableDevices(), name);

    if (identifier.isEmpty())
        return {};

    if (auto output = juce::MidiOutput::openDevice (identifier))
        return new AlsaOutputPort (std::move (output));

    return {};
}

} // namespace deduvave
