/*
 * Keeps one client on a JACK server and moves audio between its ports and a JUCE callback. open()
 * registers a port per channel of the two named clients, activate() installs the server's
 * callbacks, makes the connections and reads the latencies, and close() ends it all. A channel has
 * the same index in the channel names, the port arrays and the channel bit sets. The server's
 * audio thread enters through process(), which shares the callback and the active ports with
 * setCallback() under one lock; notifications reach the listener under another.
 */
#include "devices/JackClient.h"

namespace deduvave
{

namespace
{
    // The port list belongs to the library's allocator, so it goes back through the library's own
    // free function. A null list never reaches this deleter, since unique_ptr skips it.
    struct FreeJackList
    {
        const JackLibrary* jack;
        void operator() (const char** names) const noexcept { jack->free (names); }
    };

    using JackList = std::unique_ptr<const char*, FreeJackList>;

    /** The full names of every audio port of that direction ("client:port"). */
    JackList audioPorts (const JackLibrary& jack, jack_client_t* client, bool forInput)
    {
        // A capture port is the source of a signal: an output port in the server's terms.
        return JackList (jack.get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                         forInput ? JackPortIsOutput : JackPortIsInput),
                         FreeJackList { &jack });
    }

    // Both split at the first colon, so later colons stay in the channel name: "a:b:c" gives owner
    // "a" and channel "b:c".
    juce::String ownerOf (const char* portName)   { return juce::String::fromUTF8 (portName).upToFirstOccurrenceOf (":", false, false); }
    juce::String channelOf (const char* portName) { return juce::String::fromUTF8 (portName).fromFirstOccurrenceOf (":", false, false); }
}

JackClient::JackClient (juce::String server, juce::String inputClient, juce::String outputClient)
    : jack (JackLibrary::get()),
      serverName (std::move (server)),
      inputClientName (std::move (inputClient)),
      outputClientName (std::move (outputClient))
{
}

JackClient::~JackClient()
{
    jassert (client == nullptr);   // close() ran
}

jack_client_t* JackClient::openClient (const JackLibrary& jack, const char* name, const juce::String& serverName)
{
    jack_status_t status {};

    if (serverName.isEmpty())
        return jack.client_open (name, JackNoStartServer, &status);

    // The server name travels as a variadic argument, which the library reads only when
    // JackServerName is set.
    return jack.client_open (name, (jack_options_t) (JackNoStartServer | JackServerName), &status, serverName.toRawUTF8());
}

juce::StringArray JackClient::listClients (const JackLibrary& jack, jack_client_t* client, bool forInput)
{
    juce::StringArray names;

    // The list ends with a null pointer. A client with several ports is entered once, at the
    // position of its first port.
    if (auto ports = audioPorts (jack, client, forInput))
        for (auto** name = ports.get(); *name != nullptr; ++name)
            if (const auto owner = ownerOf (*name); owner != clientName)
                names.addIfNotAlreadyThere (owner);

    return names;
}

juce::StringArray JackClient::channelNamesOf (const juce::String& ownerName, bool forInput) const
{
    juce::StringArray names;

    // An empty name means that side is not used; it gets no channels and therefore no ports.
    if (ownerName.isNotEmpty())
        if (auto ports = audioPorts (*jack, client, forInput))
            for (auto** name = ports.get(); *name != nullptr; ++name)
                if (ownerOf (*name) == ownerName)
                    names.add (channelOf (*name));

    return names;
}

