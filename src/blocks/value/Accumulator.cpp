/*
 * Keeps a running sum or product of the incoming values and emits it after each one. The message
 * thread never touches the total: setTotal() leaves a request, which process() takes before it
 * reads any event. In the other direction process() publishes the total for display, and
 * onPropertySet() ignores the property write that results.
 */
#include "blocks/value/Accumulator.h"
#include "blocks/value/ValueBlockActions.h"
#include "formats/BlockStateFormat.h"
#include "inspector/PropertyRows.h"


namespace deduvave
{

Accumulator::Accumulator()
    : BlockType (typeName, 0, 0, 1, 1, { "Value Input" }, { "Accumulated" }, { "Value" }, { "Acc" },
                 BusesProperties())
{
    ValueBlockActions::install (*this, ValueBlockActions::Hooks()
        .withLabel ([this] { return juce::String (shown.get()); }, true)
        .withAltClick ([this] { altClicked(); }));

    attachVar ("Mode", modeValue);
    setProperty ("Mode", 0, true);
    setProperty ("Value", 0, true);
}

// The label shows the new total at once; the wake call lets the next pass take the request without
// waiting for an event.
void Accumulator::setTotal (double v)
{
    totalRequest.request (v);
    shown.show (v);
    wakeForNextPass();
}

void Accumulator::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Value")
    {
        // The display's own write is tested first, so a published total does not come back as a
        // request that would undo events added since.
        if (! shown.isWritingOwnValue() && BlockStateFormat::keepFinite (*this, name, value, shown.get()))
            setTotal ((double) value);
    }
    else if (name == "Mode" || name == "Reset")
    {
        // The mode is stored first because the starting total depends on it: changing from Add to
        // Multiply restarts the total at 1, not 0.
        if (name == "Mode")
            mode = (int) value;
        // back to the identity of the mode
        setTotal (mode.load() != 0 ? 1.0 : 0.0);
    }
}

void Accumulator::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values)
{
    double requested = 0.0;
    // Taken before the events, so these count on top of it: a request for 0 with the inputs 2 and
    // 3 emits 2 and then 5.
    if (totalRequest.take (requested))
    {
        total = requested;
        shown.setAudioSide (requested);
    }

    auto& out = *values.getUnchecked (0);
    const auto& in = stagedValues (0);
    for (int k = 0; k < in.getNumEvents(); ++k)
    {
        const auto v = in.getValue (k);
        if (mode.load (std::memory_order_relaxed) != 0)
        {
            // A zero is skipped, as it would hold the product at 0 from then on. The unchanged
            // total is still emitted for it.
            if (v != 0.0)   // a NaN compares unequal and is multiplied in
                total *= v;
        }
        else
        {
            total += v;
        }
        emit (out, total);
    }

    // Published once per pass, with the final total only; the steps between go to the output but
    // not to the display.
    if (in.getNumEvents() > 0)
        shown.publish (total);

    for (int n = pendingClicks.takeAll(); n > 0; --n)
        emit (out, total);
}

void Accumulator::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.numerical ("Value", "Value", false);
    rows.choice (modeValue, "Mode", "Mode", { "Add", "Multiply" }, { 0, 1 });
    rows.button ("Reset");
    rows.finish();
}

} // namespace deduvave
