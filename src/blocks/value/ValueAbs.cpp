/*
 * Sends the absolute value of each staged input event in the order staged: -3.5 leaves as 3.5, and
 * an empty input sends nothing.
 */
#include "blocks/value/ValueAbs.h"

#include <cmath>

namespace deduvave
{

ValueAbs::ValueAbs()
    : BlockType (typeName, 0, 0, 1, 1, { "Input" }, { "Output" }, { "In" }, { "Out" }, BusesProperties())
{
}

void ValueAbs::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values)
{
    auto& out = *values.getUnchecked (0);
    const auto& in = stagedValues (0);
    for (int k = 0; k < in.getNumEvents(); ++k)
        emit (out, std::fabs (in.getValue (k)));
}

} // namespace deduvave
