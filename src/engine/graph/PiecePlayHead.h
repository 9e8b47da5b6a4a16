#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

namespace deduvave
{

/** The play head the graph gives its processors. It forwards to the play head of whoever drives
    the graph (the player) and, while the render sequence runs a callback cut into pieces, moves
    the position on by the piece's offset, so each piece sees its own start and clocks do not
    repeat ticks.

    Threads: the offset is set on the audio thread; getPosition() may be called from any thread. */
class PiecePlayHead : public juce::AudioPlayHead
{
public:
    void setSource (juce::AudioPlayHead* source) noexcept       { sourceHead.store (source, std::memory_order_release); }
    juce::AudioPlayHead* getSource() const noexcept             { return sourceHead.load (std::memory_order_acquire); }

    /** Audio thread: samples from the callback's start to the current piece's start. */
    void setPieceOffset (juce::int64 samples, double sampleRate) noexcept
    {
        offsetRate.store (sampleRate, std::memory_order_relaxed);
        offset.store (samples, std::memory_order_relaxed);
    }

    juce::Optional<PositionInfo> getPosition() const override;

    bool canControlTransport() override;
    void transportPlay (bool shouldStartPlaying) override;
    void transportRecord (bool shouldStartRecording) override;
    void transportRewind() override;

    /** Moves a playing position on by a number of samples: time, seconds, quarter notes and the
        last bar start (from a floating-point bar length, so 3/4 and 6/8 work). */
    static void advance (PositionInfo& position, juce::int64 samples, double sampleRate) noexcept;

    /** The start of the bar holding a quarter-note position, for a time signature. */
    static double barStartOf (double ppqPosition, int numerator, int denominator) noexcept;

private:
    std::atomic<juce::AudioPlayHead*> sourceHead { nullptr };
    std::atomic<juce::int64> offset { 0 };
    std::atomic<double> offsetRate { 0.0 };
};

} // namespace deduvave
