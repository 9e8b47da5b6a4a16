#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>

#include "engine/gui_seams/BlockGesture.h"
#include "engine/block/InternalPlugin.h"

namespace deduvave
{

/** The channel between a block and its item on the canvas.

    The block sends action messages ("refreshLabel", "refreshPorts", "postRefreshPorts") that
    the canvas item, registered as an action listener, handles; the canvas calls the hooks for
    special mouse gestures, the label text and pin changes.

    Work the audio thread wants done on the message thread goes through atomic flags: raising
    one (GlobalTimer::raise) is two atomic writes; the message thread's HandOverPoll looks at
    them and runs the action registered for each flag that was raised.

    Construction, destruction, hooks and actions: message thread. Raising flags: any thread. */
class InternalPlugin::CustomActions : public juce::ActionBroadcaster
{
public:
    class GlobalTimer;

    /** A registered flag's record in the shared timer's list. */
    struct FlagRecord
    {
        virtual ~FlagRecord() = default;
        virtual void call() = 0;

        std::atomic<bool>* flag = nullptr;
        const CustomActions* registrant = nullptr;   // whose destruction removes the record
        FlagRecord* olderOfRegistrant = nullptr;     // the registrant's record made before this one
        int place = -1;                              // its index in the list, -1 once taken out
        bool ownedByList = true;                     // false: a member of its registrant
    };

    /** An action run for a raised flag, on the message thread. */
    using Action = void (CustomActions::*) (const juce::String&);

    explicit CustomActions (InternalPlugin& owner);
    ~CustomActions() override;

    /** Asks for the label to be refreshed. Any thread, lock-free. */
    void refreshLabel() noexcept;

    /** Sends an action message to the canvas item (delivered asynchronously). */
    void sendActionNow (const juce::String& message) { sendActionMessage (message); }

    /** The canvas's gestures on the block's item (a press and a drag with Alt held, a
        double-click with and without it); an empty hook leaves the gesture to the canvas. */
    using GestureHook = std::function<void (const BlockGesture&)>;
    GestureHook doubleClickHook;
    GestureHook altDoubleClickHook;
    GestureHook dragHook;
    GestureHook mouseDownHook;
    std::function<juce::String()> labelHook;

    /** Rebuilds the pins for the block's settings; returns "" or the key of the pin that took
        the place of the pin its argument names. */
    std::function<juce::String (const juce::String&)> portsHook;

    bool labelWithName = true;
    std::atomic<bool> refreshLabelFlag { false };
    juce::String portsArgument;
    bool portsRequest = true;
    InternalPlugin& owner;

protected:
    /** Registers a flag of this object with the shared timer: when raised, `action` runs on the
        owner's current custom actions with `argument`. */
    void registerFlag (std::atomic<bool>& flag, Action action, const juce::String& argument);

    template <typename Derived>
    void registerFlag (std::atomic<bool>& flag, void (Derived::*action) (const juce::String&), const juce::String& argument)
    {
        static_assert (std::is_base_of_v<CustomActions, Derived>);
        registerFlag (flag, static_cast<Action> (action), argument);
    }

private:
    /** The label flag's record, kept in the object: every block has one, and a record of its
        own on the heap would be one more piece for each block of a project. */
    struct LabelRecord : FlagRecord
    {
        void call() override;
    };

    // This object's records with the shared timer, newest first, each linking to the one
    // before: its destruction finds them without a lookup.
    FlagRecord* newestRecord = nullptr;
    LabelRecord labelRecord;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomActions)
};

} // namespace deduvave

#include "engine/block/GlobalTimer.h"
