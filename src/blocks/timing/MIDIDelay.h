#pragma once

#include "blocks/timing/HeldMessages.h"
#include "blocks/timing/TimingBlock.h"
#include "engine/types/BlockType.h"

namespace deduvave
{

/** "MIDI Delay": every message again after "delay" milliseconds on the first output, and at
    once, at its own position, on the second ("Thru"). A change of the delay applies to the
    messages that arrive afterwards. */
class MIDIDelay final : public BlockType<MIDIDelay, TimingBlock>
{
public:
    static constexpr bool typeAcceptsMidi = true, typeProducesMidi = true;
    static constexpr const char* typeName = "MIDI Delay";
    static constexpr const char* typeHelp = "Delays all incoming MIDI messages by a number of milliseconds";
    static constexpr const char* typeIcon = "delay";
    static constexpr int typeListOrder = 50;
    MIDIDelay();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Copies refused because too many were waiting (the editor shows it). */
    int getNumDropped() const noexcept { return waiting.getNumDropped(); }

    juce::AudioParameterInt* delay = nullptr;

    class MIDIDelayEditor;

private:
    void process (int numSamples, MidiBuffers& ports) override;

    HeldMessages waiting;   // audio thread
};

} // namespace deduvave
