/*
 * Opens and closes MIDI ports by name and passes incoming messages to the registered callbacks.
 * The port lists change only on the message thread and have no lock; the callback list is also
 * read by deliver() on the input threads, so changes to it take callbackLock. Callbacks are
 * matched by device name and not by port object, so closing an input leaves its registrations in
 * place and they work again once it is reopened.
 */
#include "devices/EnabledMidiPorts.h"

#include "engine/threads/ThreadChecks.h"

#include <algorithm>

namespace deduvave
{

EnabledMidiPorts::EnabledMidiPorts (MidiPortLayer::Backends backends)
    : layer (std::move (backends))
{
}

EnabledMidiPorts::~EnabledMidiPorts()
{
    closeAll();
}

void EnabledMidiPorts::closeAll()
{
    activity.inputsClosed += (int) enabledInputs.size();
    enabledInputs.clear();

    for (auto* output : enabledOutputs)
    {
        // Clearing the array only drops this class's references, and a sink handed out earlier
        // keeps its port alive, so each port is closed explicitly.
        output->close();
        ++activity.outputsClosed;
    }

    enabledOutputs.clear();
}

// True does not mean that the port is open: an absent name, a failed open and disabling a port
// that was not enabled return true as well. isInputEnabled() tells the outcome.
bool EnabledMidiPorts::setInputEnabled (const juce::String& name, bool enabled, MidiInputPort::Listener& listener)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    const auto found = isInputEnabled (name);

    if (found && enabled)
        return false;

    if (found)
    {
        // Destroying a port stops it and waits for a delivery in progress.
        for (auto i = enabledInputs.size(); i-- > 0;)
            if (enabledInputs[i]->getName() == name)
            {
                // callbackLock must not be held here, since the delivery being waited for may
                // itself need it in deliver().
                enabledInputs.erase (enabledInputs.begin() + (std::ptrdiff_t) i);
                ++activity.inputsClosed;
            }
    }
    else if (enabled && layer.getInputNames().contains (name))
    {
        if (auto port = layer.openInput (name, listener))
        {
            port->start();
            enabledInputs.push_back (std::move (port));
            ++activity.inputsOpened;
        }
    }

    return true;
}

bool EnabledMidiPorts::isInputEnabled (const juce::String& name) const
{
    return std::any_of (enabledInputs.begin(), enabledInputs.end(),
                        [&] (auto& port) { return port->getName() == name; });
}

juce::StringArray EnabledMidiPorts::getEnabledInputs() const
{
    juce::StringArray names;

    for (auto& port : enabledInputs)
        names.add (port->getName());

    return names;
}

bool EnabledMidiPorts::setOutputEnabled (const juce::String& name, bool enabled)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    const auto found = isOutputEnabled (name);

    if (found && enabled)
        return false;

    if (found)
    {
        for (int i = enabledOutputs.size(); --i >= 0;)
        {
            if (auto* port = enabledOutputs.getObjectPointerUnchecked (i); port->getName() == name)
            {
                // Closed before removal, because remove() may release the last reference and
                // destroy the port.
                port->close();   // a node still holding it now sends nothing
                enabledOutputs.remove (i);
                ++activity.outputsClosed;
            }
        }
    }
    else if (enabled && layer.getOutputNames().contains (name))
    {
        if (auto port = layer.openOutput (name))
        {
            enabledOutputs.add (port);
            ++activity.outputsOpened;
        }
    }

    return true;
}

juce::StringArray EnabledMidiPorts::getEnabledOutputs() const
{
    juce::StringArray names;

    for (auto* port : enabledOutputs)
        names.add (port->getName());

    return names;
}

// Null when no enabled output has that name, which is what isOutputEnabled() tests. The caller
// shares ownership, so the object outlives a later disabling, but closed.
MidiOutputSink::Ptr EnabledMidiPorts::getOutputSink (const juce::String& name) const
{
    for (auto* port : enabledOutputs)
        if (port->getName() == name)
            return MidiOutputSink::Ptr (port);

    return {};
}

juce::Array<MidiOutputSink::Ptr> EnabledMidiPorts::getEnabledOutputSinks() const
{
    juce::Array<MidiOutputSink::Ptr> sinks;

    for (auto* port : enabledOutputs)
        sinks.add (MidiOutputSink::Ptr (port));

    return sinks;
}

void EnabledMidiPorts::addCallback (const juce::String& deviceName, juce::MidiInputCallback* callback)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    jassert (callback != nullptr);

    if (callback == nullptr)
        return;

    // Removing first keeps the pair single. It happens before the enabled check, so adding again
    // for a disabled input drops the earlier registration, and a repeated add counts as one
    // removal and one addition.
    removeCallback (deviceName, callback);

    if (deviceName.isNotEmpty() && ! isInputEnabled (deviceName))
        return;

    {
        const juce::ScopedLock sl (callbackLock);
        callbacks.add ({ deviceName, callback });
    }
    ++activity.callbacksAdded;
}

// An empty name is no wildcard here: it matches only registrations made for every input. Since
// deliver() holds the lock while it calls, a callback removed here is not running through that
// registration once this returns.
void EnabledMidiPorts::removeCallback (const juce::String& deviceName, juce::MidiInputCallback* callback)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // The search needs no lock because only this thread changes the list. Going backwards keeps
    // the remaining indices valid after a removal.
    for (int i = callbacks.size(); --i >= 0;)
    {
        const auto& info = callbacks.getReference (i);

        if (info.deviceName == deviceName && (callback == nullptr || info.callback == callback))
        {
            {
                const juce::ScopedLock sl (callbackLock);
                callbacks.remove (i);
            }
            ++activity.callbacksRemoved;
        }
    }
}

void EnabledMidiPorts::deliver (MidiInputPort& source, const juce::MidiMessage& message)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;

    if (message.getRawDataSize() > 0 && message.getRawData()[0] == 0xfe)
        return;   // active sensing

    const auto sourceName = source.getName();
    auto* juceInput = source.getJuceInput();

    // Held through all the calls, so a callback must not wait for the message thread, which may be
    // waiting for this lock. One registered under both "" and this port's name gets the message
    // twice.
    const juce::ScopedLock sl (callbackLock);

    for (auto& info : callbacks)
        if (info.deviceName.isEmpty() || info.deviceName == sourceName)
            info.callback->handleIncomingMidiMessage (juceInput, message);
}

} // namespace deduvave
