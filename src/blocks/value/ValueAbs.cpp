#include "blocks/value/ValueAbs.h"

#include <cmath>

namespace deduvave
{

ValueAbs::ValueAbs()
    : ValueBlock ("Abs", 0, 0, 1, 1, { "Input" }, { "Output" }, { "In" }, { "Out" }, BusesProperties())
{
}

juce::PluginDescription ValueAbs::getPluginDescription()
{
    return InternalPlugin::getPluginDescription ("Abs", false, false, eventsCategory);
}

void ValueAbs::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values)
{
    auto& out = *values.getUnchecked (0);
    const auto& in = stagedValues (0);
    for (int k = 0; k < in.getNumEvents(); ++k)
        emit (out, std::fabs (in.getValue (k)));
}

} // namespace deduvave
