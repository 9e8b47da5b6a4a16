/*
 * Combines two inputs, each carrying values or audio, with one chosen function. The two type
 * properties give an input mode, from which buildPinKeys and refreshPorts derive matching pins and
 * process picks its path. Two value inputs are merged event by event and answered through
 * FunOutput; with an audio input, processAudio writes the result over channel 0. The function and
 * mode are atomics, read once at the start of a pass so that it works with one choice throughout.
 */
#include "blocks/value/Fun2.h"
#include "blocks/value/FunOutput.h"
#include "inspector/PropertyRows.h"

namespace deduvave
{

Fun2::Fun2()
    : BlockType (typeName, { "Input 1", "Input 2" }, { "Output" }, { "In1", "In2" }, { "Out" })
{
    installPinChangeActions (ValueBlockActions::Hooks()
        .withLabel ([this] { return getLabelText(); }, false)
        .withAltClick ([this] { altClicked(); }));

    attachVar ("Function", function);
    setProperty ("Function", 0, false);
    raiseLabelRefresh();
    attachVar ("SignalType1", signalType1);
    attachVar ("SignalType2", signalType2);
    setProperty ("SignalType1", (int) valueSignal, false);
    setProperty ("SignalType2", (int) valueSignal, false);
    refreshPorts ({});
}

Fun2::InputMode Fun2::modeFor (int kind1, int kind2) noexcept
{
    if (kind1 == valueSignal && kind2 == valueSignal)  return bothValues;
    if (kind1 == valueSignal && kind2 == audioSignal)  return valueThenAudio;
    if (kind1 == audioSignal && kind2 == valueSignal)  return audioThenValue;
    // Any pair not matched above lands here, including one that holds a kind other than value or
    // audio.
    return bothAudio;
}

juce::String Fun2::getLabelText() const
{
    auto text = ValueFunctions::binaryNames()[functionIndex.load()].toLowerCase();
    // The audio path stores no result in lastOutput, so the label shows a number for two value
    // inputs only.
    if (inputMode.load() == bothValues)
        text << " = " << FunOutput::format (lastOutput.load());
    return text;
}

void Fun2::buildPinKeys()
{
    const auto mode = modeFor ((int) getProperty ("SignalType1", (int) valueSignal),
                               (int) getProperty ("SignalType2", (int) valueSignal));
    // Pins are numbered within their kind: the second input is v.1 after a value input but v.0
    // after an audio one. These keys must describe the same pins that refreshPorts counts for the
    // mode.
    switch (mode)
    {
        case bothValues:     setPinKeys ({ "v.0", "v.1" }, { "v.0" }); break;
        case valueThenAudio: setPinKeys ({ "v.0", "a.0" }, { "a.0" }); break;
        case audioThenValue: setPinKeys ({ "a.0", "v.0" }, { "a.0" }); break;
        case bothAudio:      setPinKeys ({ "a.0", "a.1" }, { "a.0" }); break;
    }
}

juce::String Fun2::refreshPorts (const juce::String&)
{
    const auto mode = modeFor ((int) getProperty ("SignalType1", (int) valueSignal),
                               (int) getProperty ("SignalType2", (int) valueSignal));
    PinCounts c;
    switch (mode)
    {
        case bothValues:     c.valueIns = 2; c.valueOuts = 1; break;
        case valueThenAudio:
        // Both mixed modes have the same pin counts, so only inputMode tells which input is the
        // first argument.
        case audioThenValue: c.valueIns = 1; c.audioIns = 1; c.audioOuts = 1; break;
        case bothAudio:      c.audioIns = 2; c.audioOuts = 1; break;
    }
    rebuildPins (c);
    // Stored before refreshActive, which chooses the pins to check by this mode.
    inputMode = mode;
    pinChangeDone();
    refreshActive();
    raiseLabelRefresh();
    return {};
}

void Fun2::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Function")
    {
        const auto i = (int) value;
        functionIndex = i;
        // currentFunction keeps its previous function when the index has none, so process is not
        // handed a null pointer.
        if (auto* fn = ValueFunctions::binaryAt (i))
            currentFunction = fn;
        raiseLabelRefresh();
        pendingRepeats.add();
    }
    else if (name == "SignalType1" || name == "SignalType2")
    {
        buildPinKeys();
        requestPinChange();
    }
}

bool Fun2::refreshActive()
{
    int inputWires = 0;
    bool outputWired = false;
    switch (inputMode.load())
    {
        case bothValues:
            // The wires are added up because one wired input is enough; the other argument then
            // comes from that input's last value.
            inputWires = wiresOn (valueSignal, 0, true) + wiresOn (valueSignal, 1, true);
            outputWired = wiresOn (valueSignal, 0, false) > 0;
            break;
        case valueThenAudio:
        case audioThenValue:
            inputWires = wiresOn (valueSignal, 0, true) + wiresOn (audioSignal, 0, true);
            outputWired = wiresOn (audioSignal, 0, false) > 0;
            break;
        case bothAudio:
            inputWires = wiresOn (audioSignal, 0, true) + wiresOn (audioSignal, 1, true);
            outputWired = wiresOn (audioSignal, 0, false) > 0;
            break;
    }
    return setActiveFlag (inputWires > 0 && outputWired);
}

