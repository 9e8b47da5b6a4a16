#pragma once

#include "ValueGraph.h"
#include "blocks/value/PinKindChange.h"

namespace deduvave::test
{

/** Stands in for a block's canvas item: listens to the block's action messages and hands
    the pin-change ones to PinKindChange, at once or when the test says. */
class PinChangeRelay : private juce::ActionListener
{
public:
    PinChangeRelay (ValueGraph& graphToUse, InternalPlugin& blockToUse, bool deliverAtOnce = true)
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
        for (int i = 0; i < 20; ++i)
        {
            g.settle (5);
            while (deliverNext()) {}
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

    ValueGraph& g;
    InternalPlugin& block;
    bool immediate;
};

} // namespace deduvave::test
