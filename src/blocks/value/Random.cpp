/*
 * Draws an integer and a floating-point number for each trigger event and each queued click.
 * Property changes and clicks leave their results in atomics, which process picks up in its next
 * pass. The range is read once per pass, so all pairs of a pass share it.
 */
#include "blocks/value/Random.h"
#include "blocks/value/ValueBlockActions.h"
#include "formats/BlockStateFormat.h"
#include "inspector/PropertyRows.h"

#include <cmath>
#include <limits>

namespace deduvave
{

Random::Random()
    : BlockType (typeName, 0, 0, 1, 2, { "Trigger" }, { "Random integer number", "Random floating-point number" },
                 { "Trig" }, { "Integer", "Float" }, BusesProperties())
{
    random.setSeedRandomly();
    ValueBlockActions::install (*this, ValueBlockActions::Hooks().withAltClick ([this] { altClicked(); }));
    setProperty ("Low", 0, false);
    setProperty ("High", 127, false);
}

void Random::onPortConnected (int index, bool isInput, SignalType type)
{
    ValueBlock::onPortConnected (index, isInput, type);
    // A new wire on the Integer output queues one pair; wires on the Float output or the trigger
    // input do not.
    if (index == 0 && type == valueSignal && ! isInput)
        altClicked();
}

void Random::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name != "Low" && name != "High")
        return;

    const auto asInt = BlockStateFormat::integerPart ((double) value);
    if ((double) value != (double) asInt)
    {
        // Cutting off a fraction moves a value by less than 1 (3.7 becomes 3), so a larger gap
        // means the entry was out of range. NaN needs its own test because its comparison with 1.0
        // is false.
        if (std::abs ((double) value - asInt) >= 1.0 || std::isnan ((double) value))
            BlockStateFormat::refusedOutside (name, value, asInt, -BlockStateFormat::integerBound, BlockStateFormat::integerBound);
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
        // Widened to 64 bits before adding 1, so the largest int does not overflow. Low 0 and High
        // 127 give top 128 and span 128; nextInt excludes its upper end, so the results are 0 to
        // 127.
        const auto top = (juce::int64) hi + 1;
        const auto span = top - lo;
        double result = lo;   // "Low" above "High": an empty range gives "Low"
        if (span > 0 && span <= std::numeric_limits<int>::max())
            result = random.nextInt (juce::Range<int> (lo, (int) top));
        else if (span > 0)
            result = (double) (lo + (juce::int64) (random.nextDouble() * (double) span));
        emit (integers, result);
        // Drawn after the integer from the same generator, so swapping the two would change the
        // sequence a given seed produces.
        emit (numbers, random.nextDouble());
    };

    for (int k = stagedValues (0).getNumEvents(); k > 0; --k)
        drawPair();
    // The count is taken once, before the loop; clicks that arrive during it wait for a later
    // pass.
    for (int n = pendingClicks.takeAll(); n > 0; --n)
        drawPair();
}

void Random::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.numerical ("Low", "Low", true);
    rows.numerical ("High", "High", true);
    rows.finish();
}

} // namespace deduvave
