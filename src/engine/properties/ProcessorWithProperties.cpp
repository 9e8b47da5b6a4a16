#include "engine/properties/ProcessorWithProperties.h"

#include "engine/threads/HandOverPoll.h"
#include "engine/threads/ThreadChecks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace deduvave
{

/** The changes of queues that have no slots of their own yet, in one store made once for all:
    a block's first changes off the message thread arrive one by one like its later ones,
    though the block keeps no slots until then. Any thread writes; the message thread reads,
    before the queues' own slots (which are made only when a queue's first change is read
    here, so that its changes stay in order). */
class ProcessorWithProperties::FirstChanges final
{
public:
    static constexpr int capacity = 256;

    /** Made off the audio thread, with the first queue. */
    static FirstChanges& get()
    {
        static FirstChanges store;
        return store;
    }

    /** Any thread; false when the store is full. */
    bool push (PendingQueue& queue, const juce::String& name, const juce::var& oldValue, const juce::var& newValue, bool notify)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (count == capacity)
            return false;

        auto& entry = entries[(size_t) ((first + count++) % capacity)];
        entry.queue = &queue;
        entry.change.name = name;
        entry.change.oldValue = oldValue;
        entry.change.newValue = newValue;
        entry.change.notify = notify;
        return true;
    }

    /** Message thread, by the collector only: delivers every change stored, one at a time, so
        that a delivery that deletes blocks (and their queues) strikes their later changes first. */
    void deliver()
    {
        for (;;)
        {
            Entry taken;
            {
                const juce::SpinLock::ScopedLockType sl (lock);
                if (count == 0)
                    return;

                auto& entry = entries[(size_t) first];
                taken.queue = entry.queue;
                taken.change = std::move (entry.change);
                entry = Entry();
                first = (first + 1) % capacity;
                --count;
            }   // what the change held goes after the lock is let go

            if (taken.queue != nullptr)
                taken.queue->deliverFirstChange (taken.change);
        }
    }

    /** Message thread: delivers, in order, only the changes one queue stored (the others
        stay for the collector, whose round may be running). */
    void deliverOf (PendingQueue& queue)
    {
        for (;;)
        {
            PendingChange taken;
            {
                const juce::SpinLock::ScopedLockType sl (lock);
                auto* entry = findFirstOf (queue);
                if (entry == nullptr)
                    return;

                taken = std::move (entry->change);
                *entry = Entry();   // a gap the collector skips
            }

            queue.deliverFirstChange (taken);
        }
    }

    /** Message thread, as a queue that used the store goes. */
    void forget (const PendingQueue& queue)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        for (int i = 0; i < count; ++i)
            if (auto& entry = entries[(size_t) ((first + i) % capacity)]; entry.queue == &queue)
                entry.queue = nullptr;
    }

private:
    FirstChanges() = default;

    struct Entry
    {
        PendingQueue* queue = nullptr;
        PendingChange change;
    };

    Entry* findFirstOf (const PendingQueue& queue)
    {
        for (int i = 0; i < count; ++i)
            if (auto& entry = entries[(size_t) ((first + i) % capacity)]; entry.queue == &queue)
                return &entry;

        return nullptr;
    }

    std::vector<Entry> entries = std::vector<Entry> ((size_t) capacity);
    int first = 0, count = 0;
    juce::SpinLock lock;
};

bool ProcessorWithProperties::PendingQueue::push (const juce::String& name, const juce::var& oldValue,
                                                 const juce::var& newValue, bool notify)
{
    bool stored = false;
    {
        // Several threads may write; the reader is always the message thread.
        const juce::SpinLock::ScopedLockType sl (writeLock);

        if (slots.empty())
        {
            stored = FirstChanges::get().push (*this, name, oldValue, newValue, notify);
            if (stored)
                usedFirstChanges.store (true, std::memory_order_relaxed);
        }
        else if (const auto scope = fifo.write (1); scope.blockSize1 + scope.blockSize2 > 0)
        {
            auto& slot = slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
            slot.name = name;
            slot.oldValue = oldValue;
            slot.newValue = newValue;
            slot.notify = notify;
            stored = true;
        }

        // Remember whether a lost change asked to be announced.
        if (! stored)
            lostChanges.fetch_or (lost | (notify ? lostWithNotify : 0), std::memory_order_release);
    }

    // Publishes the slot (or the lost bits) to the collector.
    hasWork.store (true, std::memory_order_release);
    anyWork().store (true, std::memory_order_release);
    return stored;
}

void ProcessorWithProperties::PendingQueue::drain()
{
    hasWork.store (false, std::memory_order_relaxed);

    // This queue's changes in the shared store came before any in its own slots (the
    // collector has delivered them already; a flush has not).
    if (usedFirstChanges.load (std::memory_order_relaxed))
        FirstChanges::get().deliverOf (*this);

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
        grow (slots.empty() ? initialCapacity : maxCapacity);
        owner.deliverCoalescedChanges ((lostBits & lostWithNotify) != 0);
    }
}

