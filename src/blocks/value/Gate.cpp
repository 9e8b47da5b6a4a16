/*
 * Copies staged value or MIDI events to the output, or leaves audio in place, during passes in
 * which the two control inputs hold approximately equal values. A change of the SignalType
 * property only asks for a pin change; refreshPorts then rebuilds the pins and stores the kind in
 * appliedSignalType. The audio thread reads that atomic rather than the property, so process
 * follows the kind the pins were last built for.
 */
#include "blocks/value/Gate.h"

#include "blocks/value/ValueFunctions.h"
#include "inspector/PropertyRows.h"

namespace deduvave
{

Gate::Gate()
    : BlockType (typeName,
                 { "Signal Input", "Control Input 1", "Control Input 2" }, { "Output" },
                 { "SignalIn", "CtrlIn1", "CtrlIn2" }, { "Out" })
{
    installPinChangeActions ({});
    attachVar ("SignalType", signalType);
    setProperty ("SignalType", (int) valueSignal, false);
    refreshPorts ({});
}

juce::String Gate::refreshPorts (const juce::String&)
{
    const auto kind = kindOf (getProperty ("SignalType", (int) valueSignal));
    PinCounts c;
    c.valueIns = 2;
    if (kind == valueSignal)
    {
        c.valueIns = 3;
        c.valueOuts = 1;
    }
    else if (kind == midiSignal)
    {
        c.midiIns = c.midiOuts = 1;
    }
    else
    {
        c.audioIns = c.audioOuts = 1;
    }
    rebuildPins (c);
    appliedSignalType = kind;
    pinChangeDone();
    return {};
}

void Gate::onPropertySet (const juce::String& name, const juce::var&)
{
    if (name == "SignalType")
        requestPinChange();
}

void Gate::onPortDisconnected (int index, bool isInput, SignalType type)
{
    ValueBlock::onPortDisconnected (index, isInput, type);
    if (isInput && type == valueSignal && index >= 0)
        requestLastValueReset (index);
}

void Gate::process (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    // Resets requested by onPortDisconnected take effect here, before the controls are compared.
    applyLastValueResets();

    // The controls are always the last two value inputs.
    const auto v = getCounts().valueIns;
    // With value pins v is 3, so inputs 1 and 2 are compared and input 0 is the signal; with MIDI
    // or audio pins v is 2 and the controls are inputs 0 and 1. The test runs once per pass, so
    // the gate cannot change in the middle of a block.
    const bool open = v >= 2 && ValueFunctions::approximatelyEqual (lastValue (v - 2), lastValue (v - 1));
    const auto kind = appliedSignalType.load (std::memory_order_relaxed);

    if (open)
    {
        if (kind == valueSignal)
        {
            auto& out = *values.getUnchecked (0);
            const auto& in = stagedValues (0);
            for (int k = 0; k < in.getNumEvents(); ++k)
                out.addEvent (in.getValue (k), in.getTime (k));
        }
        else if (kind == midiSignal)
        {
            auto& out = *midi.getUnchecked (0);
            passMidi (stagedMidiEvents (0), out);
        }
        // audio: the signal already sits in the output channel
    }
    else if (kind != valueSignal && kind != midiSignal && ! audio.hasBeenCleared())
    {
        // Audio input and output share a channel, so a closed gate must silence it; values and
        // MIDI are blocked simply by adding no events.
        audio.clear();
    }
}

void Gate::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.choice (signalType, "SignalType", "SignalType", { "Value", "MIDI", "Audio" },
                 { (int) valueSignal, (int) midiSignal, (int) audioSignal });
    rows.finish();
}

} // namespace deduvave
