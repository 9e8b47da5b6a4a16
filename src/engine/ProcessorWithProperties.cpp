#include "engine/ProcessorWithProperties.h"

#include "engine/HandOverPoll.h"
#include "engine/PropertyMonitor.h"
#include "engine/ThreadChecks.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace deduvave
{

/** Changes made off the message thread, handed over without allocating: the slots are
    preallocated, writers copy strings and vars by reference count, and the message thread
    empties each slot after reading it so no memory is ever freed on the writer's side.

    The message thread collects them by polling (see PendingCollector) rather than being posted to:
    posting a message allocates in JUCE's Linux message queue, and the writer may be the
    audio thread. */
class ProcessorWithProperties::PendingQueue
{
public:
    explicit PendingQueue (ProcessorWithProperties& ownerToUse);
    ~PendingQueue();

    /** Any non-message thread. Returns false when the queue is full. */
    bool push (const juce::String& name, const juce::var& oldValue, const juce::var& newValue, bool notify)
    {
        bool stored = false;
        {
            // Several threads may write; the reader is always the message thread.
            const juce::SpinLock::ScopedLockType sl (writeLock);
            const auto scope = fifo.write (1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
            {
                // Remember whether a lost change asked to be announced.
                lostChanges.fetch_or (lost | (notify ? lostWithNotify : 0), std::memory_order_release);
            }
            else
            {
                auto& slot = slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
                slot.name = name;
                slot.oldValue = oldValue;
                slot.newValue = newValue;
                slot.notify = notify;
                stored = true;
            }
        }

        // Publishes the slot (or the lost bits) to the collector.
        hasWork.store (true, std::memory_order_release);
        anyWork().store (true, std::memory_order_release);
        return stored;
    }

    /** Message thread. */
    void drain()
    {
        hasWork.store (false, std::memory_order_relaxed);

        while (fifo.getNumReady() > 0)
        {
            PendingChange change;
            {
                const auto scope = fifo.read (1);
                auto& slot = slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
                change = std::move (slot);
                slot = PendingChange();
            }
            owner.finishPropertyChange (change.name, change.oldValue, change.newValue, change.notify);
        }

        if (const int lostBits = lostChanges.exchange (0, std::memory_order_acq_rel); lostBits != 0)
        {
            grow();
            owner.deliverCoalescedChanges ((lostBits & lostWithNotify) != 0);
        }
    }

    bool takeWork() noexcept
    {
        return hasWork.load (std::memory_order_relaxed) && hasWork.exchange (false, std::memory_order_acquire);
    }

    /** Raised with any queue's work: the collector walks the queues only when it is. */
    static std::atomic<bool>& anyWork() noexcept
    {
        static std::atomic<bool> raised { false };
        return raised;
    }

    // The collector's own records, kept here so that it finds a queue without a lookup table.
    static constexpr size_t notListed = std::numeric_limits<size_t>::max();
    size_t placeInCollector = notListed;   // index in the collector's list
    bool inCollectorsRound = false;        // among the queues its running tick will drain

private:
    // Most blocks never set a property off the message thread, and a project may hold tens of
    // thousands of them: each queue starts small, and one that overflowed grows (on the message
    // thread) to about a second of one change per audio block. An overflow loses nothing but
    // the steps between: the final values are delivered all the same.
    static constexpr int initialCapacity = 8;
    static constexpr int maxCapacity = 128;

    /** Message thread, after a drain: the full store, with the changes queued meanwhile moved
        over in order. Allocates before taking the lock the writers take. */
    void grow()
    {
        if ((int) slots.size() >= maxCapacity)
            return;

        std::vector<PendingChange> store ((size_t) maxCapacity);
        const juce::SpinLock::ScopedLockType sl (writeLock);

        int moved = 0;
        while (fifo.getNumReady() > 0)
        {
            const auto scope = fifo.read (1);
            store[(size_t) moved++] = std::move (slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)]);
        }

        slots.swap (store);
        fifo.setTotalSize (maxCapacity);
        fifo.finishedWrite (moved);
    }   // the old store goes after the lock is let go

    ProcessorWithProperties& owner;
    juce::AbstractFifo fifo { initialCapacity };
    enum LostBits : int { lost = 1, lostWithNotify = 2 };
    std::atomic<int> lostChanges { 0 };
    std::atomic<bool> hasWork { false };
    std::vector<PendingChange> slots = std::vector<PendingChange> ((size_t) initialCapacity);
    juce::SpinLock writeLock;
};

/** The message thread's collector for all queues, a client of the HandOverPoll: a poll walks
    the queues only when one of them raised work since the last, so a project at rest costs one
    atomic load per poll whatever its size. It lives while any queue exists. */
