#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <vector>

#include "engine/block/CustomActions.h"
#include "engine/threads/HandOverPoll.h"

namespace deduvave
{

/** The records of all blocks' custom-action flags, looked at by the message thread's
    HandOverPoll: on a window's frames, or every 10 to 66 ms without one. A raise sets the
    block's flag and one flag shared by all, so a poll at rest looks at that one flag only.
    It exists while at least one flag is registered. */
class InternalPlugin::CustomActions::GlobalTimer
{
public:
    /** Raises a registered flag (any thread, lock-free): its action runs at the next poll. */
    static void raise (std::atomic<bool>& flag) noexcept
    {
        flag.store (true, std::memory_order_release);
        anyRaised.store (true, std::memory_order_release);
    }

    using AbstractFlag = FlagRecord;

    /** A flag whose action is a member function of the owner's custom actions taking a String;
        it runs only while the object that registered it is the one installed on the block. */
    struct Flag_S : AbstractFlag
    {
        void call() override;

        InternalPlugin* owner = nullptr;
        Action action = nullptr;
        juce::String argument;
    };

    /** The instance, or null while no flag is registered. */
    static GlobalTimer* globalTimer;

    /** Appends a record, creating and starting the timer when needed. */
    static void registerFlag (InternalPlugin& owner, CustomActions& registrant,
                              std::atomic<bool>& flag, Action action, const juce::String& argument);

    /** Appends a record the registrant keeps itself (not owned by the list) for its flag. */
    static void registerRecord (FlagRecord& record, CustomActions& registrant, std::atomic<bool>& flag);

    /** Removes the registrant's records, each in constant time: the last record takes its place,
        so the others do not keep their order. Deletes the timer once none remain (after the
        running tick, when called from an action). */
    static void removeFlagsOf (CustomActions& registrant);

    int getNumFlags() const noexcept { return (int) flags.size(); }

    ~GlobalTimer();

    /** The poll's client: runs the actions of the raised flags. */
    static bool poll();

private:
    GlobalTimer();
    void runRaised();

    static std::atomic<bool> anyRaised;

    // Deleted when taken out if ownedByList. A vector, which never shrinks as records go: a
    // juce::Array gave room back at each halving as a large project's blocks went and grew by
    // half again as the next one's came, and its reallocations left free chunks scattered
    // between the blocks (malloc did a third more work a block at 10,000 blocks than at 500).
    std::vector<AbstractFlag*> flags;
    bool inCallback = false;
    bool deleteWhenCallbackEnds = false;
};

} // namespace deduvave
