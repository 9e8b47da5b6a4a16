#include "blocks/value/Trigger.h"

#include "engine/events/MidiBufferWriter.h"
#include "blocks/value/ValueBlockActions.h"
#include "formats/BlockStateFormat.h"
#include "inspector/PropertyRows.h"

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

    // Each run of clocks goes in time order through a writer of its own (a search from the start
    // of the buffer for each was quadratic in a busy block). The clocks are all alike, so the
    // clicks' run can be written forwards.
    const auto clock = clockByte.getRawData();
    {
        MidiBufferWriter writer (midiOut);
        for (const auto metadata : stagedMidiEvents (0))
        {
            writer.add (clock, 1, metadata.samplePosition);
            sendPair (true);
        }
    }
    {
        MidiBufferWriter writer (midiOut);
        for (int k = 0; k < triggers.getNumEvents(); ++k)
        {
            writer.add (clock, 1, juce::jmin (k, lastSample));
            sendPair (true);
        }
    }

    // A hand trigger sends no Aux; clicks take the first positions.
    MidiBufferWriter writer (midiOut);
    for (int n = pendingClicks.takeAll(), k = 0; k < n; ++k)
    {
        writer.add (clock, 1, juce::jmin (k, lastSample));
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
