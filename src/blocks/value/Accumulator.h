#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/block/RestsWithoutEvents.h"
#include "inspector/ShownValue.h"
#include "engine/threads/PendingCount.h"
#include "engine/threads/RequestedValue.h"

namespace deduvave
{

/** "Accumulator": adds (or multiplies) every incoming value into a running total and
    sends the total after each event. The audio thread owns the total; the message
    thread sets it (Mode, Reset, a restored or entered Value) only by a request taken at
    the start of the next pass, and the audio thread's own display writes of "Value" are
    never fed back into the total. */
class Accumulator final : public BlockType<Accumulator, ValueBlock>,
                          public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Accumulator";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 770;
    Accumulator();

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Message thread: one more send of the total at the end of the next pass. */
    void altClicked() noexcept { pendingClicks.add(); wakeForNextPass(); }

    /** Message thread: the total as the label shows it. */
    double getShownTotal() const noexcept { return shown.get(); }

    /** Message thread: takes over what the audio thread published (tests call it). */
    void syncDisplay() { shown.flush(); }

private:
    void setTotal (double v);

    std::atomic<int> mode { 0 };
    RequestedValue totalRequest;
    PendingCount pendingClicks;

    double total = 0.0;                // audio thread
    juce::Value modeValue;
    ShownValue shown { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Accumulator)
};

} // namespace deduvave
