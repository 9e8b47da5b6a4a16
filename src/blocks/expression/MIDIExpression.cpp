/*
 * Evaluates two compiled texts for each incoming message and writes the pair of results, as data
 * bytes, to eight outputs. On the message thread setText compiles a text into its slot, and
 * updateReady folds both outcomes into one atomic flag. On the audio thread both sample formats
 * take their inputs and then share run, which reads that flag and the slots' current scripts. Each
 * path out of run drops the staged events, so a silent block consumes its input as well.
 */
#include "blocks/expression/MIDIExpression.h"
#include "blocks/expression/MIDIExpressionEditor.h"
#include "engine/events/EventCapacity.h"
#include "scripting/expression/GVariables.h"
#include "scripting/expression/ScriptFunctions.h"

namespace deduvave
{

MIDIExpression::MIDIExpression()
    : BlockType (typeName, 1, numOutputs, 0, 0, { "Trigger signal" },
                 { "Note On", "Note Off", "Control Change", "Program Change", "Channel Pressure",
                   "Polyphonic Key Pressure", "Pitch Bend", "Same as input trigger" },
                 { "TriggIn" }, { "NoteOn", "NoteOff", "CC", "PC", "ChPress", "KeyPress", "PitchBend", "Cloned" })
{
}

MIDIExpression::~MIDIExpression() = default;

// The scripts are bound to the addresses of these members, so run hands over a message by
// assigning x, y and t before it evaluates. Both texts share one a, b and c, which run never
// resets: they last from message to message.
ScriptBindings MIDIExpression::makeBindings (GVariables& globals)
{
    ScriptBindings bindings;
    bindings.library = ScriptBindings::Library::values;
    bindings.number ("x", &x);
    bindings.number ("y", &y);
    bindings.number ("a", &a);
    bindings.number ("b", &b);
    bindings.number ("c", &c);
    bindings.number ("t", &t);
    for (auto* name : GVariables::numberNames)
        bindings.number (name, &globals.getVariableReference (name));
    return bindings;
}

// Puts both texts through setText again, since one set before the compiler existed has not been
// compiled yet.
void MIDIExpression::compilerReady()
{
    setText (0, texts[0]);
    setText (1, texts[1]);
}

void MIDIExpression::updateReady() noexcept
{
    // One failing text is enough to silence the block. The release store pairs with the acquire
    // load in run.
    notReady.store (! (compiled[0] && compiled[1]), std::memory_order_release);
}

ScriptedBlock::Compiled MIDIExpression::setText (int byteIndex, const juce::String& text)
{
    const auto k = (size_t) (byteIndex & 1);
    texts[k] = text;
    const auto result = compile (text, slots[k]);
    compiled[k] = result.ok;
    // A failure without a message still needs a text here, because the editor takes an empty error
    // to mean that the field is fine.
    errors[k] = result.ok ? juce::String() : (result.error.isNotEmpty() ? result.error : juce::String ("The expression is empty"));
    // Without a compiler a failed result says nothing about the text, so the flag waits for
    // compilerReady.
    if (hasCompiler())
        updateReady();
    return result;
}

juce::AudioProcessorEditor* MIDIExpression::createEditor()
{
    return new MIDIExpressionEditor (*this);
}

void MIDIExpression::addStateAttributes (const StateAttributeAdder& add)
{
    add ("data1Expression", texts[0]);
    add ("data2Expression", texts[1]);
}

void MIDIExpression::setStateInformation (const void* data, int sizeInBytes)
{
    InternalPlugin::setStateInformation (data, sizeInBytes);

    if (auto xml = BlockStateFormat::parse (data, sizeInBytes))
        if (xml->getTagName().equalsIgnoreCase (getStateTag()))
        {
            // A missing attribute falls back to the present text, which is then compiled again.
            setText (0, xml->getStringAttribute ("data1Expression", texts[0]));
            setText (1, xml->getStringAttribute ("data2Expression", texts[1]));
        }
}

void MIDIExpression::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi)
{
    ValueBuffers none;
    takeInputs (audio, midi, none);
    run (midi);
}

void MIDIExpression::processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& midi)
{
    ValueBuffers none;
    takeInputs (audio, midi, none);
    run (midi);
}

void MIDIExpression::run (MidiBuffers& midi) noexcept
{
    if (notReady.load (std::memory_order_acquire) || internalMidiBuffers.isEmpty() || midi.size() < numOutputs)
    {
        dropStagedEvents();
        return;
    }

    auto* first = slots[0].current();
    auto* second = slots[1].current();
    if (first == nullptr || second == nullptr)
    {
        dropStagedEvents();
        return;
    }

    static constexpr juce::uint8 kinds[numOutputs - 1] { 0x90, 0x80, 0xB0, 0xC0, 0xD0, 0xA0, 0xE0 };

    for (const auto event : *internalMidiBuffers.getUnchecked (0))
    {
        const auto* bytes = event.data;
        // Data bytes the message lacks read as 0: for the two bytes C2 05, x is 5 and y is 0.
        x = event.numBytes > 1 ? bytes[1] : 0;
        y = event.numBytes > 2 ? bytes[2] : 0;
        t = clockSeconds();
        const auto r1 = first->evaluate();
        t = clockSeconds();
        const auto r2 = second->evaluate();
        // One halted expression drops this message on all eight outputs; the next message is still
        // tried.
        if (first->isHalted() || second->isHalted())
            continue;   // no result: the block says why

        const auto statusByte = event.numBytes > 0 ? bytes[0] : (juce::uint8) 0;
        const auto channel = (juce::uint8) (statusByte < 0xF0 ? (statusByte & 0x0F) : 1);
        const auto d1 = (juce::uint8) (ScriptFunctions::toInt32 (r1) & 0xFF);
        const auto d2 = (juce::uint8) (ScriptFunctions::toInt32 (r2) & 0xFF);

        // With trigger 93 and results 60 and 100, the first output gets 93 3C 64, the second 83 3C
        // 64, and the last rebuilds the trigger's status as 90 | 3.
        for (int out = 0; out < numOutputs; ++out)
        {
            const auto kind = out < numOutputs - 1 ? kinds[out] : (juce::uint8) (statusByte & 0xF0);
            const juce::uint8 message[] { (juce::uint8) (kind | channel), d1, d2 };
            // Program change and channel pressure carry a single data byte, so the second result
            // is left out there.
            const auto length = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
            EventCapacity::add (*midi.getUnchecked (out), message, length, 0);
        }
    }

    dropStagedEvents();
}

} // namespace deduvave
