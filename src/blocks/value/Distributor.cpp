/*
 * Sends one input, carrying values, MIDI or audio, to the output numbered by the latest control
 * value. Property changes note the wanted output count and pin keys and ask for a pin change;
 * refreshPorts then rebuilds the pins from those notes. In each pass process checks the signal
 * kind together with the pin counts, because a new kind is stored before the pins follow.
 */
#include "blocks/value/Distributor.h"
#include "formats/BlockStateFormat.h"

#include "inspector/PropertyRows.h"

#include <cmath>

namespace deduvave
{

Distributor::Distributor()
    : BlockType (typeName, { "Ctrl", "Input" }, { "Output 1", "Output 2" },
                 { "Ctrl", "In" }, { "Out1", "Out2" })
{
    installPinChangeActions ({});
    attachVar ("SignalType", signalType);
    setProperty ("SignalType", (int) valueSignal, false);
    setProperty ("Outputs", 2, false);
    // refreshPorts builds no pins while this is 0, so it must be set before the call below.
    pendingOutputs = 2;
    buildPinKeys (valueSignal, 2);
    refreshPorts ({});
}

int Distributor::pinNumberOf (double control) noexcept
{
    // The cast below is undefined for NaN, infinities and numbers beyond the int range, so they
    // give 0. It cuts towards zero: 2.9 picks output 2, while 0.9 and -3 give 0.
    if (! std::isfinite (control) || std::abs (control) > 2147483647.0)
        return 0;
    return juce::jmax (0, (int) control);
}

void Distributor::buildPinKeys (SignalType kind, int numOutputs)
{
    const juce::String prefix = kind == valueSignal ? "v." : kind == midiSignal ? "m." : "a.";
    juce::StringArray outs;
    for (int i = 0; i < numOutputs; ++i)
        outs.add (prefix + juce::String (i));
    // The control is always value pin 0, so a value signal takes v.1. MIDI with 2 outputs gives
    // inputs v.0, m.0 and outputs m.0, m.1.
    setPinKeys ({ "v.0", kind == valueSignal ? "v.1" : prefix + "0" }, outs);
}

int Distributor::currentOutputs (SignalType kind) const noexcept
{
    const auto& c = getCounts();
    return kind == valueSignal ? c.valueOuts : kind == midiSignal ? c.midiOuts : c.audioOuts;
}

void Distributor::onPropertySet (const juce::String& name, const juce::var& value)
{
    const auto kind = kindOf (getProperty ("SignalType", (int) valueSignal));

    if (name == "Outputs")
    {
        const auto asInt = BlockStateFormat::integerPart ((double) value);
        const auto k = juce::jlimit (1, maxOutputs, asInt);
        // A count of 20 is reported as refused and the property corrected to 16; this call then
        // asks for no pin change.
        if (asInt != k)
        {
            BlockStateFormat::refusedOutside (name, value, k, 1, maxOutputs);
            setProperty ("Outputs", k, true);
            return;
        }
        if (k == currentOutputs (kind))
            return;
        pendingOutputs = k;
        buildPinKeys (kind, k);
        requestPinChange();
    }
    else if (name == "SignalType")
    {
        kindNow = kind;
        // refreshPorts zeroes pendingOutputs when done, so a change of kind alone must fetch the
        // count again or no pins would be rebuilt.
        pendingOutputs = juce::jlimit (1, maxOutputs, (int) getProperty ("Outputs", 2));
        buildPinKeys (kind, pendingOutputs);
        requestPinChange();
    }
}

juce::String Distributor::refreshPorts (const juce::String&)
{
    const auto n = pendingOutputs;
    if (n >= 1)
    {
        const auto kind = kindOf (getProperty ("SignalType", (int) valueSignal));
        PinCounts c;
        c.valueIns = 1;
        if (kind == valueSignal)      { c.valueIns = 2; c.valueOuts = n; }
        else if (kind == midiSignal)  { c.midiIns = 1; c.midiOuts = n; }
        else                          { c.audioIns = 1; c.audioOuts = n; }
        rebuildPins (c);

        juce::StringArray names, labels;
        for (int i = 1; i <= n; ++i)
        {
            names.add ("Output " + juce::String (i));
            labels.add ("Out" + juce::String (i));
        }
        setOutputPinNames (names, labels);
        kindNow = kind;
        pendingOutputs = 0;
    }
    pinChangeDone();
    return {};
}

void Distributor::onPortDisconnected (int index, bool isInput, SignalType type)
{
    ValueBlock::onPortDisconnected (index, isInput, type);
    if (isInput && type == valueSignal && index >= 0)
        requestLastValueReset (index);
}

void Distributor::process (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    // Resets requested by onPortDisconnected are applied before the control is read, so this pass
    // already goes by them.
    applyLastValueResets();
    const auto p = pinNumberOf (lastValue (0));
    const auto kind = kindNow.load (std::memory_order_relaxed);
    const auto& c = getCounts();

    if (kind == valueSignal)
    {
        // Here and for MIDI, 0 or a number above the output count sends nothing.
        if (p >= 1 && p <= c.valueOuts && c.valueIns >= 2)
        {
            auto& out = *values.getUnchecked (p - 1);
            const auto& in = stagedValues (1);
            for (int k = 0; k < in.getNumEvents(); ++k)
                out.addEvent (in.getValue (k), in.getTime (k));
        }
    }
    else if (kind == midiSignal)
    {
        if (p >= 1 && p <= c.midiOuts && c.midiIns >= 1)
        {
            auto& out = *midi.getUnchecked (p - 1);
            passMidi (stagedMidiEvents (0), out);
        }
    }
    else
    {
        const auto n = audio.getNumSamples();
        const auto outs = juce::jmin (c.audioOuts, audio.getNumChannels());
        const bool silent = audio.hasBeenCleared();

        // The input and output 1 share channel 0, so output 1 needs no copy. With p = 3 and 4
        // outputs, channel 0 is copied to channel 2 and cleared, and the loop below clears
        // channels 1 and 3.
        if (! silent && p >= 2 && p <= outs && n > 0)
        {
            audio.copyFrom (p - 1, 0, audio, 0, 0, n);
            audio.clear (0, 0, n);
        }
        // Nothing was copied from a silent buffer, so its picked channel is cleared with the
        // others.
        for (int ch = 1; ch < outs; ++ch)
            if (silent || ch != p - 1)
                audio.clear (ch, 0, n);
    }
}

void Distributor::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.choice (signalType, "SignalType", "SignalType", { "Value", "MIDI", "Audio" },
                 { (int) valueSignal, (int) midiSignal, (int) audioSignal });
    rows.numerical ("Outputs", "Outputs", true);
    rows.finish();
}

} // namespace deduvave
