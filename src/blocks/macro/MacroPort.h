#pragma once

#include "engine/types/BlockType.h"
#include "engine/graph/MacroPinTarget.h"
#include "engine/block/PassesDataThrough.h"

namespace deduvave
{

/** The port blocks of a macro: "Macro Input (MIDI)" .. "Macro Output (Value)". Each has one
    input and one output of its kind that pass their data unchanged (input and output share
    one buffer). Inside a macro, each stands for one pin of the Macro block, an input port for
    an input pin and an output port for an output pin (MacroPins maps the two). */
template <SignalType Kind, bool IsInput>
class MacroPort final : public BlockType<MacroPort<Kind, IsInput>, InternalPlugin>,
                        public PassesDataThrough
{
public:
    static constexpr const char* typeName = MacroPinTarget::portTypeName (Kind, IsInput);
    static constexpr const char* typeCategory = "Macro";
    static constexpr GraphRole typeRole = IsInput ? GraphRole::macroInput : GraphRole::macroOutput;
    static constexpr bool typeAcceptsMidi = Kind == midiSignal;
    static constexpr bool typeProducesMidi = Kind == midiSignal;
    static constexpr const char* typeHelp =
        Kind == midiSignal  ? (IsInput ? "A MIDI input port to be used with a macro"   : "A MIDI output port to be used with a macro")
      : Kind == audioSignal ? (IsInput ? "An audio input port to be used with a macro" : "An audio output port to be used with a macro")
                            : (IsInput ? "A value input port to be used with a macro"  : "A value output port to be used with a macro");
    static constexpr const char* typeIcon = IsInput ? "macro input" : "macro output";
    static constexpr int typeListOrder = (Kind == midiSignal ? 370 : Kind == audioSignal ? 390 : 410) + (IsInput ? 0 : 10);
    static constexpr SignalType kind = Kind;
    static constexpr bool isInputPort = IsInput;

    MacroPort();

    int getNumMidiIns() const override   { return Kind == midiSignal ? 1 : 0; }
    int getNumMidiOuts() const override  { return Kind == midiSignal ? 1 : 0; }
    int getNumAudioIns() const override  { return Kind == audioSignal ? 1 : 0; }
    int getNumAudioOuts() const override { return Kind == audioSignal ? 1 : 0; }
    int getNumValueIns() const override  { return Kind == valueSignal ? 1 : 0; }
    int getNumValueOuts() const override { return Kind == valueSignal ? 1 : 0; }
    bool acceptsMidi() const override    { return getNumMidiIns() > 0; }
    bool producesMidi() const override   { return getNumMidiOuts() > 0; }

    bool isCompactViewDefault() override { return true; }

private:
    /** One mono input bus "Input" and one mono output bus "Output" for the audio ports. */
    static juce::AudioProcessor::BusesProperties buses();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroPort)
};

using MacroInput = MacroPort<midiSignal, true>;
using MacroOutput = MacroPort<midiSignal, false>;
using MacroInputAudio = MacroPort<audioSignal, true>;
using MacroOutputAudio = MacroPort<audioSignal, false>;
using MacroInputValue = MacroPort<valueSignal, true>;
using MacroOutputValue = MacroPort<valueSignal, false>;

} // namespace deduvave
