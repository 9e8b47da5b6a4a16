/*
 * Compiles the block's text on the message thread and evaluates it on the audio thread, once per
 * pass that TriggeredBlock asks for. The two sides meet in the script slot and in the suspended
 * flag, which is stored after a compile and read at the start of each run. The script reads its
 * inputs and the time straight from members of this block, so these are filled before it is
 * evaluated.
 */
#include "blocks/expression/Expression.h"
#include "blocks/expression/ExpressionEditor.h"
#include "scripting/expression/GVariables.h"

namespace deduvave
{

Expression::Expression()
    : BlockType (typeName, 0, 0, 9, 1,
                 { "Trigger", "In1", "In2", "In3", "In4", "In5", "In6", "In7", "In8" }, { "Output" },
                 { "Trig", "In1", "In2", "In3", "In4", "In5", "In6", "In7", "In8" }, { "Out" })
{
}

Expression::~Expression() = default;

ScriptBindings Expression::makeBindings (GVariables& globals)
{
    ScriptBindings b;
    b.library = ScriptBindings::Library::values;
    // Names count from 1, the array from 0: "in1" is inputs[0] and "in8" is inputs[7].
    for (int k = 1; k <= 8; ++k)
        b.number ("in" + juce::String (k), &inputs[(size_t) k - 1]);
    for (auto* name : GVariables::numberNames)
        b.number (name, &globals.getVariableReference (name));
    // Letters at the same position share one number: "a", "i" and "x" are all shared[0], so a
    // script that assigns a sees the new value in x.
    for (auto* triple : { "abc", "ijk", "xyz" })
        for (size_t k = 0; k < 3; ++k)
            b.number (juce::String::charToString ((juce::juce_wchar) triple[k]), &shared[k]);
    b.number ("t", &timeSeconds);
    return b;
}

void Expression::compilerReady()
{
    setText (text);
}

Expression::Compiled Expression::setText (const juce::String& newText)
{
    // The compile never touches the script the audio thread runs (ScriptSlot), so the block
    // goes on evaluating while it compiles and is suspended only when the text fails.
    text = newText;
    const auto result = compile (text, slot);
    compiled = result.ok;
    suspended.store (! compiled, std::memory_order_release);
    return result;
}

juce::AudioProcessorEditor* Expression::createEditor()
{
    return new ExpressionEditor (*this);
}

void Expression::addStateAttributes (const StateAttributeAdder& add)
{
    add ("expression", text);
}

void Expression::setStateInformation (const void* data, int sizeInBytes)
{
    InternalPlugin::setStateInformation (data, sizeInBytes);

    if (auto xml = BlockStateFormat::parse (data, sizeInBytes))
        if (xml->getTagName().equalsIgnoreCase (getStateTag()))
        {
            // A state without the attribute keeps the present text, which is then compiled again.
            text = xml->getStringAttribute ("expression", text);
            compiled = compile (text, slot).ok;
        }

    // Also stored when the state could not be parsed or has another tag; compiled then still
    // describes the script already in use.
    suspended.store (! compiled, std::memory_order_release);
}

void Expression::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);
    run (values);
}

void Expression::processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);
    run (values);
}

void Expression::run (ValueBuffers& values) noexcept
{
    applyLastValueResets();

    auto* out = values.isEmpty() ? nullptr : values.getUnchecked (0);
    // While suspended, the slot is not asked and pending.takeAll() is not reached, so waiting
    // requests survive until a text compiles.
    if (auto* script = suspended.load (std::memory_order_acquire) ? nullptr : slot.current())
    {
        runTriggeredPasses (inputs.data(), triggered.evaluatesDataEvents(), triggered.pending.takeAll(), [&] (double)
        {
            // Set anew for each pass, because the script reads "t" from this member.
            timeSeconds = clockSeconds();
            const auto result = script->evaluate();
            if (script->isHalted())
                return;   // no result: the block says why
            triggered.shown.publish (result);
            if (out != nullptr)
                out->addEvent (result, stepTime (*out));   // results follow one another, whatever caused them
        });
    }

    // Outside the branch above, so staged events are dropped in a suspended block too.
    dropStagedEvents();
}

} // namespace deduvave
