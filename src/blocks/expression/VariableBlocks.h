#pragma once

#include "blocks/expression/ScriptedBlock.h"
#include "engine/types/BlockType.h"
#include "engine/threads/PendingCount.h"
#include "scripting/expression/WithScriptGlobals.h"
#include "inspector/PropertyComponentsExposer.h"

namespace deduvave
{

/** What "Write Variable" and "Read Variable" share: the property "Variable" names a global
    ("ga" ... "gz", or "gvectors[n][m]"), resolved to its address on the message thread and
    handed to the audio thread atomically; an unknown name resolves to none. No script. */
class VariableBlock : public InternalPlugin,
                      public PropertyComponentsExposer,
                      public WithScriptGlobals
{
public:
    VariableBlock (const juce::String& typeName, int valueIns, int valueOuts,
                   juce::StringArray inputNames, juce::StringArray outputNames,
                   juce::StringArray inputLabels, juce::StringArray outputLabels);

    static constexpr const char* typeCategory = "Events";

    bool isCompactViewDefault() override   { return true; }

    /** Resolves the name again: the factory hands over the globals after construction. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void createPropertyEditors (PropertyListBuilder&, WithProperties*) override;

    /** The chosen global's name ("" when none is chosen). Message thread. */
    const juce::String& getVariable() const noexcept   { return variable; }

    /** The chosen global's address, or null for a name that names none. Any thread. */
    double* getTarget() const noexcept   { return target.load (std::memory_order_acquire); }

protected:
    /** Message thread: takes a new name. */
    void chooseVariable (const juce::String& name);

    juce::String variable;
    juce::Value variableValue;

private:
    std::atomic<double*> target { nullptr };
};

/** "Write Variable": writes every new value of its input into the chosen global. */
class WriteVariable final : public BlockType<WriteVariable, VariableBlock>
{
public:
    static constexpr const char* typeName = "Write Variable";
    static constexpr const char* typeHelp = "Writes into global variable";
    static constexpr int typeListOrder = 760;
    WriteVariable();

    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&) override;
    using InternalPlugin::processBlockInternal;

    void onPortDisconnected (int index, bool isInput, SignalType type) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;

    /** Writes a value that differs from the current one into the global. Either thread, one
        at a time: the audio thread as values arrive, the message thread as the wire goes. */
    void setValue (double value) noexcept;
    double getCurrentValue() const noexcept   { return current.load (std::memory_order_relaxed); }
    void flushShownValue()                    { shown.flush(); }

private:
    void run() noexcept;

    std::atomic<double> current { 0.0 };
    ShownValue shown { *this };
};

/** "Read Variable": sends the chosen global's value when it changed since the last block, and
    once more per request (Alt-click, a new wire on its output, a new variable). */
class ReadVariable final : public BlockType<ReadVariable, VariableBlock>
{
public:
    static constexpr const char* typeName = "Read Variable";
    static constexpr const char* typeHelp = "Reads global variable's value";
    static constexpr int typeListOrder = 750;
    ReadVariable();

    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&) override;
    using InternalPlugin::processBlockInternal;

    void onPortConnected (int index, bool isInput, SignalType type) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;

    void requestSend() noexcept   { pendingSends.add(); }
    double getLastSent() const noexcept   { return lastSent.load (std::memory_order_relaxed); }

private:
    void run (ValueBuffers&) noexcept;

    std::atomic<double> lastSent { 0.0 };
    PendingCount pendingSends;
};

} // namespace deduvave
