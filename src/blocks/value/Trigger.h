#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/threads/PendingCount.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "Trigger" and "MIDI Trigger": hold the newest value of value input 2 and send it, with
    the auxiliary number "Aux", whenever a trigger arrives. MIDI Trigger is also triggered
    by any MIDI message and puts a timing-clock byte (0xF8) on its MIDI output per trigger.
    An Alt-double-click triggers once by hand. */
class Trigger : public BlockType<Trigger, ValueBlock>,
                public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Trigger";
    static constexpr const char* typeHelp = "Value trigger";
    static constexpr int typeListOrder = 820;
    Trigger();

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Message thread: one manual trigger at the end of the next pass. */
    void altDoubleClicked() noexcept { pendingClicks.add(); wakeForNextPass(); }

protected:
    /** MIDI Trigger's form: a MIDI input and output besides the value pins. */
    explicit Trigger (const char* midiTriggerTypeName);

private:
    void installActionsAndProperties();

    const bool withMidi;
    std::atomic<double> aux { 0.0 };
    PendingCount pendingClicks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Trigger)
};

class MIDITrigger final : public BlockType<MIDITrigger, Trigger>
{
public:
    static constexpr const char* typeName = "MIDI Trigger";
    static constexpr bool typeAcceptsMidi = true;
    static constexpr bool typeProducesMidi = true;
    static constexpr const char* typeHelp = "Returns a constant numerical value event. It can be triggered also by one of the input triggers";
    static constexpr int typeListOrder = 670;
    MIDITrigger() : BlockType (typeName) {}
};

} // namespace deduvave
