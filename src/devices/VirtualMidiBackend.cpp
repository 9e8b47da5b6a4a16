/*
 * Carries MIDI between named endpoints and the ports opened on them, all inside the process. For
 * an input, sendToInput() stamps a message and queues a copy on every open port, and each port's
 * own thread hands it to its listener. For an output, the port writes into the endpoint's byte
 * ring, which readOutput() and waitForOutput() empty. The backend's lists and the ports share
 * ownership of the endpoints, so an endpoint taken off a list lives on while a port uses it. Locks
 * are taken in the order portsLock, then queueLock; the backend's own lock is released before
 * either.
 */
#include "devices/VirtualMidiBackend.h"

#include <deque>

namespace deduvave
{

namespace
{
    class VirtualInputPort;
}

struct VirtualMidiBackend::InputEndpoint
{
    explicit InputEndpoint (const juce::String& n) : name (n) {}

    const juce::String name;
    // Guards openPorts and is held while messages are queued, so a port cannot be destroyed while
    // a sender is using it.
    std::mutex portsLock;
    // Not owned: a port adds itself in its constructor and takes itself out in its destructor.
    std::vector<VirtualInputPort*> openPorts;
};

/** Byte ring of records [int32 size][double time][size bytes]: one writer at a
    time (the send lock of the port, and the writeLock between ports), one reader. */
struct VirtualMidiBackend::OutputEndpoint
{
    // 262144 bytes. AbstractFifo keeps one of them free, so 262143 can be filled: 17476 three-byte
    // messages at 15 bytes a record.
    static constexpr int capacityBytes = 1 << 18;
    // 4 + 8 = 12 bytes. The fields are copied one by one, so no struct padding gets into the ring.
    static constexpr int headerBytes = (int) (sizeof (juce::int32) + sizeof (double));

    explicit OutputEndpoint (const juce::String& n) : name (n), storage ((size_t) capacityBytes) {}

    void write (const juce::MidiBuffer& buffer) noexcept
    {
        // Several ports may be open on one output, and AbstractFifo allows a single writer at a
        // time. Readers don't take this lock.
        const juce::SpinLock::ScopedLockType sl (writeLock);

        for (const auto metadata : buffer)
        {
            const auto size = (juce::int32) metadata.numBytes;

            // Tested for the whole record before its first byte goes in, so an event is stored in
            // full or not at all. A shorter event later in the same buffer may still fit.
            if (fifo.getFreeSpace() < headerBytes + size)
            {
                // Relaxed is enough: the counter orders no other data.
                dropped.fetch_add (1, std::memory_order_relaxed);
                continue;
            }

            const auto time = (double) metadata.samplePosition;
            put (&size, sizeof (size));
            put (&time, sizeof (time));
            put (metadata.data, (int) size);
        }
    }

    std::vector<juce::MidiMessage> readAll()
    {
        // AbstractFifo allows a single reader at a time, so all reading methods share this lock.
        const std::lock_guard<std::mutex> rl (readLock);
        std::vector<juce::MidiMessage> result;

        while (fifo.getNumReady() >= headerBytes)
        {
            juce::int32 size = 0;
            double time = 0;
            get (&size, sizeof (size));
            get (&time, sizeof (time));

            juce::HeapBlock<juce::uint8> bytes ((size_t) juce::jmax (1, (int) size));
            get (bytes.get(), (int) size);
            result.emplace_back (bytes.get(), (int) size, time);
        }

        return result;
    }

    // Counts by hopping from header to header. With 30 bytes ready that hold two three-byte
    // messages, offset goes 0, 15, 30 and the count is 2. The read lock keeps the read position
    // still during the walk.
    int countReady()
    {
        const std::lock_guard<std::mutex> rl (readLock);
        int count = 0;
        const auto available = fifo.getNumReady();

        // Walk the headers without consuming them.
        int offset = 0;
        while (available - offset >= headerBytes)
        {
            juce::int32 size = 0;
            peek (offset, &size, sizeof (size));
            offset += headerBytes + (int) size;
            ++count;
        }

        return count;
    }

