#pragma once

#include "blocks/value/ValueBlock.h"
#include "inspector/ShownValue.h"
#include "engine/threads/RequestedValue.h"

namespace deduvave
{

/** "Iterator": steps a number from Start towards End by Step, one step per clock event,
    while its Run input is positive; at the end of the range it stops, starts over or
    turns back (Mode, Repeat).
    The audio thread owns the position and direction. The message thread changes them
    only by requests taken at the start of the next pass, and the audio thread's own
    display writes of "Value" are never fed back into the position. */
class Iterator final : public BlockType<Iterator, ValueBlock>
{
public:
    static constexpr const char* typeName = "Iterator";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 690;
    Iterator();

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Message thread: the value last emitted, as the label shows it. */
    double getShownValue() const noexcept { return shown.get(); }

    /** Message thread: takes over what the audio thread published (tests call it). */
    void syncDisplay() { shown.flush(); }

private:
    void moveTo (double v);

    // settings, written on the message thread, read by the audio thread
    std::atomic<double> start { 0.0 }, end { 127.0 }, step { 1.0 };
    std::atomic<bool> pingPong { false }, repeat { true };
    std::atomic<bool> directionStale { false };
    RequestedValue positionRequest;

    // audio thread
    double position = 0.0;
    int direction = 1;
    bool running = false;

    juce::Value modeValue, repeatValue;
    ShownValue shown { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Iterator)
};

} // namespace deduvave
