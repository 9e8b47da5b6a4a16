#pragma once

#include "blocks/expression/ScriptedBlock.h"
#include "engine/types/BlockType.h"

#include <array>

namespace deduvave
{

/** "MIDI Expression": turns every incoming message into eight messages of fixed kinds (note
    on, note off, controller, program, channel pressure, key pressure, pitch bend, and the
    trigger's own kind), all at position 0 of the block, whose two data bytes come from two
    expressions over x and y (the trigger's data bytes), t (seconds), a, b, c and the globals.
    While either text does not compile the block sends nothing and swallows its input. */
class MIDIExpression final : public BlockType<MIDIExpression, ScriptedBlock>
{
public:
    static constexpr const char* typeName = "MIDI Expression";
    static constexpr bool typeAcceptsMidi = true;
    static constexpr bool typeProducesMidi = true;
    static constexpr const char* typeHelp = "Generates MIDI messages of various type whenever a trigger MIDI messages appears on the input port. 1st and 2nd data bytes are defined with exprtk syntax. A lot of functions are available e.g. pi, sin etc. Use x and y variables for first and second data byte value respectively. There are also additional t (for time) and rnd (for random number) functions available and a, b, c variables for custom use";
    static constexpr const char* typeIcon = "expression";
    static constexpr int typeListOrder = 60;
    static constexpr int numOutputs = 8;

    MIDIExpression();
    ~MIDIExpression() override;

    bool hasEditor() const override   { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void addStateAttributes (const StateAttributeAdder& add) override;
    void setStateInformation (const void*, int) override;

    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&) override;
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&) override;
    using InternalPlugin::processBlockInternal;

    //==============================================================================
    // message thread
    /** Compiles the text of data byte 0 (first) or 1 (second); the block is ready only while
        both compiled. Returns the compile's outcome. */
    Compiled setText (int byteIndex, const juce::String& text);
    const juce::String& getText (int byteIndex) const noexcept   { return texts[(size_t) (byteIndex & 1)]; }
    bool isCompiled (int byteIndex) const noexcept               { return compiled[(size_t) (byteIndex & 1)]; }
    const juce::String& getError (int byteIndex) const noexcept  { return errors[(size_t) (byteIndex & 1)]; }
    bool isReady() const noexcept                                { return ! notReady.load (std::memory_order_acquire); }

private:
    ScriptBindings makeBindings (GVariables&) override;
    void compilerReady() override;
    void updateReady() noexcept;
    void run (MidiBuffers&) noexcept;

    std::array<ScriptSlot, 2> slots;
    std::array<juce::String, 2> texts { juce::String ("x"), juce::String ("y") };
    std::array<juce::String, 2> errors;
    std::array<bool, 2> compiled { false, false };
    std::atomic<bool> notReady { false };

    double x = 0, y = 0, a = 0, b = 0, c = 0, t = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIExpression)
};

} // namespace deduvave