    const juce::String name;
    std::vector<juce::uint8> storage;
    juce::AbstractFifo fifo { capacityBytes };
    juce::SpinLock writeLock;
    std::mutex readLock;
    std::atomic<int> dropped { 0 };

private:
    // Copies in up to two parts, as the free region may wrap round the end of the storage. Eight
    // bytes starting at index 262140 go as four to the end and four from index 0. The scope object
    // moves the write position when it is destroyed, after the copying.
    void put (const void* source, int numBytes) noexcept
    {
        const auto scope = fifo.write (numBytes);
        auto* src = static_cast<const juce::uint8*> (source);

        if (scope.blockSize1 > 0) std::memcpy (storage.data() + scope.startIndex1, src, (size_t) scope.blockSize1);
        if (scope.blockSize2 > 0) std::memcpy (storage.data() + scope.startIndex2, src + scope.blockSize1, (size_t) scope.blockSize2);
    }

    // The counterpart of put(): the bytes are given back to the writer only when the scope object
    // is destroyed, after they have been copied out.
    void get (void* dest, int numBytes) noexcept
    {
        const auto scope = fifo.read (numBytes);
        auto* dst = static_cast<juce::uint8*> (dest);

        if (scope.blockSize1 > 0) std::memcpy (dst, storage.data() + scope.startIndex1, (size_t) scope.blockSize1);
        if (scope.blockSize2 > 0) std::memcpy (dst + scope.blockSize1, storage.data() + scope.startIndex2, (size_t) scope.blockSize2);
    }

    // Reads numBytes that lie offset bytes past the read position. prepareToRead() without
    // finishedRead() consumes nothing. It has to ask for everything up to the end of the wanted
    // bytes; with offset 15, four bytes and size1 17, k = 15 and 16 come from the first block, and
    // k = 17 and 18 are the first two bytes of the second.
    void peek (int offset, void* dest, int numBytes) const noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (offset + numBytes, start1, size1, start2, size2);
        auto* dst = static_cast<juce::uint8*> (dest);

        for (int i = 0; i < numBytes; ++i)
        {
            const auto k = offset + i;
            dst[i] = k < size1 ? storage[(size_t) (start1 + k)] : storage[(size_t) (start2 + k - size1)];
        }
    }
};

