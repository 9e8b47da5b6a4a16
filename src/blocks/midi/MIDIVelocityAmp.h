#pragma once

#include "blocks/midi/MirroredParameter.h"
#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "MIDI Velocity Amplifier": maps note velocities linearly into a range, then multiplies
    them by a factor; every message passes, treated or not. */
class MIDIVelocityAmp final : public BlockType<MIDIVelocityAmp, MidiOnlyBlock<1, 1>>,
                              public RestsWithoutEvents
{
    /** The parameters' values as the processing reads them (MirroredParameter), in one line. */
    struct Settings
    {
        std::atomic<float> factor { 1.0f };
        std::atomic<std::uint8_t> lowest { 0 }, highest { 127 };
        std::atomic<bool> noteOffs { false }, zeros { false };
    };
    Settings settings;

public:
    static constexpr const char* typeName = "MIDI Velocity Amplifier";
    static constexpr const char* typeHelp = "Amplifies the incoming MIDI notes (on/off) by given factor";
    static constexpr const char* typeIcon = "velocity";
    static constexpr int typeListOrder = 190;
    MIDIVelocityAmp();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The new velocity of a treated message (single precision, ties to even, 0..127). */
    static int mapVelocity (int velocity, int rangeMin, int rangeMax, float factor) noexcept;

    juce::AudioParameterInt* rangeMin = nullptr;
    juce::AudioParameterInt* rangeMax = nullptr;
    juce::AudioParameterFloat* velocityAmp = nullptr;
    juce::AudioParameterBool* includeNoteOffs = nullptr;
    juce::AudioParameterBool* includeZeros = nullptr;

    class MIDIVelocityAmpEditor;

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

} // namespace deduvave
