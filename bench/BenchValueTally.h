#pragma once
// A block that counts the value events arriving at its one input and keeps the last: put beside
// a project's blocks by a benchmark to check what they send, not part of the project.

#include "engine/block/InternalPlugin.h"

namespace deduvave::bench
{

struct ValueTally final : InternalPlugin
{
    ValueTally() : InternalPlugin ("Tally", 0, 0, 1, 0, { "In" }, {}, { "In" }, {}, BusesProperties()) {}
    int getNumValueIns() const override { return 1; }
    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values) override
    {
        if (auto* in = values.getUnchecked (0); in != nullptr && in->getNumEvents() > 0)
        {
            received += in->getNumEvents();
            lastTime = in->getTime (in->getNumEvents() - 1);
            lastValue = in->getValue (in->getNumEvents() - 1);
            in->clearQuick();
        }
    }
    long long received = 0;
    double lastTime = -1.0, lastValue = 0.0;
};

} // namespace deduvave::bench