namespace
{
    /** Delivers on its own thread what the endpoint is fed, while started. */
    class VirtualInputPort final : public MidiInputPort,
                                   private juce::Thread
    {
    public:
        VirtualInputPort (std::shared_ptr<VirtualMidiBackend::InputEndpoint> e, MidiInputPort::Listener& l)
            : juce::Thread ("virtual midi in"), endpoint (std::move (e)), listener (l)
        {
            // From here on senders see the port, but enqueue() drops what they send until start()
            // is called.
            const std::lock_guard<std::mutex> sl (endpoint->portsLock);
            endpoint->openPorts.push_back (this);
        }

        ~VirtualInputPort() override
        {
            {
                // Leaves the endpoint first: once this lock is released no sender can reach the
                // port, and stop() can then end the thread while the members it uses still exist.
                const std::lock_guard<std::mutex> sl (endpoint->portsLock);
                auto& ports = endpoint->openPorts;
                ports.erase (std::remove (ports.begin(), ports.end(), this), ports.end());
            }

            stop();
        }

        juce::String getName() const override { return endpoint->name; }

        void start() override
        {
            // Set before the thread starts, since run() delivers nothing while it is false.
            started.store (true);

            if (! isThreadRunning())
                startThread (juce::Thread::Priority::high);
        }

        void stop() override
        {
            // Clearing the flag makes enqueue() refuse new messages and run() give up the one in
            // hand. notify() ends the wait at once, and a listener call still in progress gets up
            // to two seconds to return.
            started.store (false);
            signalThreadShouldExit();
            notify();
            stopThread (2000);

            // What was not delivered is thrown away, so a later start() does not play old
            // messages.
            const std::lock_guard<std::mutex> ql (queueLock);
            queue.clear();
        }

        /** Called by the backend under the endpoint's lock. */
        void enqueue (const juce::MidiMessage& message)
        {
            if (! started.load())
                return;

            {
                const std::lock_guard<std::mutex> ql (queueLock);
                queue.push_back (message);
            }

            // Called after the queue lock is released, so the woken thread does not run straight
            // into it.
            notify();
        }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                // Returns as soon as notify() is called, and after 50 ms otherwise.
                wait (50);

                // Empties the whole queue on each wake, because several notify() calls may merge
                // into one.
                for (;;)
                {
                    juce::MidiMessage message;

                    {
                        // Held only while a message is taken out. The listener runs without it, so
                        // senders can go on queueing during a slow callback.
                        const std::lock_guard<std::mutex> ql (queueLock);

                        if (queue.empty())
                            break;

                        message = std::move (queue.front());
                        queue.pop_front();
                    }

                    // Looked at again for each message, so a stop in the middle of a burst ends
                    // delivery before the next callback.
                    if (threadShouldExit() || ! started.load())
                        break;

                    listener.handleIncomingMidiMessage (*this, message);
                }
            }
        }

        // Shared ownership keeps the endpoint valid after removeInput() has dropped it from the
        // backend's list.
        const std::shared_ptr<VirtualMidiBackend::InputEndpoint> endpoint;
        MidiInputPort::Listener& listener;
        std::atomic<bool> started { false };
        std::mutex queueLock;
        std::deque<juce::MidiMessage> queue;
    };

    class VirtualOutputPort final : public MidiOutputPort
    {
    public:
        // Bases are initialised before members, so e->name is read before e is moved from.
        explicit VirtualOutputPort (std::shared_ptr<VirtualMidiBackend::OutputEndpoint> e)
            : MidiOutputPort (e->name), endpoint (std::move (e)) {}

        // Called here because a virtual call no longer reaches the closeDevice() below once this
        // destructor has finished.
        ~VirtualOutputPort() override { close(); }

    private:
        void sendToDevice (const juce::MidiBuffer& buffer) override { endpoint->write (buffer); }
        void closeDevice() override { endpoint.reset(); }

        std::shared_ptr<VirtualMidiBackend::OutputEndpoint> endpoint;
    };

    // Callers hold the backend's lock. The result is an owning pointer, usable after the lock is
    // released, or null when no name matches exactly.
    template <typename Endpoint>
    std::shared_ptr<Endpoint> findIn (const std::vector<std::shared_ptr<Endpoint>>& list, const juce::String& name)
    {
        for (auto& e : list)
            if (e->name == name)
                return e;

        return {};
    }

    template <typename Endpoint>
    void removeFrom (std::vector<std::shared_ptr<Endpoint>>& list, const juce::String& name)
    {
        list.erase (std::remove_if (list.begin(), list.end(), [&] (auto& e) { return e->name == name; }), list.end());
    }

    template <typename Endpoint>
    juce::StringArray namesIn (const std::vector<std::shared_ptr<Endpoint>>& list)
    {
        juce::StringArray names;

        for (auto& e : list)
            names.add (e->name);

        return names;
    }
}

VirtualMidiBackend::VirtualMidiBackend() = default;
VirtualMidiBackend::~VirtualMidiBackend() = default;

std::shared_ptr<VirtualMidiBackend> VirtualMidiBackend::getShared()
{
    // A function-local static: created once, on the first call, even when several threads make it
    // together.
    static const auto shared = std::make_shared<VirtualMidiBackend>();
    return shared;
}

bool VirtualMidiBackend::createInput (const juce::String& name)
{
    const std::lock_guard<std::mutex> sl (lock);

    // Names must be unique within a list, as lookups return the first match. The test and the
    // insertion share one lock, so two threads cannot both add the same name. An input and an
    // output may have the same name.
    if (name.isEmpty() || findIn (inputs, name) != nullptr)
        return false;

    inputs.push_back (std::make_shared<InputEndpoint> (name));
    return true;
}

bool VirtualMidiBackend::createOutput (const juce::String& name)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (name.isEmpty() || findIn (outputs, name) != nullptr)
        return false;

    outputs.push_back (std::make_shared<OutputEndpoint> (name));
    return true;
}

