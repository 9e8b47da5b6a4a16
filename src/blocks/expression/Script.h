#pragma once

#include "blocks/expression/ScriptBlockBase.h"
#include "blocks/expression/TriggeredBlock.h"
#include "engine/types/BlockType.h"

namespace deduvave
{

/** "Script": runs its script for every trigger event, for data events when "SendOnInput" is
    on, and once per request (Alt-click, a new wire on its value output). in1 to in8 hold the
    data inputs' values at the time of the event; send() writes MIDI and sendval() values at
    the event's time and one sample later for each further call. The script's result is
    shown on the label and in "Value", never sent. */
class Script final : public BlockType<Script, TriggeredBlock<ScriptBlockBase, true>>
{
public:
    static constexpr const char* typeName = "Script";
    static constexpr const char* typeCategory = eventsCategory;
    static constexpr bool typeProducesMidi = true;
    static constexpr const char* typeHelp = "It allows writing scripts using ExprTk syntax and functions. Scripts can be also saved and restored. ExprTk script is evaluated on incoming trigger message and the output is generated. Inputs can be used as in1, ..., in8 variables inside the expression script";
    static constexpr const char* typeIcon = "script";
    static constexpr int typeListOrder = 860;
    static constexpr const char* defaultText = "in1+in2+in3+in4+in5+in6+in7+in8";

    Script();
    ~Script() override;

    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&) override;
    using InternalPlugin::processBlockInternal;

    double getLastResult() const noexcept   { return triggered.shown.latest(); }

private:
    void run (MidiBuffers&, ValueBuffers&) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Script)
};

} // namespace deduvave