juce::String JackClient::open()
{
    if (jack == nullptr)
        return "The JACK library is not installed";

    client = openClient (*jack, clientName, serverName);

    if (client == nullptr)
        return "No JACK server is running";

    facts.inputChannelNames = channelNamesOf (inputClientName, true);
    facts.outputChannelNames = channelNamesOf (outputClientName, false);
    facts.sampleRate = (double) jack->get_sample_rate (client);
    facts.bufferSize = (int) jack->get_buffer_size (client);

    // Port names count from one while the array counts from zero: three channels give in_1 to in_3
    // at indices 0 to 2.
    for (int i = 0; i < facts.inputChannelNames.size(); ++i)
        inputPorts.add (jack->port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

    for (int i = 0; i < facts.outputChannelNames.size(); ++i)
        outputPorts.add (jack->port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                              JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

    // The client is already open when this error returns, so close() is still needed before
    // destruction.
    if (inputPorts.contains (nullptr) || outputPorts.contains (nullptr))
        return "The JACK server refused to register the program's ports";

    // The audio thread only fills these, never grows them.
    activeInputPorts.ensureStorageAllocated (inputPorts.size());
    activeOutputPorts.ensureStorageAllocated (outputPorts.size());
    // The spare slot keeps the block allocated even when a side has no ports.
    inputBuffers.calloc ((size_t) inputPorts.size() + 1);
    outputBuffers.calloc ((size_t) outputPorts.size() + 1);
    return {};
}

juce::String JackClient::activate (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels)
{
    if (client == nullptr || serverGone.load())
        return "No JACK server is running";

    // JACK accepts new callbacks only while the client is inactive. Deactivating also drops the
    // connections of an earlier choice, so only the new ones remain.
    deactivate();
    xruns.store (0, std::memory_order_relaxed);
    jack->set_process_callback (client, processCallback, this);
    jack->set_port_connect_callback (client, portConnectCallback, this);
    jack->set_xrun_callback (client, xrunCallback, this);
    jack->on_shutdown (client, shutdownCallback, this);

    if (jack->activate (client) != 0)
        return "The JACK server refused to start the program's client";

    // Set before connecting and before readConnections(), which reports nothing for an inactive
    // client.
    active = true;

    const auto connectChannels = [&] (const juce::String& ownerName, bool forInput, const juce::BigInteger& chosen,
                                      const juce::Array<jack_port_t*>& ours)
    {
        if (auto ports = audioPorts (*jack, client, forInput))
        {
            // Counts the owner's ports only, chosen or not, to stay in step with the order open()
            // saw. With ports a:x, b:x, a:y, owner "a" and only bit 1 chosen, b:x is passed over
            // uncounted, a:x takes index 0 unconnected, and a:y is joined to our port 1.
            int index = 0;

            for (auto** name = ports.get(); *name != nullptr; ++name)
            {
                if (ownerOf (*name) != ownerName)
                    continue;

                // The size check leaves out ports the owner has added since open(), as they have
                // no counterpart here.
                if (chosen[index] && index < ours.size())
                {
                    // JACK wants the source first and the destination second, hence the swapped
                    // arguments for the two directions.
                    if (forInput)
                        jack->connect (client, *name, jack->port_name (ours[index]));
                    else
                        jack->connect (client, jack->port_name (ours[index]), *name);
                }

                ++index;
            }
        }
    };

    connectChannels (inputClientName, true, inputChannels, inputPorts);
    connectChannels (outputClientName, false, outputChannels, outputPorts);

    // Takes the worst case over the ports: maxima of 256 and 512 give 512, and no ports give 0. It
    // runs after connecting because a port's latency depends on what it is connected to.
    const auto latencyOf = [&] (const juce::Array<jack_port_t*>& ports, jack_latency_callback_mode_t mode)
    {
        jack_nframes_t most = 0;

        for (auto* port : ports)
        {
            jack_latency_range_t range {};
            jack->port_get_latency_range (port, mode, &range);
            most = juce::jmax (most, range.max);
        }

        return (int) most;
    };

    facts.inputLatency = latencyOf (inputPorts, JackCaptureLatency);
    facts.outputLatency = latencyOf (outputPorts, JackPlaybackLatency);
    readConnections();
    return {};
}

void JackClient::readConnections()
{
    // Cleared before the early return, so a lost server leaves both sets empty rather than stale.
    connectedInputs.clear();
    connectedOutputs.clear();

    if (client == nullptr || ! active || serverGone.load())
        return;

    // Any connection counts, including those made by other programs, not just the ones activate()
    // made.
    for (int i = 0; i < inputPorts.size(); ++i)
        if (jack->port_connected (inputPorts.getUnchecked (i)) > 0)
            connectedInputs.setBit (i);

    for (int i = 0; i < outputPorts.size(); ++i)
        if (jack->port_connected (outputPorts.getUnchecked (i)) > 0)
            connectedOutputs.setBit (i);
}

void JackClient::deactivate()
{
    if (client == nullptr || ! active)
        return;

    // After a shutdown the library call is skipped, but the flag is still reset.
    if (! serverGone.load())
        jack->deactivate (client);

    active = false;
}

void JackClient::close()
{
    // Goes first so that the disconnections caused by deactivating no longer reach the listener.
    setListener (nullptr);

    if (client == nullptr)
        return;

    deactivate();
    jack->client_close (client);
    client = nullptr;
}

//==============================================================================
juce::AudioIODeviceCallback* JackClient::setCallback (juce::AudioIODeviceCallback* newCallback,
                                                      const juce::BigInteger& activeInputs,
                                                      const juce::BigInteger& activeOutputs)
{
    // Waits for a running process() to finish, so the returned callback is no longer in use once
    // this method returns.
    const juce::ScopedLock sl (callbackLock);

    activeInputPorts.clearQuick();
    activeOutputPorts.clearQuick();

    // The active ports are packed: with bits 0 and 2 set, the callback sees them as channels 0 and
    // 1.
    for (int i = 0; i < inputPorts.size(); ++i)
        if (activeInputs[i])
            activeInputPorts.add (inputPorts.getUnchecked (i));

    for (int i = 0; i < outputPorts.size(); ++i)
        if (activeOutputs[i])
            activeOutputPorts.add (outputPorts.getUnchecked (i));

    std::swap (callback, newCallback);
    return newCallback;
}

void JackClient::process (jack_nframes_t numSamples)
{
    const juce::ScopedLock sl (callbackLock);

    // Without a callback the outputs must still be written, since a JACK buffer may hold old data
    // that would be heard.
    if (callback == nullptr)
    {
        for (auto* port : outputPorts)
            if (auto* out = static_cast<float*> (jack->port_get_buffer (port, numSamples)))
                juce::zeromem (out, sizeof (float) * numSamples);

        return;
    }

    // Buffers are fetched anew in each cycle, because JACK may move them between cycles. Null ones
    // are skipped without leaving a gap.
    int numIns = 0, numOuts = 0;

    for (auto* port : activeInputPorts)
        if (auto* in = static_cast<float*> (jack->port_get_buffer (port, numSamples)))
            inputBuffers[numIns++] = in;

    for (auto* port : activeOutputPorts)
        if (auto* out = static_cast<float*> (jack->port_get_buffer (port, numSamples)))
            outputBuffers[numOuts++] = out;

    // Called with no channel too: a set-up for MIDI alone still runs the graph at the server's pace.
    callback->audioDeviceIOCallbackWithContext (inputBuffers.getData(), numIns, outputBuffers.getData(), numOuts,
                                                (int) numSamples, {});
}

int JackClient::processCallback (jack_nframes_t numSamples, void* self)
{
    static_cast<JackClient*> (self)->process (numSamples);
    return 0;
}

int JackClient::xrunCallback (void* self)
{
    static_cast<JackClient*> (self)->xruns.fetch_add (1, std::memory_order_relaxed);
    return 0;
}

//==============================================================================
void JackClient::setListener (Listener* newListener)
{
    const std::lock_guard<std::mutex> lock (listenerMutex);
    listener = newListener;
}

void JackClient::portConnectCallback (jack_port_id_t, jack_port_id_t, int, void* self)
{
    auto& owner = *static_cast<JackClient*> (self);
    // Held during the call, which is what lets setListener() wait out a running notification. The
    // listener must not call setListener() from inside it, as this mutex is not recursive.
    const std::lock_guard<std::mutex> lock (owner.listenerMutex);

    if (owner.listener != nullptr)
        owner.listener->jackConnectionsChanged();
}

void JackClient::shutdownCallback (void* self)
{
    auto& owner = *static_cast<JackClient*> (self);
    // Stored before the listener is told, so whatever it triggers already finds the server marked
    // as gone.
    owner.serverGone.store (true);
    const std::lock_guard<std::mutex> lock (owner.listenerMutex);

    if (owner.listener != nullptr)
        owner.listener->jackServerShutDown();
}

} // namespace deduvave
