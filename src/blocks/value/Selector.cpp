/*
 * Passes one of up to 16 inputs to a single output, chosen by the newest value on the Ctrl pin.
 * When SignalType or Inputs changes, onPropertySet() notes the wanted count in pendingInputs,
 * renews the pin keys and asks for a pin change. refreshPorts() builds the pins from that count
 * and then sets it back to 0. process() works from kindNow and the current pin counts, so it
 * checks the chosen number against the pins that exist during the pass.
 */
#include "blocks/value/Selector.h"

#include "blocks/value/Distributor.h"
#include "formats/BlockStateFormat.h"
#include "inspector/PropertyRows.h"

namespace deduvave
{

Selector::Selector()
    : BlockType (typeName, { "Ctrl", "Input 1", "Input 2" }, { "Output" },
                 { "Ctrl", "In1", "In2" }, { "Out" })
{
    installPinChangeActions ({});
    attachVar ("SignalType", signalType);
    setProperty ("SignalType", (int) valueSignal, false);
    setProperty ("Inputs", 2, false);
    // refreshPorts() skips the rebuild while this is 0, so it must be set before the call below.
    pendingInputs = 2;
    updateInsOrder (valueSignal, 2);
    refreshPorts ({});
}

// Ctrl takes v.0, so value inputs are numbered from 1 while MIDI and audio inputs start at 0: two
// inputs give v.0, v.1, v.2 or v.0, m.0, m.1.
void Selector::updateInsOrder (SignalType kind, int numInputs)
{
    juce::StringArray ins { "v.0" };
    for (int i = 0; i < numInputs; ++i)
        ins.add (kind == valueSignal ? "v." + juce::String (i + 1)
                                     : (kind == midiSignal ? "m." : "a.") + juce::String (i));
    setPinKeys (ins, {});
}

// Ctrl is a value pin too, hence the one taken off for the value kind.
int Selector::currentInputs (SignalType kind) const noexcept
{
    const auto& c = getCounts();
    return kind == valueSignal ? c.valueIns - 1 : kind == midiSignal ? c.midiIns : c.audioIns;
}

void Selector::onPropertySet (const juce::String& name, const juce::var& value)
{
    const auto kind = kindOf (getProperty ("SignalType", (int) valueSignal));

    if (name == "Inputs")
    {
        const auto asDouble = (double) value;
        const auto asInt = BlockStateFormat::integerPart (asDouble);
        const auto k = juce::jlimit (1, maxInputs, asInt);
        // A number that is not whole or not within 1 to 16 is replaced by k, and the pins stay as
        // they are in this call. Only a number out of range is reported: 20 becomes 16 with a
        // report.
        if (asDouble != (double) k)
        {
            if (asInt != k)
                BlockStateFormat::refusedOutside (name, value, k, 1, maxInputs);
            setProperty ("Inputs", k, true);
            return;
        }
        if (k == currentInputs (kind))
            return;
        pendingInputs = k;
        updateInsOrder (kind, k);
        requestPinChange();
    }
    else if (name == "SignalType")
    {
        // Until the pins are rebuilt, process() sees the new kind with the old counts. Going from
        // value to MIDI, midiIns is still 0, so no input number fits and nothing passes.
        kindNow = kind;
        // The last rebuild left pendingInputs at 0, so the count is fetched again from the
        // property.
        pendingInputs = juce::jlimit (1, maxInputs, (int) getProperty ("Inputs", 2));
        updateInsOrder (kind, pendingInputs);
        requestPinChange();
    }
}

juce::String Selector::refreshPorts (const juce::String&)
{
    const auto n = pendingInputs;
    if (n >= 1)
    {
        const auto kind = kindOf (getProperty ("SignalType", (int) valueSignal));
        // With n = 2 the value kind gets three value inputs, Ctrl included; the MIDI kind gets one
        // value input and two MIDI inputs.
        PinCounts c;
        c.valueIns = 1;
        if (kind == valueSignal)      { c.valueIns = n + 1; c.valueOuts = 1; }
        else if (kind == midiSignal)  { c.midiIns = n; c.midiOuts = 1; }
        else                          { c.audioIns = n; c.audioOuts = 1; }
        rebuildPins (c);

        juce::StringArray names { "Ctrl" }, labels { "Ctrl" };
        for (int i = 1; i <= n; ++i)
        {
            names.add ("Input " + juce::String (i));
            labels.add ("In" + juce::String (i));
        }
        setInputPinNames (names, labels);
        kindNow = kind;
        pendingInputs = 0;
    }
    pinChangeDone();
    return {};
}

void Selector::process (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    const auto p = Distributor::pinNumberOf (lastValue (0));
    const auto kind = kindNow.load (std::memory_order_relaxed);
    const auto& c = getCounts();

    if (kind == valueSignal)
    {
        if (p >= 1 && p <= c.valueIns - 1 && c.valueOuts >= 1)
        {
            auto& out = *values.getUnchecked (0);
            // Value pin 0 is Ctrl, so input p is staged at index p itself; MIDI inputs have no
            // such offset and use p - 1.
            const auto& in = stagedValues (p);
            for (int k = 0; k < in.getNumEvents(); ++k)
                out.addEvent (in.getValue (k), in.getTime (k));
        }
    }
    else if (kind == midiSignal)
    {
        if (p >= 1 && p <= c.midiIns && c.midiOuts >= 1)
        {
            auto& out = *midi.getUnchecked (0);
            passMidi (stagedMidiEvents (p - 1), out);
        }
    }
    else
    {
        const auto n = audio.getNumSamples();
        const auto ins = juce::jmin (c.audioIns, audio.getNumChannels());
        // Input 1 already lies in channel 0, which is also the output, so a copy is needed only
        // from p = 2 on; p = 3 copies channel 2. The limit ins keeps the read inside a buffer with
        // fewer channels than pins.
        if (! audio.hasBeenCleared() && p >= 2 && p <= ins && n > 0)
            audio.copyFrom (0, 0, audio, p - 1, 0, n);
    }
}

void Selector::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.choice (signalType, "SignalType", "SignalType", { "Value", "MIDI", "Audio" },
                 { (int) valueSignal, (int) midiSignal, (int) audioSignal });
    rows.numerical ("Inputs", "Inputs", true);
    rows.finish();
}

} // namespace deduvave
