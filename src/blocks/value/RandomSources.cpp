/*
 * Holds two event sources driven by chance. One answers triggers and queued clicks with an integer
 * and a floating-point number; the other lets clock events through with a given probability and
 * sends them to an on and an off output. Both take their settings from properties through atomics
 * read once per pass. The second also carries state between passes: an off event still owed, and
 * whose turn is next when alternating.
 */
#include "blocks/value/RandomSources.h"
#include "blocks/value/ValueBlockActions.h"
#include "blocks/value/ValueRows.h"

#include <cmath>
#include <limits>

namespace deduvave
{

Random::Random()
    : ValueBlock ("Random", 0, 0, 1, 2, { "Trigger" }, { "Random integer number", "Random floating-point number" },
                  { "Trig" }, { "Integer", "Float" }, BusesProperties())
{
    random.setSeedRandomly();
    ValueBlockActions::install (*this, ValueBlockActions::Hooks().withAltClick ([this] { altClicked(); }));
    setProperty ("Low", 0, false);
    setProperty ("High", 127, false);
}

juce::PluginDescription Random::getPluginDescription()
{
    return InternalPlugin::getPluginDescription ("Random", false, false, eventsCategory);
}

void Random::onPortConnected (int index, bool isInput, SignalType type)
{
    ValueBlock::onPortConnected (index, isInput, type);
    // Connecting the Integer output counts as one click, so a pair is drawn without a trigger
    // event.
    if (index == 0 && type == valueSignal && ! isInput)
        pendingClicks.add();
}

void Random::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name != "Low" && name != "High")
        return;

    // Limits the entry before the conversion to int: 2.5e9 becomes 2000000000, which differs from
    // the entry and so is written back like a fraction.
    const auto asInt = (int) juce::jlimit (-2.0e9, 2.0e9, (double) value);
    if ((double) value != (double) asInt)
    {
        setProperty (name, asInt, true);   // the integer part replaces a fractional entry
        return;
    }
    (name == "Low" ? low : high) = asInt;
}

void Random::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values)
{
    auto& integers = *values.getUnchecked (0);
    auto& numbers = *values.getUnchecked (1);
    const auto lo = low.load (std::memory_order_relaxed);
    const auto hi = high.load (std::memory_order_relaxed);

    const auto drawPair = [&]
    {
        const auto top = (juce::int64) hi + 1;
        const auto span = top - lo;
        double result = lo;   // "Low" above "High": an empty range gives "Low"
        // nextInt needs a range that is not empty and whose length fits an int. Low 5 and High 2
        // give a span of -2, so neither branch runs and the result stays 5. Low -2e9 and High 2e9
        // give 4000000001, too long for nextInt, so a random fraction is scaled instead.
        if (span > 0 && span <= std::numeric_limits<int>::max())
            result = random.nextInt (juce::Range<int> (lo, (int) top));
        else if (span > 0)
            result = (double) (lo + (juce::int64) (random.nextDouble() * (double) span));
        emit (integers, result);
        emit (numbers, random.nextDouble());
    };

    // Only the number of trigger events matters; their values and times are not read.
    for (int k = stagedValues (0).getNumEvents(); k > 0; --k)
        drawPair();
    for (int n = pendingClicks.takeAll(); n > 0; --n)
        drawPair();
}

void Random::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    ValueRows rows (builder, target != nullptr ? target : this, *this);
    rows.numerical ("Low", "Low", true);
    rows.numerical ("High", "High", true);
    rows.finish();
}

//==============================================================================
Geiger::Geiger()
    : ValueBlock ("Geiger", 0, 0, 2, 2, { "Clock Input", "Probability" }, { "On Output", "Off Output" },
                  { "ClockIn", "Prob" }, { "OnOut", "OffOut" }, BusesProperties())
{
    // Seeded per block, so two blocks on the same clock do not make the same choices.
    random.setSeedRandomly();
    attachVar ("Alternating", alternatingValue);
    setProperty ("Alternating", false, true);
}

juce::PluginDescription Geiger::getPluginDescription()
{
    return InternalPlugin::getPluginDescription ("Geiger", false, false, eventsCategory);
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

    // Pays the off event that did not fit into the previous pass. It goes out at time 0, ahead of
    // the events added below.
    if (std::exchange (offOwed, false))
        offOut.addEvent (0.0, 0.0);

    // One value serves the whole pass, even if the probability input received several events.
    const auto probability = lastValue (1);
    const bool alternate = alternating.load (std::memory_order_relaxed);
    const auto& clock = stagedValues (0);

    for (int k = 0; k < clock.getNumEvents(); ++k)
    {
        const auto t = clock.getTime (k);
        const auto v = clock.getValue (k);
        // The draw lies in [0, 1), so a probability of 1 passes each clock event and 0 passes
        // none. Written as a negated comparison, it also makes NaN pass none.
        if (! (probability > random.nextDouble()))
            continue;

        if (! alternate)
        {
            onOut.addEvent (v, t);
            // The off event follows one sample after the on event. In a block of 64, a clock at 10
            // gives off at 11; a clock at 63 would give 64, outside the block, so it is owed to
            // the next pass.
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
            // Flips only for events that passed the draw, and keeps its state across passes, so on
            // and off take strict turns while alternating.
            nextIsOn = ! nextIsOn;
        }
    }
}

void Geiger::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    // The row is bound to alternatingValue, while process reads the separate atomic that
    // onPropertySet fills.
    ValueRows rows (builder, target != nullptr ? target : this, *this);
    rows.boolean (alternatingValue, "Alternating", "Alternating");
    rows.finish();
}

} // namespace deduvave
