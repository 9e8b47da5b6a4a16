#include "blocks/value/Trigger.h"

#include "engine/EventCapacity.h"
#include "blocks/value/ValueBlockActions.h"
#include "engine/BlockStateFormat.h"
#include "ui/inspector/PropertyRows.h"

namespace deduvave
{

Trigger::Trigger()
    : BlockType (typeName, 0, 0, 2, 2,
                 { "Trigger Input", "Value Input" }, { "Triggered Input Value", "Auxiliary Triggered Output" },
                 { "Trig", "ValueIn" }, { "ValueOut", "AuxOut" }, BusesProperties()),
      withMidi (false)
{
    installActionsAndProperties();
}

Trigger::Trigger (const char* midiTriggerTypeName)
    : BlockType (midiTriggerTypeName, 1, 1, 2, 2,
                 { "MIDI Trigger", "Value Trigger", "Value Input" }, { "MIDI Output", "Value Output", "Aux Output" },
                 { "MIDITrig", "ValTrig", "ValueIn" }, { "MIDIOut", "ValueOut", "AuxOut" }, BusesProperties()),
      withMidi (true)
{
    installActionsAndProperties();
}

void Trigger::installActionsAndProperties()
{
    ValueBlockActions::install (*this, ValueBlockActions::Hooks()
        .withAltDoubleClick ([this] { altDoubleClicked(); }));
    setProperty ("Aux", 0, false);
}

void Trigger::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Aux" && BlockStateFormat::keepFinite (*this, name, value, aux.load()))
        aux = (double) value;
}

void Trigger::process (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    auto& valueOut = *values.getUnchecked (0);
    auto& auxOut = *values.getUnchecked (1);
    const auto v = lastValue (1);     // the newest value of the pass, fixed for every trigger
    const auto auxValue = aux.load (std::memory_order_relaxed);
    const auto& triggers = stagedValues (0);

    const auto sendPair = [&] (bool withAux)
    {
        emit (valueOut, v);
        if (withAux)
            emit (auxOut, auxValue);
    };

    if (! withMidi)
    {
        for (int k = 0; k < triggers.getNumEvents(); ++k)
            sendPair (true);
        for (int n = pendingClicks.takeAll(); n > 0; --n)
            sendPair (true);
        return;
    }

    auto& midiOut = *midi.getUnchecked (0);
    const auto lastSample = juce::jmax (0, blockLength (audio) - 1);
    const juce::MidiMessage clockByte (0xf8);

    for (const auto metadata : stagedMidiEvents (0))
    {
        EventCapacity::add (midiOut, clockByte, metadata.samplePosition);
        sendPair (true);
    }

    for (int k = 0; k < triggers.getNumEvents(); ++k)
    {
        EventCapacity::add (midiOut, clockByte, juce::jmin (k, lastSample));
        sendPair (true);
    }

    // A hand trigger sends no Aux; clicks take the first positions, last click first.
    for (int n = pendingClicks.takeAll(); n > 0; --n)
    {
        EventCapacity::add (midiOut, clockByte, juce::jmin (n - 1, lastSample));
        sendPair (false);
    }
}

void Trigger::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.numerical ("Aux", "Aux", true);
    rows.finish();
}

} // namespace deduvave
