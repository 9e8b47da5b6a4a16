#pragma once

#include "blocks/expression/ScriptBlockBase.h"
#include "engine/types/BlockType.h"

namespace deduvave
{

/** "MIDI Script": runs its script once for every MIDI message on its input, with the
    message's bytes in status, data1, data2, rawSize and raw. The input is consumed: only
    what the script sends leaves, at the incoming message's position, in call order. */
class MIDIScript final : public BlockType<MIDIScript, ScriptBlockBase>
{
public:
    static constexpr const char* typeName = "MIDI Script";
    static constexpr bool typeAcceptsMidi = true;
    static constexpr bool typeProducesMidi = true;
    static constexpr const char* typeHelp = "It allows writing scripts using ExprTk syntax and functions. Scripts can be also saved and restored";
    static constexpr const char* typeIcon = "script";
    static constexpr int typeListOrder = 130;

    MIDIScript();
    ~MIDIScript() override;

    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&) override;
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&) override;
    using InternalPlugin::processBlockInternal;

private:
    void run (MidiBuffers&) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIScript)
};

} // namespace deduvave
