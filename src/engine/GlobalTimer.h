#pragma once

#include <juce_events/juce_events.h>
#include <atomic>

#include "engine/CustomActions.h"

namespace deduvave
{

/** The one timer (66 ms, message thread) that polls the custom-action flags of all blocks.
    It exists while at least one flag is registered. */
class InternalPlugin::CustomActions::GlobalTimer : public juce::Timer
{
public:
    static constexpr int intervalMs = 66;

    struct AbstractFlag
    {
        virtual ~AbstractFlag() = default;
        virtual void call() = 0;

        std::atomic<bool>* flag = nullptr;
        const CustomActions* registrant = nullptr;   // whose destruction removes the record
        int place = -1;                              // its index in the list, -1 once taken out
    };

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
    static void registerFlag (InternalPlugin& owner, const CustomActions& registrant,
                              std::atomic<bool>& flag, Action action, const juce::String& argument);

    /** Removes the registrant's records, each in constant time: the last record takes its place,
        so the others do not keep their order. Deletes the timer once none remain (after the
        running tick, when called from an action). */
    static void removeFlagsOf (const CustomActions& registrant);

    int getNumFlags() const noexcept { return flags.size(); }

    ~GlobalTimer() override;

private:
    GlobalTimer() = default;
    void timerCallback() override;

    juce::OwnedArray<AbstractFlag> flags;
    bool inCallback = false;
    bool deleteWhenCallbackEnds = false;
};

} // namespace deduvave