void ProcessorWithProperties::PendingQueue::deliverFirstChange (PendingChange& change)
{
    // Its own slots from now on, sized by the burst that came this way: one that would have
    // overflowed the first slots gets the full store at once.
    ++firstChangesTaken;
    grow (firstChangesTaken > initialCapacity ? maxCapacity : initialCapacity);
    owner.finishPropertyChange (change.name, change.oldValue, change.newValue, change.notify);
}

bool ProcessorWithProperties::PendingQueue::takeWork() noexcept
{
    return hasWork.load (std::memory_order_relaxed) && hasWork.exchange (false, std::memory_order_acquire);
}

std::atomic<bool>& ProcessorWithProperties::PendingQueue::anyWork() noexcept
{
    static std::atomic<bool> raised { false };
    return raised;
}

/** Allocates before taking the lock the writers take; the changes queued meanwhile keep
    their order. */
void ProcessorWithProperties::PendingQueue::grow (int capacity)
{
    if ((int) slots.size() >= capacity)
        return;

    std::vector<PendingChange> store ((size_t) capacity);
    const juce::SpinLock::ScopedLockType sl (writeLock);

    int moved = 0;
    while (fifo.getNumReady() > 0)
    {
        const auto scope = fifo.read (1);
        store[(size_t) moved++] = std::move (slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)]);
    }

    slots.swap (store);
    fifo.setTotalSize (capacity);
    fifo.finishedWrite (moved);
}   // the old store goes after the lock is let go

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
        // A delivery may delete other blocks (and so queues, even the last one): let this
        // object go only once done.
        collecting = true;

        // The first changes of queues without slots came before anything in their slots.
        FirstChanges::get().deliver();

        ready.clear();
        for (auto* q : queues)
            if (q->takeWork())
                ready.push_back (q);

        // Drain only the queues still listed.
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
    FirstChanges::get();   // made here, never first on the audio thread
    PendingCollector::add (this);
}

ProcessorWithProperties::PendingQueue::~PendingQueue()
{
    if (usedFirstChanges.load (std::memory_order_relaxed))
        FirstChanges::get().forget (*this);

    PendingCollector::remove (this);
}

//==============================================================================
ProcessorWithProperties::ProcessorWithProperties() = default;

ProcessorWithProperties::~ProcessorWithProperties() = default;   // the queue, unlisted first, cancels a delivery still pending

juce::var ProcessorWithProperties::getProperty (const juce::String& name, const juce::var& defaultValue)
{
    return internalGetProperty (name, defaultValue);
}

juce::var ProcessorWithProperties::internalGetProperty (const juce::String& name, const juce::var& defaultValue)
{
    const PropertyTable::Key key (name);
    const juce::SpinLock::ScopedLockType sl (storageLock);

    if (const auto* entry = properties.find (key))
        return entry->value;

    return defaultValue;
}

void ProcessorWithProperties::internalSetProperty (const juce::String& name, const juce::var& value)
{
    if (name.isEmpty())
    {
        jassertfalse;   // a property needs a name
        return;
    }

    exchangeProperty (PropertyTable::Key (name), value, ThreadChecks::isMessageThread());
}

namespace
{
    /** The pooled identifier of a new name. On the message thread, where blocks are made and
        each sets the same few names, it comes from a small table of names pooled before rather
        than through the global pool and its lock each time. */
    juce::Identifier pooledName (const PropertyTable::Key& key, bool onMessageThread)
    {
        if (! onMessageThread)
            return juce::Identifier (key.name);

        static std::array<juce::Identifier, 64> recent;   // message thread only
        auto& slot = recent[key.hash % recent.size()];

        if (! PropertyTable::sameText (slot, key))
            slot = juce::Identifier (key.name);

        return slot;
    }

    /** Whether a change alters the value's text form, telling it from the types where they
        tell (as when an open sets each name for the first time) rather than by making texts. */
    bool changesText (const juce::var& oldValue, const juce::var& newValue)
    {
        const auto neverEmpty = [] (const juce::var& v) { return v.isInt() || v.isInt64() || v.isBool() || v.isDouble(); };

        if (oldValue.isVoid() && neverEmpty (newValue))
            return true;
        if (oldValue.isInt() && newValue.isInt())
            return (int) oldValue != (int) newValue;
        if (oldValue.isBool() && newValue.isBool())
            return (bool) oldValue != (bool) newValue;

        return oldValue.toString() != newValue.toString();   // a string's text is shared, not made
    }
}

juce::var ProcessorWithProperties::exchangeProperty (const PropertyTable::Key& key, const juce::var& value, bool onMessageThread)
{
    {
        const juce::SpinLock::ScopedLockType sl (storageLock);

        if (auto* entry = properties.find (key))
        {
            auto old = entry->value;
            entry->value = value;
            return old;   // the old value goes once the lock is let go
        }
    }

    // A new name: pool the identifier outside the lock (the pool has a lock of its own), then
    // insert (allocates).
    auto id = pooledName (key, onMessageThread);
    const juce::SpinLock::ScopedLockType sl (storageLock);

    if (auto* entry = properties.find (key))   // set meanwhile by another thread
    {
        auto old = entry->value;
        entry->value = value;
        return old;
    }

    properties.add (key, std::move (id), value);
    return {};
}

