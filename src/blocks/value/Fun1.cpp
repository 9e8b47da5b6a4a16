/*
 * Applies one chosen function to value events or, in place, to the samples of audio channel 0. A
 * new function reaches process through atomics, while a new signal type waits for refreshPorts to
 * rebuild the pins. Value results pass through FunOutput, which keeps the last one for the label
 * and for repeats. An Alt-click or a function change counts one repeat, sent at the end of a value
 * pass.
 */
#include "blocks/value/Fun1.h"
#include "blocks/value/FunOutput.h"
#include "inspector/PropertyRows.h"

namespace deduvave
{

Fun1::Fun1()
    : BlockType (typeName, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    ValueFunctions::reseedRandomly();
    installPinChangeActions (ValueBlockActions::Hooks()
        .withLabel ([this] { return getLabelText(); }, false)
        .withAltClick ([this] { altClicked(); }));

    setActiveFlag (false);
    attachVar ("Function", function);
    setProperty ("Function", 0, false);
    raiseLabelRefresh();
    attachVar ("SignalType", signalType);
    setProperty ("SignalType", (int) valueSignal, false);
    refreshPorts ({});
}

juce::String Fun1::getLabelText() const
{
    auto text = ValueFunctions::unaryNames()[functionIndex.load()].toLowerCase();
    if (! audioMode.load())
        text << " = " << FunOutput::format (lastOutput.load());
    return text;
}

juce::String Fun1::refreshPorts (const juce::String&)
{
    // Every kind other than value counts as audio here.
    const bool audio = kindOf (getProperty ("SignalType", (int) valueSignal)) != valueSignal;
    PinCounts c;
    if (audio)
        c.audioIns = c.audioOuts = 1;
    else
        c.valueIns = c.valueOuts = 1;
    rebuildPins (c);
    // Stored before refreshActive and the label refresh, since both the wire check and the label
    // text depend on it.
    audioMode = audio;
    pinChangeDone();
    refreshActive();
    raiseLabelRefresh();
    return {};
}

void Fun1::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Function")
    {
        const auto i = (int) value;
        functionIndex = i;
        // An index without a function leaves the previous pointer in place, so process is not
        // handed a null one.
        if (auto* fn = ValueFunctions::unaryAt (i))
            currentFunction = fn;
        raiseLabelRefresh();
        pendingRepeats.add();
    }
    else if (name == "SignalType")
    {
        requestPinChange();
    }
}

bool Fun1::refreshActive()
{
    const auto kind = audioMode.load() ? audioSignal : valueSignal;
    return setActiveFlag (wiresOn (kind, 0, true) > 0 && wiresOn (kind, 0, false) > 0);
}

void Fun1::process (juce::AudioBuffer<float>& audio, MidiBuffers&, ValueBuffers& values)
{
    const auto fn = currentFunction.load (std::memory_order_relaxed);

    if (audioMode.load (std::memory_order_relaxed))
    {
        const auto n = audio.getNumSamples();
        if (audio.getNumChannels() < 1 || n <= 0)
            return;
        // A buffer flagged as clear is worked on too, because a function need not turn 0 into 0.
        audio.setNotClear();
        auto* x = audio.getWritePointer (0);
        // Cases 0 and 1 bypass fn for speed, so they must agree with entries 0 and 1 of the
        // function table.
        switch (functionIndex.load (std::memory_order_relaxed))
        {
            case 0:  juce::FloatVectorOperations::abs (x, x, n); break;
            case 1:  juce::FloatVectorOperations::negate (x, x, n); break;
            default:
                for (int i = 0; i < n; ++i)
                    x[i] = (float) fn ((double) x[i]);
                break;
        }
        return;
    }

    FunOutput output (*values.getUnchecked (0), lastOutput, *this);
    const auto& in = stagedValues (0);
    for (int k = 0; k < in.getNumEvents(); ++k)
        output.emitResult (fn (in.getValue (k)));

    // A repeat sends the stored result as it is; a newly chosen function first shows with the next
    // input event.
    for (int n = pendingRepeats.takeAll(); n > 0; --n)
        output.emitLast();
}

void Fun1::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    juce::Array<juce::var> indices;
    for (int i = 0; i < ValueFunctions::numUnary; ++i)
        indices.add (i);
    // The position in the name list is the property's value and the index given to unaryAt, so the
    // orders must match.
    rows.choice (function, "Function", "Function", ValueFunctions::unaryNames(), indices);
    rows.choice (signalType, "SignalType", "SignalType", { "Value", "Audio" }, { (int) valueSignal, (int) audioSignal });
    rows.finish();
}

} // namespace deduvave
