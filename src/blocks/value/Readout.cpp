#include "blocks/value/Readout.h"
#include "blocks/value/ValueBlockActions.h"
#include "inspector/PropertyRows.h"


namespace deduvave
{

Readout::Readout()
    : BlockType (typeName, 0, 0, 1, 0, { "Value Input" }, {}, { "Value" }, {}, BusesProperties())
{
    ValueBlockActions::install (*this, ValueBlockActions::Hooks()
        .withLabel ([this] { return juce::String (shown.get()); }, true));
    setProperty ("Value", 0, false);
}

void Readout::setValue (double v)
{
    shown.show (v);
}

void Readout::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&)
{
    // Only news is shown, so a restored value stays until input arrives; a removed wire
    // shows 0 until the next pass shows the newest value of the wires left.
    if (stagedValues (0).getNumEvents() > 0 || republish.exchange (false, std::memory_order_acquire))
        shown.publishAgain (lastValue (0));
}

void Readout::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Value")
        setValue ((double) value);
}

void Readout::onPortDisconnected (int index, bool isInput, SignalType type)
{
    ValueBlock::onPortDisconnected (index, isInput, type);
    if (isInput && index == 0 && type == valueSignal)
    {
        setValue (0.0);
        republish.store (true, std::memory_order_release);
        wakeForNextPass();
    }
}

void Readout::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.numerical ("Value", "Value", false);
    rows.finish();
}

} // namespace deduvave
