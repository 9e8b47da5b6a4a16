#pragma once

#include "devices/JackLibrary.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <mutex>

namespace deduvave
{

/** One client of a JACK server: its ports, and the audio callback it drives.

    Threads:
    - the methods marked "helper thread" talk to the server and run only on JackCallThread,
      one at a time; their results are read by the owner only after the call returned in time;
    - process() runs on the server's audio thread, under the callback lock, and never waits
      for anything else;
    - setCallback() and setListener() run on the message thread;
    - the port and shutdown notifications arrive on the library's own thread.
    The owner shares the client with the jobs it queues, so a job that outlives its caller
    still has its client; close() is the last job. */
class JackClient
{
public:
    /** Told on the library's thread that connections changed or the server went away. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void jackConnectionsChanged() = 0;
        virtual void jackServerShutDown() = 0;
    };

    /** What open() learnt of the server. */
    struct Facts
    {
        juce::StringArray inputChannelNames, outputChannelNames;
        double sampleRate = 0;
        int bufferSize = 0;
        int inputLatency = 0, outputLatency = 0;
    };

    JackClient (juce::String serverName, juce::String inputClientName, juce::String outputClientName);
    ~JackClient();

    /** The name under which the program's clients register. */
    static constexpr const char* clientName = "Deduvave Veduroz";

    /** Helper thread: opens a client on the server (not starting one) and registers one port per
        channel of the named clients. Returns "" or the error. */
    juce::String open();

    /** Helper thread: activates the client and connects the chosen channels. Returns "" or the error. */
    juce::String activate (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels);

    /** Helper thread: reads which of the ports are connected into the connected sets. */
    void readConnections();

    /** Helper thread: stops the server calling process(). */
    void deactivate();

    /** Helper thread: deactivates and closes the client. The last call. */
    void close();

    const Facts& getFacts() const noexcept                       { return facts; }
    const juce::BigInteger& getConnectedInputs() const noexcept  { return connectedInputs; }
    const juce::BigInteger& getConnectedOutputs() const noexcept { return connectedOutputs; }

    /** Message thread: the callback process() drives from now on, and the channels it is given;
        returns the previous callback. */
    juce::AudioIODeviceCallback* setCallback (juce::AudioIODeviceCallback* callback,
                                              const juce::BigInteger& activeInputs, const juce::BigInteger& activeOutputs);

    /** Message thread: who hears the notifications (null: nobody). Returns once no notification
        reaches the previous one. */
    void setListener (Listener* listener);

    int getXRunCount() const noexcept { return xruns.load (std::memory_order_relaxed); }

    /** Lists the clients that own ports of that direction (input = capture ports, whose
        signal flows out of them), without ours. Helper thread. */
    static juce::StringArray listClients (const JackLibrary& jack, jack_client_t* client, bool forInput);

    /** Opens a client that does not start a server; the server name may be empty (the default). */
    static jack_client_t* openClient (const JackLibrary& jack, const char* name, const juce::String& serverName);

private:
    void process (jack_nframes_t numSamples);
    juce::StringArray channelNamesOf (const juce::String& ownerName, bool forInput) const;

    static int processCallback (jack_nframes_t numSamples, void* self);
    static int xrunCallback (void* self);
    static void portConnectCallback (jack_port_id_t, jack_port_id_t, int, void* self);
    static void shutdownCallback (void* self);

    const JackLibrary* const jack;
    const juce::String serverName, inputClientName, outputClientName;
    jack_client_t* client = nullptr;
    bool active = false;
    Facts facts;
    juce::Array<jack_port_t*> inputPorts, outputPorts;
    juce::BigInteger connectedInputs, connectedOutputs;

    // Shared with the audio thread, under the callback lock.
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::Array<jack_port_t*> activeInputPorts, activeOutputPorts;   // sized once in open()
    juce::HeapBlock<float*> inputBuffers, outputBuffers;
    int numActiveInputs = 0, numActiveOutputs = 0;

    std::atomic<int> xruns { 0 };
    std::atomic<bool> serverGone { false };   // after a shutdown only closing the client is allowed

    std::mutex listenerMutex;
    Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE (JackClient)
};

} // namespace deduvave
