/*
 * Shared ground of the blocks that run scripts. The compiler is built once the global variables
 * are there; compile() then publishes each good script to a ScriptSlot, from which the audio
 * thread takes it, and keeps the error and counter baselines that the status text draws on. Value
 * inputs are read from staged events first and from the last values after that.
 * TriggeredEvaluation turns clicks, new connections and property changes into pending evaluations
 * and settings.
 */
#include "blocks/expression/ScriptedBlock.h"
#include "inspector/PropertyRows.h"

namespace deduvave
{

ScriptedBlock::ScriptedBlock (const juce::String& typeName, int midiIns, int midiOuts, int valueIns, int valueOuts,
                              juce::StringArray inputNames, juce::StringArray outputNames,
                              juce::StringArray inputLabels, juce::StringArray outputLabels)
    : InternalPlugin (typeName, midiIns, midiOuts, valueIns, valueOuts, std::move (inputNames), std::move (outputNames),
                      std::move (inputLabels), std::move (outputLabels), BusesProperties())
{
    numMidiIns = midiIns;
    numMidiOuts = midiOuts;
    numValueIns = valueIns;
    numValueOuts = valueOuts;
}

ScriptedBlock::~ScriptedBlock() = default;

double ScriptedBlock::stepTime (const ValueBuffer& buffer) noexcept
{
    const auto n = buffer.getNumEvents();
    // One past the last event, so values added in turn stay in order: 0 for an empty buffer, then
    // 1, then 2.
    return n > 0 ? buffer.getTime (n - 1) + 1.0 : 0.0;
}

void ScriptedBlock::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Another attempt for a block that had no globals before; if they are still absent, nothing is
    // built and a later call tries again.
    ensureCompiler();
    InternalPlugin::prepareToPlay (sampleRate, maximumBlockSize);
}

bool ScriptedBlock::ensureCompiler()
{
    if (compiler == nullptr && getGlobalVariables() != nullptr && ! buildingCompiler)
    {
        // makeBindings() and compilerReady() are virtual and may lead back here. While the
        // bindings are made the compiler is still null, and this flag keeps a nested call from
        // building a second one.
        const juce::ScopedValueSetter<bool> building (buildingCompiler, true);
        compiler = std::make_unique<ScriptCompiler> (makeBindings (*getGlobalVariables()));
        // Called only after the compiler is set, so that an override can compile.
        compilerReady();
    }
    return compiler != nullptr;
}

bool ScriptedBlock::fileAccessAllowed() const
{
    auto* settings = getAppProperties();
    return fileAccessAllowed (settings != nullptr ? settings->getUserSettings() : nullptr);
}

bool ScriptedBlock::fileAccessAllowed (const juce::PropertySet* settings)
{
    // Access needs an explicit yes: absent settings or an absent key count as no.
    return settings != nullptr && settings->getBoolValue (fileAccessSetting, false);
}

bool ScriptedBlock::isBlank (const juce::String& text)
{
    return text.removeCharacters (" \t\n\r").isEmpty();
}

ScriptedBlock::Compiled ScriptedBlock::compile (const juce::String& text, ScriptSlot& slot)
{
    Compiled result;
    result.blank = isBlank (text);

    if (! ensureCompiler())
    {
        compileError = {};   // compiled as soon as the block has its globals
        return result;
    }

    // Both counts are taken before compiling. If 3 loops were stopped so far and the compile stops
    // one more, the baseline stays 3 and that stop counts for the new script.
    const auto halts = compiler->getHalts();
    const auto loopStops = compiler->getLoopStops();   // a first evaluation while compiling counts
    auto outcome = compiler->compile (text);
    result.ok = outcome.compiled();
    // After a failure nothing is published and the baselines stay, since they still belong to the
    // script in the slot.
    if (result.ok)
    {
        slot.publish (std::move (outcome.script));
        haltsAtCompile = halts;   // a halted script runs no more once another is published
        loopStopsAtCompile.store (loopStops, std::memory_order_relaxed);   // nor does the old script's loop
    }
    else if (! result.blank)
        result.error = outcome.error;

    // This also clears an earlier error when the new text compiled or is blank.
    compileError = result.error;
    return result;
}