class ProcessorWithProperties::PendingCollector final
{
public:
    static void add (PendingQueue* queue)
    {
        HandOverPoll::addClient (&PendingCollector::poll);
        HandOverPoll::retain();

        const juce::ScopedLock sl (lock());
        if (instance() == nullptr)
            instance() = new PendingCollector();
        auto& c = *instance();
        queue->placeInCollector = c.queues.size();
        c.queues.push_back (queue);
    }

    static void remove (PendingQueue* queue)
    {
        {
            const juce::ScopedLock sl (lock());
            removeLocked (queue);
        }

        HandOverPoll::release();
    }

private:
    PendingCollector() = default;

    static void removeLocked (PendingQueue* queue)
    {
        auto* collector = instance();
        if (collector == nullptr || queue->placeInCollector == PendingQueue::notListed)
            return;

        // The last queue takes the removed one's place: a project of many blocks opened or
        // closed removes every queue, and each removal must not walk or shift all of them.
        auto& queues = collector->queues;
        const auto index = queue->placeInCollector;
        queue->placeInCollector = PendingQueue::notListed;
        if (index + 1 < queues.size())
        {
            queues[index] = queues.back();
            queues[index]->placeInCollector = index;
        }
        queues.pop_back();

        // A queue the running poll has yet to drain is struck from its round.
        if (queue->inCollectorsRound)
            std::replace (collector->ready.begin(), collector->ready.end(), queue, static_cast<PendingQueue*> (nullptr));

        if (queues.empty())
        {
            instance() = nullptr;

            if (collector->collecting)
                collector->deleteWhenDone = true;   // its own poll is still running
            else
                delete collector;
        }
    }

    static bool poll()
    {
        // Cleared before the queues are read: work queued meanwhile is seen now or next time.
        if (! PendingQueue::anyWork().exchange (false, std::memory_order_acq_rel))
            return false;

        const juce::ScopedLock sl (lock());
        if (auto* collector = instance())
            collector->collect();

        return true;
    }

    void collect()
    {
        ready.clear();
        for (auto* q : queues)
            if (q->takeWork())
                ready.push_back (q);

        // A delivery may delete other blocks (and so queues, even the last one): drain only
        // those still listed, and let this object go only once done.
        collecting = true;
        for (auto* q : ready)
            q->inCollectorsRound = true;

        for (size_t i = 0; i < ready.size(); ++i)
        {
            if (auto* q = ready[i])
            {
                q->inCollectorsRound = false;
                q->drain();
            }
        }
        collecting = false;

        if (deleteWhenDone)
            delete this;
    }

    static PendingCollector*& instance() { static PendingCollector* c = nullptr; return c; }
    static juce::CriticalSection& lock() { static juce::CriticalSection cs; return cs; }

    std::vector<PendingQueue*> queues, ready;   // a queue knows its place in queues
    bool collecting = false, deleteWhenDone = false;
};

ProcessorWithProperties::PendingQueue::PendingQueue (ProcessorWithProperties& ownerToUse) : owner (ownerToUse)
{
    PendingCollector::add (this);
}

ProcessorWithProperties::PendingQueue::~PendingQueue()
{
    PendingCollector::remove (this);
}

//==============================================================================
ProcessorWithProperties::ProcessorWithProperties()
    : pending (std::make_unique<PendingQueue> (*this))
{
}

ProcessorWithProperties::~ProcessorWithProperties()
{
    pending.reset();   // cancels a delivery still pending
}

juce::var ProcessorWithProperties::getProperty (const juce::String& name, const juce::var& defaultValue)
{
    return internalGetProperty (name, defaultValue);
}

juce::var ProcessorWithProperties::internalGetProperty (const juce::String& name, const juce::var& defaultValue)
{
    const juce::SpinLock::ScopedLockType sl (storageLock);

    // Compare by text rather than building an Identifier: that would go through the global
    // string pool and its lock.
    for (auto& entry : properties)
        if (entry.name == juce::StringRef (name))
            return entry.value;

    return defaultValue;
}

void ProcessorWithProperties::internalSetProperty (const juce::String& name, const juce::var& value)
{
    if (name.isEmpty())
    {
        jassertfalse;   // a property needs a name
        return;
    }

    {
        const juce::SpinLock::ScopedLockType sl (storageLock);
        for (int i = 0; i < properties.size(); ++i)
        {
            if ((properties.begin() + i)->name == juce::StringRef (name))
            {
                *properties.getVarPointerAt (i) = value;
                return;
            }
        }
    }

    // A new name: pool the identifier outside the lock, then insert (allocates).
    const juce::Identifier id (name);
    const juce::SpinLock::ScopedLockType sl (storageLock);
    properties.set (id, value);
}

