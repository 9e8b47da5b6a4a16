#pragma once

#include "blocks/timing/TimingBlock.h"
#include "engine/types/BlockType.h"

namespace deduvave
{

/** "MIDI Clock": clock ticks (0xF8) on its first output, free-running at its own tempo and
    subdivision or locked to the play head's tempo and position; MIDI time code on its second
    output while the play head plays (a full-frame message, then quarter frames).

    Every tick and quarter frame lands on the first sample at or after its exact moment, counted
    from absolute positions rather than summed block by block, so callback sizes and splits
    change nothing. A tick is never sent twice, nor at a negative position.

    Threads: parameters are read on the audio thread each block; all timing state belongs to
    the audio thread. */
class MIDIClock final : public BlockType<MIDIClock, TimingBlock>
{
public:
    static constexpr bool typeProducesMidi = true;
    static constexpr const char* typeName = "MIDI Clock";
    static constexpr const char* typeHelp = "Used to generate periodic MIDI clock (0xF8) realtime messages at given BPM and subdivision";
    static constexpr const char* typeIcon = "clock";
    static constexpr int typeListOrder = 230;
    MIDIClock();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Ticks per quarter note of a subdivision index; index 8 ("Custom") is
        max (numerator, 1) / max (denominator, 0.125) of a whole note per tick. */
    static double ticksPerQuarter (int subdivisionIndex, float numerator, float denominator) noexcept;

    /** Frames per second and the two-bit rate code of a "smpteType" index. */
    static int framesPerSecond (int smpteIndex) noexcept { return smpteIndex == 1 ? 25 : smpteIndex == 2 ? 30 : 24; }
    static int rateCode (int smpteIndex) noexcept        { return smpteIndex == 1 ? 1 : smpteIndex == 2 ? 3 : 0; }

    juce::AudioParameterFloat* bpm = nullptr;
    juce::AudioParameterChoice* subdivision = nullptr;
    juce::AudioParameterBool* masterClock = nullptr;
    juce::AudioParameterChoice* smpteType = nullptr;
    juce::AudioParameterBool* mtcEnabled = nullptr;
    juce::AudioParameterFloat* numerator = nullptr;
    juce::AudioParameterFloat* denominator = nullptr;

    class MIDIClockEditor;

private:
    void process (int numSamples, MidiBuffers& ports) override;
    void hostTicks (int numSamples, juce::MidiBuffer& out, const juce::AudioPlayHead::PositionInfo& position, double tpq);
    void freeTicks (int numSamples, juce::MidiBuffer& out, double tpq);
    void timeCode (int numSamples, juce::MidiBuffer& out, const juce::AudioPlayHead::PositionInfo& position);

    static constexpr juce::int64 noTick = std::numeric_limits<juce::int64>::min();

    // audio thread
    juce::int64 lastHostTick = noTick;
    double freeInterval = 0.0;
    juce::int64 freeTickIndex = 0, freeSamplesSincePhase = 0;
    bool wasMaster = true;
    bool fullFrameSent = false;
    int mtcRateIndex = -1;
    juce::int64 nextQuarterFrame = 0;   // absolute quarter-frame index
    int quarterFramePiece = 0;
    std::array<int, 8> nibbles {};
};

} // namespace deduvave
