/*
 * Moves numbers between value wires and the script globals. Both blocks keep a chosen name, which
 * chooseVariable() resolves to an address on the message thread and publishes atomically; the
 * audio thread loads that address on its own. On the writing side takeInputs() stages the events
 * and run() passes them one by one to setValue(), which drops repeats. On the reading side run()
 * looks at the global once per pass, sends it when it changed, then answers the counted requests.
 * A null address means no global: writes are skipped and reads give 0.
 */
#include "blocks/expression/VariableBlocks.h"
#include "inspector/PropertyRows.h"
#include "scripting/expression/GVariables.h"

namespace deduvave
{

VariableBlock::VariableBlock (const juce::String& typeName, int valueIns, int valueOuts,
                              juce::StringArray inputNames, juce::StringArray outputNames,
                              juce::StringArray inputLabels, juce::StringArray outputLabels)
    : InternalPlugin (typeName, 0, 0, valueIns, valueOuts, std::move (inputNames), std::move (outputNames),
                      std::move (inputLabels), std::move (outputLabels), BusesProperties())
{
    numValueIns = valueIns;
    numValueOuts = valueOuts;
    setProperty ("Variable", juce::String(), false);
}

// The name is kept even while there are no globals; the target is then null until prepareToPlay()
// passes the same name in again.
void VariableBlock::chooseVariable (const juce::String& name)
{
    variable = name;
    variableValue = name;

    double* address = nullptr;
    if (auto* globals = getGlobalVariables())
    {
        // The store answers "ga" for any name it does not know: only "ga" itself means it.
        auto* resolved = &globals->getVariableReference (name);
        // With "gb" the address differs from that of "ga", so it is taken. An unknown name comes
        // back with the address of "ga" without being "ga", so the target stays null and no write
        // lands in the wrong global.
        if (name == "ga" || resolved != &globals->getVariableReference ("ga"))
            address = resolved;
    }
    // Stored also when null, so a name that fails to resolve drops the previous global. The
    // release pairs with the acquire in getTarget().
    target.store (address, std::memory_order_release);
}

void VariableBlock::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    chooseVariable (variable);
    InternalPlugin::prepareToPlay (sampleRate, maximumBlockSize);
}

void VariableBlock::createPropertyEditors (PropertyListBuilder& builder, WithProperties* owner)
{
    juce::StringArray names;
    juce::Array<juce::var> values;
    for (auto* name : GVariables::numberNames)
    {
        names.add (name);
        values.add (name);
    }
    // The rows act on the owner the inspector passes in, and on this block when there is none.
    PropertyRows rows (builder, owner != nullptr ? owner : this, *this);
    rows.choice (variableValue, "Variable", "Variable", names, values);
    rows.finish();
}

namespace
{
    void installVariableActions (InternalPlugin& block, std::function<juce::String()> label, std::function<void()> altClick)
    {
        auto actions = std::make_unique<InternalPlugin::CustomActions> (block);
        actions->labelWithName = false;
        actions->labelHook = std::move (label);
        // The gesture itself is not looked at: whichever one reaches the hook has the same effect.
        actions->mouseDownHook = [fn = std::move (altClick)] (const BlockGesture&) { fn(); };
        block.replaceCustomActions (std::move (actions));
    }
}

//==============================================================================
WriteVariable::WriteVariable()
    : BlockType (typeName, 1, 0, { "Value Input" }, {}, { "Value" }, {})
{
    // The label shows the value last taken from the input, not what the global holds now, which
    // another block may have changed.
    installVariableActions (*this,
        [this] { return variable.isEmpty() ? juce::String ("N/A") : variable + " <- " + juce::String (getCurrentValue()); },
        [this]
        {
            // Writes the current value into the global again: another block may have changed it.
            if (auto* t = getTarget())
                *t = getCurrentValue();
        });
}

void WriteVariable::setValue (double value) noexcept
{
    // A repeat stops here, before the global is touched. As current starts at 0, a first event of
    // 0 writes nothing.
    if (! ShownValue::differs (value, current.load (std::memory_order_relaxed)))
        return;

    // Kept even without a target, so the label can show it and a click can write it once a
    // variable is chosen.
    current.store (value, std::memory_order_relaxed);
    if (auto* t = getTarget())
        *t = value;
    shown.publish (value);
}

void WriteVariable::run() noexcept
{
    if (auto* in = internalValueBuffers[0])
    {
        // Events are applied in order, so the last one stays in the global: 1, 2, 2 makes two
        // writes and leaves 2.
        for (int e = 0; e < in->getNumEvents(); ++e)
            setValue (in->getValue (e));
        in->clearQuick();
    }
}

void WriteVariable::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    // Must come before run(), which reads the staged internalValueBuffers and not the arguments.
    takeInputs (audio, midi, values);
    run();
}

void WriteVariable::processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);
    run();
}

void WriteVariable::onPortDisconnected (int index, bool isInput, SignalType type)
{
    InternalPlugin::onPortDisconnected (index, isInput, type);
    // A removed wire counts as an input of 0, and that 0 goes into the global too unless the
    // current value was 0 already.
    if (isInput && index == 0 && type == valueSignal)
        setValue (0.0);
}

void WriteVariable::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Variable")
    {
        chooseVariable (value.toString());
        getCustomActions().refreshLabel();
    }
}

//==============================================================================
ReadVariable::ReadVariable()
    : BlockType (typeName, 0, 1, {}, { "Value Output" }, {}, { "Value" })
{
    installVariableActions (*this,
        [this]
        {
            if (variable.isEmpty())
                return juce::String ("N/A");
            auto* globals = getGlobalVariables();
            // Looks the global up by name when the label is made, so it can be ahead of the value
            // last sent.
            return variable + " -> " + juce::String (globals != nullptr ? globals->getVariableValue (variable) : 0.0);
        },
        [this] { requestSend(); });
}

void ReadVariable::run (ValueBuffers& values) noexcept
{
    auto* out = values.isEmpty() ? nullptr : values.getUnchecked (0);
    auto* t = getTarget();
    // Read once, so the comparison, the stored value and the event agree even if the global
    // changes meanwhile. Losing the target after a 3 was sent reads as a change to 0, and 0 goes
    // out.
    const auto now = t != nullptr ? *t : 0.0;

    if (ShownValue::differs (now, lastSent.load (std::memory_order_relaxed)))
    {
        lastSent.store (now, std::memory_order_relaxed);
        if (out != nullptr)
            out->addEvent (now, ScriptedBlock::stepTime (*out));
        getCustomActions().refreshLabel();
    }

    // Requests come after the change check, so they repeat the newest value: a change from 0 to 5
    // with one request waiting gives two events of 5. The step time is taken anew for each, since
    // each added event moves the end of the buffer.
    for (int n = pendingSends.takeAll(); n > 0; --n)
        if (out != nullptr)
            out->addEvent (lastSent.load (std::memory_order_relaxed), ScriptedBlock::stepTime (*out));
}

void ReadVariable::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);
    run (values);
}

void ReadVariable::processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);
    run (values);
}

void ReadVariable::onPortConnected (int index, bool isInput, SignalType type)
{
    InternalPlugin::onPortConnected (index, isInput, type);
    // A steady global would never trigger the change check, so a new wire asks for the value
    // itself.
    if (! isInput && index == 0 && type == valueSignal)
        requestSend();
}

void ReadVariable::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Variable")
    {
        chooseVariable (value.toString());
        // The new global may hold the same number as the old one, which run() would not see as a
        // change. Asking after chooseVariable() makes the answer come from the new target.
        requestSend();
        getCustomActions().refreshLabel();
    }
}

} // namespace deduvave