juce::NamedValueSet ProcessorWithProperties::getProperties()
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // Copy the entries into room made outside the lock (copying names and vars only counts
    // references), so that an audio-thread set never waits while this thread allocates.
    std::vector<juce::NamedValueSet::NamedValue> entries;

    for (;;)
    {
        int count = 0;
        {
            const juce::SpinLock::ScopedLockType sl (storageLock);
            count = properties.size();
        }

        entries.reserve ((size_t) count);

        const juce::SpinLock::ScopedLockType sl (storageLock);
        if ((size_t) properties.size() <= entries.capacity())
        {
            for (auto& entry : properties)
                entries.push_back (entry);   // within the capacity: no allocation
            break;
        }
    }

    juce::NamedValueSet copy;
    for (auto& entry : entries)
        copy.set (entry.name, std::move (entry.value));

    return copy;
}

void ProcessorWithProperties::setProperty (const juce::String& name, const juce::var& value, bool notify)
{
    if (name.isEmpty())
        return;   // nothing can be stored, shown or saved under no name

    const auto oldValue = internalGetProperty (name, {});
    internalSetProperty (name, value);

    if (juce::MessageManager::existsAndIsCurrentThread())
        finishPropertyChange (name, oldValue, value, notify);
    else
        queueChange (name, oldValue, value, notify);
}

void ProcessorWithProperties::queueChange (const juce::String& name, const juce::var& oldValue,
                                           const juce::var& newValue, bool notify)
{
    // When the queue is full the change is not lost: the message thread compares every
    // property with what it saw last and delivers the differences (coalesced), announced
    // only when a lost change asked for it.
    pending->push (name, oldValue, newValue, notify);
}

void ProcessorWithProperties::deliverCoalescedChanges (bool notify)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    const auto all = getProperties();
    for (auto& entry : all)
    {
        const auto propertyName = entry.name.toString();
        finishPropertyChange (propertyName, seenValueOf (propertyName), entry.value, notify);
    }
}

void ProcessorWithProperties::noteSeen (const juce::String& name, const juce::var& value)
{
    // Strings and numbers are immutable in a var; an object or array could be changed in place
    // and would then compare equal to its own later state, so its text is kept instead.
    const auto kept = (value.isObject() || value.isArray() || value.isBinaryData() || value.isMethod())
                        ? juce::var (value.toString()) : value;

    for (auto& seen : lastSeen)
        if (seen.name == name)
        {
            seen.value = kept;
            return;
        }

    if (lastSeen.capacity() == 0)
        lastSeen.reserve (8);

    lastSeen.push_back ({ name, kept });
}

juce::var ProcessorWithProperties::seenValueOf (const juce::String& name) const
{
    for (auto& seen : lastSeen)
        if (seen.name == name)
            return seen.value;

    return {};
}

void ProcessorWithProperties::finishPropertyChange (const juce::String& name, const juce::var& oldValue,
                                                    const juce::var& newValue, bool notify)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    updateAttachedVar (name);
    noteSeen (name, newValue);

    if (! notify)
        return;

    // A change is a change of text form, so that a state read back as strings does not count.
    if (oldValue.toString() == newValue.toString())
        return;

    onPropertySet (name, newValue);

    // onPropertySet may have replaced the map's entries; look the broadcaster up again.
    auto found = propertyBroadcasters.find (name);
    if (found != propertyBroadcasters.end() && found->second != nullptr)
        found->second->sendChangeMessage();

    if (auto* monitor = getMonitor (name))
        monitor->updateAsync();
}

void ProcessorWithProperties::flushPendingPropertyChanges()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    pending->drain();
}

juce::ChangeBroadcaster* ProcessorWithProperties::getPropertyBroadcaster (const juce::String& name)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    auto found = propertyBroadcasters.find (name);
    if (found != propertyBroadcasters.end())
        return found->second.get();

    // Only a name that was set has one; a name set from another thread gets it once its
    // change is delivered, as it is stored only then in the seen list.
    const bool wasSet = std::any_of (lastSeen.begin(), lastSeen.end(), [&name] (const Seen& s) { return s.name == name; });
    if (! wasSet)
        return nullptr;

    return propertyBroadcasters.emplace (name, std::make_unique<juce::ChangeBroadcaster>()).first->second.get();
}

juce::String ProcessorWithProperties::findPropertyNameOf (const juce::ChangeBroadcaster* broadcaster) const
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    for (auto& entry : propertyBroadcasters)
        if (entry.second.get() == broadcaster)
            return entry.first;

    return {};
}

void ProcessorWithProperties::removeListenerFromAllBroadcasters (juce::ChangeListener* listener)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    for (auto& entry : propertyBroadcasters)
        entry.second->removeChangeListener (listener);
}

} // namespace deduvave
