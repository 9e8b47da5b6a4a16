#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "formats/BlockStateFormat.h"
#include "engine/gui_seams/PropertyComponentsUpdater.h"
#include "engine/properties/PropertyTable.h"
#include "engine/properties/WithProperties.h"

namespace deduvave
{

/** Property storage of blocks and graph nodes.

    Threads:
    - setProperty() / getProperty() / getProperties() may be called from any thread. The set
      is guarded by a spin lock held only for a lookup and a var copy, so an audio-thread write
      and a message-thread read never corrupt it and never wait for long.
    - Changing a property that already exists allocates nothing, provided the var's copy does
      not (numbers, bools, strings and objects are reference copies; binary blocks and methods
      allocate). A new name allocates. The caller's name String should exist already: building
      one from a literal allocates.
    - onPropertySet(), attached Values, the per-name broadcasters and the inspector rows are
      always served on the message thread. A set from another thread queues the change and
      triggers one asynchronous update that delivers it later with the value that was set;
      when the queue is full, the message thread instead delivers the difference between each
      property and the last value it saw, so the final state always arrives (announced to
      hooks and rows only when a lost change asked for that).
    - Most blocks of a large project never set a property off the message thread, so the
      queue's own slots are made (on the message thread) only as its first such change is
      delivered; until then its changes go to one preallocated store all objects share
      (256 changes; when that is full, they are lost and delivered as above).
    - Destroy on the message thread, once no other thread can still set properties.
*/
class ProcessorWithProperties : public WithProperties,
                                public PropertyComponentsUpdater,
                                public BlockStateFormat::PropertyHolder
{
public:
    ProcessorWithProperties();
    ~ProcessorWithProperties() override;

    void setProperty (const juce::String& name, const juce::var& value, bool notify = true) override;
    juce::var getProperty (const juce::String& name, const juce::var& defaultValue = {}) override;

    /** A copy of all properties in insertion order; any thread except the audio thread
        (allocates, but never while holding the lock an audio-thread set may wait on). */
    virtual juce::NamedValueSet getProperties();

    /** The same copy into a list the caller keeps from call to call (what it held goes): it
        allocates only while the list grows, never under the lock. Not the audio thread. */
    void copyProperties (std::vector<juce::NamedValueSet::NamedValue>& into) override;

    /** Stores the value under the name, replacing any earlier one. Any thread. */
    void internalSetProperty (const juce::String& name, const juce::var& value);

    /** The stored value, or defaultValue when the name was never set. Any thread. */
    juce::var internalGetProperty (const juce::String& name, const juce::var& defaultValue);

    /** The broadcaster that announces changes of this name, or null when the name has not been
        set yet. Made on the first request: a project of many blocks sets every block's
        properties once, and almost none of them is ever followed. Message thread. */
    juce::ChangeBroadcaster* getPropertyBroadcaster (const juce::String& name);

    /** The name whose broadcaster this is, or an empty string. Message thread. */
    juce::String findPropertyNameOf (const juce::ChangeBroadcaster* broadcaster) const;

    /** Removes a listener from every property broadcaster. Message thread. */
    void removeListenerFromAllBroadcasters (juce::ChangeListener* listener);

    /** Delivers at once the changes that other threads have queued. Message thread. */
    void flushPendingPropertyChanges();

    /** Another holder the same properties are reached through (the graph node of a block):
        told of each change once the store has handled it, so that it keeps no store, queue or
        seen list of its own. Message thread. */
    class Follower
    {
    public:
        virtual ~Follower() = default;
        /** `announced`: the change was announced to the store's own hooks and rows. */
        virtual void propertyHandled (const juce::String& name, bool announced) = 0;
    };

    /** The one follower (null: none); it must be unset before it goes. Message thread. */
    void setFollower (Follower* followerToUse) noexcept   { follower = followerToUse; }

private:
    struct PendingChange
    {
        juce::String name;
        juce::var oldValue, newValue;
        bool notify = false;
    };

    class PendingCollector;
    class FirstChanges;

    /** Changes made off the message thread, handed over without allocating: the slots are
        made on the message thread, writers copy strings and vars by reference count, and the
        message thread empties each slot after reading it so no memory is ever freed on the
        writer's side. Listed with the collector for the owner's whole life. Until its own
        slots are made, its changes go to one store all queues share (FirstChanges). */
    class PendingQueue
    {
    public:
        explicit PendingQueue (ProcessorWithProperties& ownerToUse);
        ~PendingQueue();

        /** Any non-message thread. Returns false when the change did not fit. */
        bool push (const juce::String& name, const juce::var& oldValue, const juce::var& newValue, bool notify);

        /** Message thread. */
        void drain();

        bool takeWork() noexcept;

        /** Raised with any queue's work: the collector walks the queues only when it is. */
        static std::atomic<bool>& anyWork() noexcept;

        // The collector's own records, kept here so that it finds a queue without a lookup table.
        static constexpr size_t notListed = std::numeric_limits<size_t>::max();
        size_t placeInCollector = notListed;   // index in the collector's list
        bool inCollectorsRound = false;        // among the queues its running tick will drain

        /** A change this queue put in the shared store, now taken from it. Message thread. */
        void deliverFirstChange (PendingChange& change);

    private:
        // A queue's first slots are few; one that overflowed grows (on the message thread) to
        // about a second of one change per audio block. An overflow loses nothing but the steps
        // between: the final values are delivered all the same.
        static constexpr int initialCapacity = 8;
        static constexpr int maxCapacity = 128;

        /** Message thread: room for `capacity` changes, with those queued meanwhile moved over. */
        void grow (int capacity);

        ProcessorWithProperties& owner;
        juce::AbstractFifo fifo { 1 };   // room for nothing until the slots are made
        enum LostBits : int { lost = 1, lostWithNotify = 2 };
        std::atomic<int> lostChanges { 0 };
        std::atomic<bool> hasWork { false };
        std::vector<PendingChange> slots;
        juce::SpinLock writeLock;
        std::atomic<bool> usedFirstChanges { false };
        int firstChangesTaken = 0;       // message thread

        JUCE_DECLARE_NON_COPYABLE (PendingQueue)
    };

    /** Steps that follow a store, on the message thread. */
    void finishPropertyChange (const juce::String& name, const juce::var& oldValue,
                               const juce::var& newValue, bool notify);
    void finishPropertyChange (const PropertyTable::Key& key, const juce::var& oldValue,
                               const juce::var& newValue, bool notify);
    /** The same where the caller has checked the thread already. */
    void finishCheckedChange (const PropertyTable::Key& key, const juce::var& oldValue,
                              const juce::var& newValue, bool notify);
    void deliverCoalescedChanges (bool notify);
    void queueChange (const juce::String& name, const juce::var& oldValue, const juce::var& newValue, bool notify);

    /** Stores the value and returns the one it replaced (void for a new name): one lookup. */
    juce::var exchangeProperty (const PropertyTable::Key& key, const juce::var& value, bool onMessageThread);

    /** Records the value a handled change set: what a change lost in a full queue is compared
        with (written and read on the message thread, under the lock as the rest). */
    void noteSeen (const PropertyTable::Key& key, const juce::var& value);
    juce::var seenValueOf (const juce::String& name);

    PropertyTable properties;   // in insertion order
    juce::SpinLock storageLock;

    std::map<juce::String, std::unique_ptr<juce::ChangeBroadcaster>> propertyBroadcasters;
    Follower* follower = nullptr;

    PendingQueue pending { *this };   // last: unlisted first, before the rest goes

    JUCE_DECLARE_NON_COPYABLE (ProcessorWithProperties)
};

} // namespace deduvave