juce::NamedValueSet ProcessorWithProperties::getProperties()
{
    std::vector<juce::NamedValueSet::NamedValue> entries;
    copyProperties (entries);

    juce::NamedValueSet copy;
    for (auto& entry : entries)
        copy.set (entry.name, std::move (entry.value));

    return copy;
}

void ProcessorWithProperties::copyProperties (std::vector<juce::NamedValueSet::NamedValue>& into)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    into.clear();

    // Copy the entries into room made outside the lock (copying names and vars only counts
    // references), so that an audio-thread set never waits while this thread allocates.
    for (;;)
    {
        size_t count = 0;
        {
            const juce::SpinLock::ScopedLockType sl (storageLock);
            count = properties.size();
        }

        into.reserve (count);

        const juce::SpinLock::ScopedLockType sl (storageLock);
        if (properties.size() <= into.capacity())
        {
            for (auto& entry : properties)
                into.emplace_back (entry.name, entry.value);   // within the capacity: no allocation
            return;
        }
    }
}

void ProcessorWithProperties::setProperty (const juce::String& name, const juce::var& value, bool notify)
{
    if (name.isEmpty())
        return;   // nothing can be stored, shown or saved under no name

    const PropertyTable::Key key (name);
    const bool onMessageThread = ThreadChecks::isMessageThread();
    const auto oldValue = exchangeProperty (key, value, onMessageThread);

    if (onMessageThread)
        finishCheckedChange (key, oldValue, value, notify);
    else
        queueChange (name, oldValue, value, notify);
}

void ProcessorWithProperties::queueChange (const juce::String& name, const juce::var& oldValue,
                                           const juce::var& newValue, bool notify)
{
    // When the queue is full the change is not lost: the message thread compares every
    // property with what it saw last and delivers the differences (coalesced), announced
    // only when a lost change asked for it.
    pending.push (name, oldValue, newValue, notify);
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

void ProcessorWithProperties::noteSeen (const PropertyTable::Key& key, const juce::var& value)
{
    // Strings and numbers are immutable in a var; an object or array could be changed in place
    // and would then compare equal to its own later state, so its text is kept instead.
    auto kept = (value.isObject() || value.isArray() || value.isBinaryData() || value.isMethod())
                  ? juce::var (value.toString()) : value;

    const juce::SpinLock::ScopedLockType sl (storageLock);

    if (auto* entry = properties.find (key))
    {
        std::swap (entry->seen, kept);   // the value it replaces goes once the lock is let go
        entry->wasSeen = true;
        return;
    }

    jassertfalse;   // only a stored property has changes handled
}

juce::var ProcessorWithProperties::seenValueOf (const juce::String& name)
{
    const PropertyTable::Key key (name);
    const juce::SpinLock::ScopedLockType sl (storageLock);

    if (const auto* entry = properties.find (key); entry != nullptr && entry->wasSeen)
        return entry->seen;

    return {};
}

void ProcessorWithProperties::finishPropertyChange (const juce::String& name, const juce::var& oldValue,
                                                    const juce::var& newValue, bool notify)
{
    finishPropertyChange (PropertyTable::Key (name), oldValue, newValue, notify);
}

void ProcessorWithProperties::finishPropertyChange (const PropertyTable::Key& key, const juce::var& oldValue,
                                                    const juce::var& newValue, bool notify)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    finishCheckedChange (key, oldValue, newValue, notify);
}

void ProcessorWithProperties::finishCheckedChange (const PropertyTable::Key& key, const juce::var& oldValue,
                                                   const juce::var& newValue, bool notify)
{
    const auto& name = key.name;

    updateAttachedVar (name);
    noteSeen (key, newValue);

    // A change is a change of text form, so that a state read back as strings does not count.
    const bool announced = notify && changesText (oldValue, newValue);

    if (announced)
    {
        onPropertySet (name, newValue);

        // onPropertySet may have replaced the map's entries; look the broadcaster up again.
        auto found = propertyBroadcasters.find (name);
        if (found != propertyBroadcasters.end() && found->second != nullptr)
            found->second->sendChangeMessage();

        if (auto* monitor = getMonitor (name))
            monitor->updateAsync();
    }

    if (follower != nullptr)
        follower->propertyHandled (name, announced);
}

void ProcessorWithProperties::flushPendingPropertyChanges()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    pending.drain();
}

juce::ChangeBroadcaster* ProcessorWithProperties::getPropertyBroadcaster (const juce::String& name)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    auto found = propertyBroadcasters.find (name);
    if (found != propertyBroadcasters.end())
        return found->second.get();

    // Only a name that was set has one; a name set from another thread gets it once its
    // change is delivered, as it is stored only then in the seen list.
    bool wasSet = false;
    {
        const juce::SpinLock::ScopedLockType sl (storageLock);
        const auto* entry = properties.find (PropertyTable::Key (name));
        wasSet = entry != nullptr && entry->wasSeen;
    }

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