void VirtualMidiBackend::removeInput (const juce::String& name)
{
    const std::lock_guard<std::mutex> sl (lock);
    removeFrom (inputs, name);
}

void VirtualMidiBackend::removeOutput (const juce::String& name)
{
    const std::lock_guard<std::mutex> sl (lock);
    removeFrom (outputs, name);
}

std::shared_ptr<VirtualMidiBackend::InputEndpoint> VirtualMidiBackend::findInput (const juce::String& name)
{
    const std::lock_guard<std::mutex> sl (lock);
    return findIn (inputs, name);
}

std::shared_ptr<VirtualMidiBackend::OutputEndpoint> VirtualMidiBackend::findOutput (const juce::String& name)
{
    const std::lock_guard<std::mutex> sl (lock);
    return findIn (outputs, name);
}

int VirtualMidiBackend::createPorts (const juce::String& inputNames, const juce::String& outputNames)
{
    // "A, ,B" yields "A" and "B": blanks round names go, and so do empty entries. A comma inside
    // double quotes does not split.
    const auto split = [] (const juce::String& list)
    {
        juce::StringArray names;
        names.addTokens (list, ",", "\"");
        names.trim();
        names.removeEmptyStrings();
        return names;
    };

    // Counts only ports that were really added: "A,A" gives 1.
    int created = 0;

    for (auto& name : split (inputNames))
        created += createInput (name) ? 1 : 0;

    for (auto& name : split (outputNames))
        created += createOutput (name) ? 1 : 0;

    return created;
}

int VirtualMidiBackend::createPortsFromEnvironment()
{
    // An unset variable reads as an empty list and creates nothing.
    return createPorts (juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_VIRTUAL_MIDI_INPUTS", {}),
                        juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_VIRTUAL_MIDI_OUTPUTS", {}));
}

bool VirtualMidiBackend::sendToInput (const juce::String& name, const juce::MidiMessage& message)
{
    auto endpoint = findInput (name);

    if (endpoint == nullptr)
        return false;

    // The message is copied because the caller's is const. One stamp is taken for all ports, in
    // seconds.
    juce::MidiMessage stamped (message);
    stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);

    const std::lock_guard<std::mutex> sl (endpoint->portsLock);

    for (auto* port : endpoint->openPorts)
        port->enqueue (stamped);

    return true;
}

std::vector<juce::MidiMessage> VirtualMidiBackend::readOutput (const juce::String& name)
{
    if (auto endpoint = findOutput (name))
        return endpoint->readAll();

    return {};
}

std::vector<juce::MidiMessage> VirtualMidiBackend::waitForOutput (const juce::String& name, int count, int timeoutMs)
{
    // Looked up once and held, so removing the output during the wait does not invalidate it.
    auto endpoint = findOutput (name);

    if (endpoint == nullptr)
        return {};

    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // Polls about once a millisecond. When the time runs out the messages that did arrive are
    // returned, which may be fewer than count.
    while (endpoint->countReady() < count && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep (1);

    return endpoint->readAll();
}

int VirtualMidiBackend::getNumDroppedOutputEvents (const juce::String& name)
{
    if (auto endpoint = findOutput (name))
        return endpoint->dropped.load();

    return 0;
}

juce::StringArray VirtualMidiBackend::getInputNames()
{
    const std::lock_guard<std::mutex> sl (lock);
    return namesIn (inputs);
}

juce::StringArray VirtualMidiBackend::getOutputNames()
{
    const std::lock_guard<std::mutex> sl (lock);
    return namesIn (outputs);
}

std::unique_ptr<MidiInputPort> VirtualMidiBackend::openInput (const juce::String& name, MidiInputPort::Listener& listener)
{
    // The port comes back not yet started. Several ports may be opened on one input, and each gets
    // every message.
    if (auto endpoint = findInput (name))
        return std::make_unique<VirtualInputPort> (std::move (endpoint), listener);

    return {};
}

MidiOutputPort::Ptr VirtualMidiBackend::openOutput (const juce::String& name)
{
    if (auto endpoint = findOutput (name))
        return new VirtualOutputPort (std::move (endpoint));

    return {};
}

} // namespace deduvave