void Fun2::process (juce::AudioBuffer<float>& audio, MidiBuffers&, ValueBuffers& values)
{
    const auto fn = currentFunction.load (std::memory_order_relaxed);
    const auto mode = inputMode.load (std::memory_order_relaxed);

    if (mode != bothValues)
    {
        processAudio (audio, mode, fn);
        return;
    }

    FunOutput output (*values.getUnchecked (0), lastOutput, *this);
    const auto& in1 = stagedValues (0);
    const auto& in2 = stagedValues (1);
    const auto n = (double) audio.getNumSamples();
    // Starting from the last values gives an event on one input a partner even if the other has
    // none in this pass.
    auto a = lastValue (0), b = lastValue (1);

    // Both inputs merged in time order; input 1 first at equal times.
    int i = 0, j = 0;
    while (i < in1.getNumEvents() || j < in2.getNumEvents())
    {
        // Times are cut to whole samples, so events within one sample count as simultaneous. For a
        // sum with a = 1 and b = 2, a 5 on input 1 at 3.2 and a 7 on input 2 at 3.9 both stand at
        // 3: the results are 5 + 2 = 7, then 5 + 7 = 12. An input with no events left stands at n,
        // which relies on event times lying within the pass.
        const auto t1 = i < in1.getNumEvents() ? std::trunc (in1.getTime (i)) : n;
        const auto t2 = j < in2.getNumEvents() ? std::trunc (in2.getTime (j)) : n;
        if (i < in1.getNumEvents() && t1 <= t2)
            a = in1.getValue (i++);
        else
            b = in2.getValue (j++);
        output.emitResult (fn (a, b));
    }

    // Repeats are worked out anew from the final a and b, so after a function change they give the
    // new function's result.
    for (int r = pendingRepeats.takeAll(); r > 0; --r)
        output.emitResult (fn (a, b));
}

void Fun2::processAudio (juce::AudioBuffer<float>& audio, InputMode mode, ValueFunctions::Binary fn)
{
    using FVO = juce::FloatVectorOperations;
    const auto n = audio.getNumSamples();
    // Two audio inputs need channels 0 and 1; the mixed modes use channel 0 alone.
    if (audio.getNumChannels() < (mode == bothAudio ? 2 : 1) || n <= 0)
        return;

    audio.setNotClear();
    auto* x = audio.getWritePointer (0);
    const auto index = functionIndex.load (std::memory_order_relaxed);

    if (mode == bothAudio)
    {
        const auto* x2 = audio.getReadPointer (1);
        // The cases here and in the mixed switch below bypass fn, so they must agree with the
        // function table's entries of the same index.
        switch (index)
        {
            case 0:  FVO::add (x, x2, n); break;
            case 1:  FVO::subtract (x, x2, n); break;
            case 2:  FVO::multiply (x, x2, n); break;
            case 6:  FVO::max (x, x, x2, n); break;
            case 7:  FVO::min (x, x, x2, n); break;
            default:
                for (int i = 0; i < n; ++i)
                    x[i] = (float) fn ((double) x[i], (double) x2[i]);
                break;
        }
        return;
    }

    // The single value pin is value input 0 in both mixed modes, whichever argument it supplies.
    // It is read once, so one number holds for the whole block.
    const auto v = lastValue (0);
    const auto vf = (float) v;
    switch (index)
    {
        case 0:  FVO::add (x, vf, n); break;
        // Order matters: with v = 3 and x = 1, value first gives -1 + 3 = 2 and audio first gives
        // 1 - 3 = -2.
        case 1:
            if (mode == valueThenAudio)
            {
                FVO::negate (x, x, n);   // v - x
                FVO::add (x, vf, n);
            }
            else
            {
                FVO::add (x, -vf, n);    // x - v
            }
            break;
        case 2:  FVO::multiply (x, vf, n); break;
        case 6:  FVO::max (x, x, vf, n); break;
        case 7:  FVO::min (x, x, vf, n); break;
        default:
            // The arguments are swapped by mode for the same reason, and v keeps its double
            // precision here.
            for (int i = 0; i < n; ++i)
                x[i] = (float) (mode == valueThenAudio ? fn (v, (double) x[i]) : fn ((double) x[i], v));
            break;
    }
}

void Fun2::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    juce::Array<juce::var> indices;
    for (int i = 0; i < ValueFunctions::numBinary; ++i)
        indices.add (i);
    // A name's position is stored as the property and used as the index for binaryAt, so the
    // orders must match.
    rows.choice (function, "Function", "Function", ValueFunctions::binaryNames(), indices);
    rows.choice (signalType1, "SignalType1", "Type In1", { "Value", "Audio" }, { (int) valueSignal, (int) audioSignal });
    rows.choice (signalType2, "SignalType2", "Type In2", { "Value", "Audio" }, { (int) valueSignal, (int) audioSignal });
    rows.finish();
}

} // namespace deduvave
