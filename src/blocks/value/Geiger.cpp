/*
 * Draws a random number for each clock event and lets the event through when the probability input
 * is greater. The two modes differ in how an "off" follows an "on", and the flags offOwed and
 * nextIsOn carry that state from one pass to the next.
 */
#include "blocks/value/Geiger.h"
#include "inspector/PropertyRows.h"

#include <utility>

namespace deduvave
{

Geiger::Geiger()
    : BlockType (typeName, 0, 0, 2, 2, { "Clock Input", "Probability" }, { "On Output", "Off Output" },
                 { "ClockIn", "Prob" }, { "OnOut", "OffOut" }, BusesProperties())
{
    random.setSeedRandomly();
    attachVar ("Alternating", alternatingValue);
    setProperty ("Alternating", false, true);
}

void Geiger::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Alternating")
        alternating = (bool) value;
}

void Geiger::process (juce::AudioBuffer<float>& audio, MidiBuffers&, ValueBuffers& values)
{
    auto& onOut = *values.getUnchecked (0);
    auto& offOut = *values.getUnchecked (1);
    const auto n = (double) blockLength (audio);

    // The owed "off" goes out first, at time 0, so it precedes the events of this pass; exchange
    // clears the flag in the same step.
    if (std::exchange (offOwed, false))
        offOut.addEvent (0.0, 0.0);

    const auto probability = lastValue (1);
    const bool alternate = alternating.load (std::memory_order_relaxed);
    const auto& clock = stagedValues (0);

    for (int k = 0; k < clock.getNumEvents(); ++k)
    {
        const auto t = clock.getTime (k);
        const auto v = clock.getValue (k);
        // nextDouble gives 0 up to but not including 1, so a probability of 1 passes each event
        // and 0 passes none. The negated comparison also drops events when the probability is NaN.
        if (! (probability > random.nextDouble()))
            continue;

        if (! alternate)
        {
            onOut.addEvent (v, t);
            // In a block of 64 samples, a peak at 62 gets its "off" at 63; one at 63 would need
            // sample 64, so it is owed to the next pass.
            if (t + 1.0 < n)
                offOut.addEvent (0.0, t + 1.0);
            else
                offOwed = true;
        }
        else
        {
            if (nextIsOn)
                onOut.addEvent (v, t);
            else
                offOut.addEvent (0.0, t);
            // Only events that passed the draw change the turn.
            nextIsOn = ! nextIsOn;
        }
    }
}

void Geiger::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.boolean (alternatingValue, "Alternating", "Alternating");
    rows.finish();
}

} // namespace deduvave
