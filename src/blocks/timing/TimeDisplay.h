#pragma once

#include "blocks/timing/TimingBlock.h"
#include "engine/types/BlockType.h"
#include "engine/threads/TripleBuffer.h"

namespace deduvave
{

/** "Time Display": shows the play head's position in its editor as bars, time, samples, tempo
    and time signature. No pins; its processing only publishes the position.

    Threads: the audio thread publishes each block's position whole (TripleBuffer); the editor's
    timer on the message thread reads the newest. Neither waits for the other. */
class TimeDisplay final : public BlockType<TimeDisplay, TimingBlock>
{
public:
    static constexpr const char* typeCategory = "Panel";
    static constexpr const char* typeName = "Time Display";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 360;
    TimeDisplay();

    bool hasEditor() const override         { return true; }
    bool isCompactViewDefault() override    { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** A published position; valid is false until a query succeeded. */
    struct Reading
    {
        bool valid = false;
        juce::AudioPlayHead::PositionInfo position;
    };

    /** Message thread (one reader): the newest published reading. */
    const Reading& latest() noexcept { return published.latest(); }

    /** The five texts: bars, seconds, samples, tempo, time signature. */
    static std::array<juce::String, 5> format (const juce::AudioPlayHead::PositionInfo& position);

    class TimeDisplayEditor;

private:
    void process (int numSamples, MidiBuffers& ports) override;

    TripleBuffer<Reading> published;
};

} // namespace deduvave