juce::String ScriptedBlock::getStatusText() const
{
    // The first state that applies wins: held, then a compile error, a halt, and last the stopped
    // loops.
    if (heldStatus)
        return heldText;

    if (compileError.isNotEmpty())
        return compileError;

    if (isHalted())
        return compiler->getLastHalt() == CompiledScript::Halt::tooMuchMemory
                 ? "The script's texts grew past " + juce::String ((juce::int64) (ScriptCompiler::maxEvaluationBytes >> 10))
                     + " KB in one evaluation and it was stopped: edit it to start it again"
                 : "The script ran for more than " + juce::String (ScriptCompiler::evaluationAllowanceMs)
                     + " ms in one evaluation and was stopped: edit it to start it again";

    if (const auto stops = getLoopStops(); stops > 0)
        return "A loop ran past " + juce::String ((juce::int64) ScriptCompiler::maxLoopRounds)
             + " rounds and was stopped (" + juce::String (stops) + (stops == 1 ? " time)" : " times)");

    return {};
}

void ScriptedBlock::requestLastValueReset (int valueInput) noexcept
{
    // Each input has one bit, so input 3 sets the value 8 and repeated requests merge. An index
    // outside 0 to 31 would have no bit to shift to and is ignored.
    if (juce::isPositiveAndBelow (valueInput, 32))
        lastValueResets.fetch_or (1u << valueInput, std::memory_order_release);
}

void ScriptedBlock::applyLastValueResets() noexcept
{
    // Takes and clears all requests in one step, so one that arrives during the loop waits for the
    // next call.
    auto bits = lastValueResets.exchange (0, std::memory_order_acquire);
    for (int k = 0; bits != 0; ++k, bits >>= 1)
    {
        auto* staged = internalValueBuffers[k];
        // An input with staged events keeps its last value, and its request is used up all the
        // same.
        if ((bits & 1u) != 0 && (staged == nullptr || staged->getNumEvents() == 0) && k < lastValues.size())
            lastValues.setUnchecked (k, 0.0);
    }
}

double ScriptedBlock::valueAt (int valueInput, double time) const noexcept
{
    // Finds the first event at or after the time. With events at 10 and 20, time 10 gives the
    // first, 15 the second, and 25 falls through to the last value.
    if (auto* staged = internalValueBuffers[valueInput])
        for (int k = 0; k < staged->getNumEvents(); ++k)
            if (staged->getTime (k) >= time)
                return staged->getValue (k);

    return juce::isPositiveAndBelow (valueInput, lastValues.size()) ? lastValues.getUnchecked (valueInput) : 0.0;
}

void ScriptedBlock::dropStagedEvents() noexcept
{
    // The last values stay, so valueAt() falls back to them.
    for (auto* staged : internalValueBuffers)
        staged->clearQuick();
    for (auto* staged : internalMidiBuffers)
        staged->clear();
}

//==============================================================================
void TriggeredEvaluation::install()
{
    // The hooks capture this object, so it must live as long as the owner can call them.
    auto actions = std::make_unique<InternalPlugin::CustomActions> (owner);
    actions->labelHook = [this] { return juce::String (shown.latest()); };
    actions->mouseDownHook = [this] (const BlockGesture&) { pending.add(); };
    owner.replaceCustomActions (std::move (actions));

    owner.setProperty ("Value", 0, false);
    owner.setProperty ("SendOnInput", true, true);
}

void TriggeredEvaluation::portConnected (int index, bool isInput, SignalType type) noexcept
{
    if (! isInput && index == 0 && type == valueSignal)
        pending.add();   // the new destination gets a result in the next pass
}

void TriggeredEvaluation::portDisconnected (int index, bool isInput, SignalType type) noexcept
{
    // Otherwise the input would go on reading as the last value it received.
    if (isInput && type == valueSignal)
        owner.requestLastValueReset (index);
}

bool TriggeredEvaluation::propertySet (const juce::String& name, const juce::var& value)
{
    if (name == "Value")
    {
        // A result that the block itself writes to "Value" also passes through here and must not
        // be taken for one set from outside.
        if (! shown.isWritingOwnValue())
            shown.takeOutsideValue ((double) value);
        return true;
    }
    if (name == "SendOnInput")
    {
        // Kept twice: the atomic can be read from any thread, while the juce::Value is what the
        // inspector row binds to.
        sendOnInput.store ((bool) value, std::memory_order_relaxed);
        sendOnInputValue = (bool) value;
        return true;
    }
    return false;
}

void TriggeredEvaluation::createRows (PropertyListBuilder& builder, WithProperties* target, bool valueEditable)
{
    PropertyRows rows (builder, target != nullptr ? target : &owner, owner);
    rows.numerical ("Value", "Value", valueEditable);
    rows.choice (sendOnInputValue, "SendOnInput", "Recalc on", { "Trigger only", "Trigger and inputs" }, { false, true });
    rows.finish();
}

} // namespace deduvave
