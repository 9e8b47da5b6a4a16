#pragma once

#include "blocks/expression/ScriptSlot.h"
#include "engine/block/InternalPlugin.h"
#include "engine/threads/PendingCount.h"
#include "scripting/expression/ScriptEngine.h"
#include "scripting/expression/WithScriptGlobals.h"
#include "inspector/PropertyComponentsExposer.h"
#include "inspector/ShownValue.h"

#include <atomic>
#include <memory>

namespace deduvave
{

class GVariables;

/** The shared base of the expression blocks: they run exprtk scripts over the script globals.

    The symbol table binds the globals by address, so it is built once the factory has handed
    the block its context: on the first message-thread call that needs it (prepareToPlay,
    a restore, the editor, a compile), from the bindings the block type lists. Compiling
    (message thread) publishes into a ScriptSlot and never touches the script the audio thread
    evaluates. The last compile's error and the loops the guard stopped are kept for the
    block's editor and label.

    Threads: construction, context, compile, state, properties: message thread. The helpers
    marked "audio thread" belong to processBlockInternal. */
class ScriptedBlock : public InternalPlugin,
                      public PropertyComponentsExposer,
                      public WithScriptGlobals
{
public:
    ScriptedBlock (const juce::String& typeName, int midiIns, int midiOuts, int valueIns, int valueOuts,
                   juce::StringArray inputNames, juce::StringArray outputNames,
                   juce::StringArray inputLabels, juce::StringArray outputLabels);
    ~ScriptedBlock() override;

    static constexpr const char* eventsCategory = "Events";

    /** The user setting that lets scripts open files ("false" unless the user turns it on). */
    static constexpr const char* fileAccessSetting = "ScriptFileAccess";

    /** Value blocks stamp what they send at the step time: after the buffer's last event. */
    static double stepTime (const ValueBuffer& buffer) noexcept;

    /** Builds the symbol table first when the block has its globals. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Builds the symbol table (and compiles the block's texts) when the block has its
        globals and no table yet; true when the table exists. Message thread. */
    bool ensureCompiler();

    /** Whether the symbol table exists (the block has its globals). */
    bool hasCompiler() const noexcept   { return compiler != nullptr; }

    /** What a compile gave. */
    struct Compiled
    {
        bool ok = false;      // the text compiled and was published
        bool blank = false;   // the text holds nothing but white space (it never compiles)
        juce::String error;   // the language's message with its line and column, when it failed
    };

    /** Message thread: compiles a text and, when it compiles, publishes it into the slot.
        Without the globals yet, the text waits for ensureCompiler(). */
    Compiled compile (const juce::String& text, ScriptSlot& slot);

    /** The words of a script held until the user trusts where it came from or edits it. */
    static constexpr const char* heldText = "Not running: it comes from a project or macro not trusted on this computer "
                                            "and may open files. Trust the file, or edit the script to run it";

    /** Message thread: the last compile's error ("" when it compiled, or for a blank text). */
    const juce::String& getCompileError() const noexcept   { return compileError; }

    /** How many evaluations stopped a runaway loop since the script now running was compiled
        (a fixed script starts again from none). Any thread. */
    int getLoopStops() const noexcept
    {
        return compiler != nullptr ? compiler->getLoopStops() - loopStopsAtCompile.load (std::memory_order_relaxed) : 0;
    }

    /** Whether a script of the block was halted (it ran too long or took too much memory in
        one evaluation) since the block last compiled one. Message thread. */
    bool isHalted() const noexcept   { return compiler != nullptr && compiler->getHalts() > haltsAtCompile; }

    /** The words an editor shows under the script: a held script, else the compile error,
        else a halted script, else a stopped loop, else "". Message thread. */
    juce::String getStatusText() const;

    /** What the block's scripts print, on its way to the message thread; null before the
        symbol table exists, and for blocks that have no printing. */
    ScriptPrints* getPrints() noexcept   { return compiler != nullptr ? compiler->getPrints() : nullptr; }

    /** Whether scripts of this block may open files. */
    bool hasFileAccess() const noexcept   { return compiler != nullptr && compiler->hasFileAccess(); }

    static bool isBlank (const juce::String& text);

    /** Message thread: an input's last value becomes 0 before the block's next pass. */
    void requestLastValueReset (int valueInput) noexcept;

protected:
    /** The names the block's scripts see. Called once, when the globals are known. */
    virtual ScriptBindings makeBindings (GVariables& globals) = 0;

    /** The compiler exists now: compile the texts the block holds. */
    virtual void compilerReady() = 0;

    /** Whether the user allowed scripts to open files (off when there are no settings). */
    bool fileAccessAllowed() const;
    /** Whether the settings allow scripts to open files. */
    static bool fileAccessAllowed (const juce::PropertySet* settings);

    /** Whether the block keeps a script that may not run yet (its status says so). */
    void setHeldStatus (bool isHeld) noexcept   { heldStatus = isHeld; }

    /** Audio thread, after takeInputs(): applies the requested resets; an input that got
        events in this pass keeps its newest value. */
    void applyLastValueResets() noexcept;

    /** Audio thread: the value of the first event at or after `time` on a staged input, else
        the input's last value. */
    double valueAt (int valueInput, double time) const noexcept;

    /** Audio thread: the evaluations owed in this pass by a block with a trigger input (value
        input 0) and eight data inputs, in this order: one per trigger event; one per data
        event when `dataEvents` is set (In1's first, then In2's... passing over events at times
        already answered); one per request. Before each, in[0..7] (in1 to in8) take the inputs'
        values at the event's time (their last values for a request); `evaluate (time)` runs
        one, with time -1 for a request. */
    template <typename Evaluate>
    void runTriggeredPasses (double* in, bool dataEvents, int requests, Evaluate&& evaluate) noexcept
    {
        const auto& triggers = *internalValueBuffers.getUnchecked (0);
        for (int e = 0; e < triggers.getNumEvents(); ++e)
        {
            const auto at = triggers.getTime (e);
            for (int j = 1; j <= 8; ++j)
                in[j - 1] = valueAt (j, at);
            evaluate (at);
        }

        if (dataEvents)
        {
            double reached = -1.0;
            for (int j = 1; j <= 8; ++j)
            {
                const auto& events = *internalValueBuffers.getUnchecked (j);
                for (int e = 0; e < events.getNumEvents(); ++e)
                {
                    const auto at = events.getTime (e);
                    if (at < reached + 1.0)
                        continue;
                    reached = at;
                    for (int k = 1; k <= 8; ++k)
                        in[k - 1] = k == j ? events.getValue (e) : valueAt (k, at);
                    evaluate (at);
                }
            }
        }

        for (; requests > 0; --requests)
        {
            for (int j = 1; j <= 8; ++j)
                in[j - 1] = lastValues.getUnchecked (j);
            evaluate (-1.0);
        }
    }

    /** Audio thread: empties the staged value and MIDI events of this pass. */
    void dropStagedEvents() noexcept;

    /** Seconds of the monotonic high-resolution clock. */
    static double clockSeconds() noexcept   { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

    std::unique_ptr<ScriptCompiler> compiler;

private:
    juce::String compileError;
    bool heldStatus = false;
    int haltsAtCompile = 0;
    std::atomic<int> loopStopsAtCompile { 0 };
    bool buildingCompiler = false;
    std::atomic<juce::uint32> lastValueResets { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedBlock)
};

/** What "Expression" and "Script" share beyond their scripts: the result shown on the label
    and in "Value", "SendOnInput" ("Recalc on"), and the requests (Alt-click, a new wire on the
    value output) counted for the next pass; a removed input wire makes its input read 0. */
class TriggeredEvaluation
{
public:
    explicit TriggeredEvaluation (ScriptedBlock& ownerBlock) : shown (ownerBlock), owner (ownerBlock) {}

    /** Constructor of the block: the custom actions and the two properties. */
    void install();

    void portConnected (int index, bool isInput, SignalType type) noexcept;
    void portDisconnected (int index, bool isInput, SignalType type) noexcept;

    /** "Value" and "SendOnInput"; false for other names. */
    bool propertySet (const juce::String& name, const juce::var& value);

    void createRows (PropertyListBuilder& builder, WithProperties* target, bool valueEditable);

    bool evaluatesDataEvents() const noexcept   { return sendOnInput.load (std::memory_order_relaxed); }

    PendingCount pending;
    ShownValue shown;

private:
    ScriptedBlock& owner;
    std::atomic<bool> sendOnInput { true };
    juce::Value sendOnInputValue;
};

} // namespace deduvave
