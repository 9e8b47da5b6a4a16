#pragma once

#include "blocks/expression/ScriptedBlock.h"

#include <utility>

namespace deduvave
{

/** The block side of TriggeredEvaluation, for "Expression" (on ScriptedBlock) and "Script" (on
    ScriptBlockBase): holds it, installs it, and hands it the block's pin, row and property
    calls. `valueEditable`: whether the inspector may write "Value". */
template <typename Base, bool valueEditable>
class TriggeredBlock : public Base
{
public:
    /** The pins as ScriptedBlock takes them; `more` goes on to the base (ScriptBlockBase's flag). */
    template <typename... More>
    TriggeredBlock (const juce::String& typeName, int midiIns, int midiOuts, int valueIns, int valueOuts,
                    juce::StringArray inputNames, juce::StringArray outputNames,
                    juce::StringArray inputLabels, juce::StringArray outputLabels, More... more)
        : Base (typeName, midiIns, midiOuts, valueIns, valueOuts, std::move (inputNames), std::move (outputNames),
                std::move (inputLabels), std::move (outputLabels), more...)
    {
        triggered.install();
    }

    void onPortConnected (int index, bool isInput, SignalType type) override
    {
        Base::onPortConnected (index, isInput, type);
        triggered.portConnected (index, isInput, type);
    }

    void onPortDisconnected (int index, bool isInput, SignalType type) override
    {
        Base::onPortDisconnected (index, isInput, type);
        triggered.portDisconnected (index, isInput, type);
    }

    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override
    {
        triggered.createRows (builder, target, valueEditable);
    }

    void onPropertySet (const juce::String& name, const juce::var& value) override
    {
        triggered.propertySet (name, value);
    }

    /** One more evaluation in the next block (Alt-click, "Recalculate"). */
    void requestEvaluation() noexcept   { triggered.pending.add(); }

    /** Message thread: shows what the audio thread published now. */
    void flushShownValue()   { triggered.shown.flush(); }

protected:
    TriggeredEvaluation triggered { *this };
};

} // namespace deduvave
