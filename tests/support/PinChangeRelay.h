#pragma once

#include "engine/graph/PinKindChange.h"
#include "support/FamilyRig.h"

namespace deduvave::test
{

/** Stands in for a block's canvas item: listens to the block's action messages and hands
    the pin-change ones to PinKindChange, at once or when the test says. */
class PinChangeRelay : private juce::ActionListener
{
public:
    PinChangeRelay (FamilyRig& graphToUse, InternalPlugin& blockToUse, bool deliverAtOnce = true)
        : g (graphToUse), block (blockToUse), immediate (deliverAtOnce)
    {
        block.getCustomActions().addActionListener (this);
    }

    ~PinChangeRelay() override { block.getCustomActions().removeActionListener (this); }

    /** Hands the oldest waiting message over; false when none waits. */
    bool deliverNext()
    {
        if (waiting.isEmpty())
            return false;
        PinKindChange::handleMessage (g.graph, g.idOf (block), waiting[0]);
        waiting.remove (0);
        return true;
    }

    /** Pumps the message loop and delivers everything until nothing is left. */
    void settle()
    {
        for (int quiet = 0; quiet < 3;)
        {
            g.settle (2);
            bool delivered = false;
            while (deliverNext())
                delivered = true;
            quiet = delivered ? 0 : quiet + 1;
        }
    }

    juce::StringArray waiting;

private:
    void actionListenerCallback (const juce::String& message) override
    {
        if (message != "refreshPorts" && message != "postRefreshPorts")
            return;
        waiting.add (message);
        if (immediate)
            while (deliverNext()) {}
    }

    FamilyRig& g;
    InternalPlugin& block;
    bool immediate;
};

/** One block of a type whose pins `configure` changed (properties set, the relay settling between
    changes) before the rig wired them: the rig's source audio channel, MIDI port and value pin k
    feed those of the block, and its sink takes every output. */
inline FamilyRig withPinsChanged (const juce::String& typeName, const RunSetup& setup,
                                  const std::function<void (InternalPlugin&, PinChangeRelay&)>& configure)
{
    return FamilyRig (typeName, setup, [&] (FamilyRig& rig)
    {
        PinChangeRelay relay (rig, *rig.block);
        configure (*rig.block, relay);
        relay.settle();
    });
}

} // namespace deduvave::test
