#pragma once

#include "engine/types/BlockType.h"
#include "engine/block/InternalPlugin.h"
#include "engine/graph/SignalType.h"
#include "engine/events/ValueBuffer.h"
#include "inspector/PropertyComponentsExposer.h"

#include <atomic>
#include <cstdint>
#include <map>

namespace deduvave
{

/** The shared base of the value and event blocks: a thin layer over InternalPlugin with
    what every member of the family uses. Each pass stages the inputs, runs the block's
    process() and drops the staged value events; the block reads its staged inputs, emits
    at the step time and keeps wire counts that follow every wire at once.
    Thread contract: the "audio thread" helpers may only be called from process(); the
    "message thread" ones from the message thread. */
class ValueBlock : public InternalPlugin,
                   public PropertyComponentsExposer
{
public:
    /** The pin counts are the block's for good unless it rebuilds them (PinChangingBlock);
        the audio counts follow the buses. */
    ValueBlock (const juce::String& typeName, int midiIns, int midiOuts, int valueIns, int valueOuts,
                juce::StringArray inputNames, juce::StringArray outputNames,
                juce::StringArray inputLabels, juce::StringArray outputLabels, const BusesProperties& buses);

    static constexpr const char* eventsCategory = "Events";
    static constexpr const char* universalCategory = "Universal";

    /** The family's types file themselves under "Events" unless they say otherwise. */
    static constexpr const char* typeCategory = eventsCategory;

    /** Time of the last event in the buffer plus 1, or 0 when it is empty. */
    static double stepTime (const ValueBuffer& buffer) noexcept;

    /** Appends a value at the buffer's step time. */
    static void emit (ValueBuffer& buffer, double value) noexcept { buffer.addEvent (value, stepTime (buffer)); }

    /** The frame of one pass: intake, process(), staged events dropped. */
    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) final;
    using InternalPlugin::processBlockInternal;

    /** The passes of type Final (BlockType::getPasses): the same frame, with Final's process()
        called by name. The family runs in single precision: in double the hook is called
        through the vtable (no pass). */
    template <typename Final>
    static constexpr Passes passesFor() noexcept            { return { &passAs<Final>, nullptr }; }

    /** Count every wire once as the graph reports it, by kind and index within the kind,
        before the graph asks refreshActive(); unlike counts by pin position these stay
        right when a pin change renumbers the pins. */
    void onPortConnected (int index, bool isInput, SignalType type) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;

    /** Wires on a pin, by kind and index within the kind. Message thread. */
    int wiresOn (SignalType type, int index, bool isInput) const noexcept;

    /** Raises the custom actions' refresh-label flag. Any thread; never blocks. */
    void raiseLabelRefresh() noexcept { getCustomActions().refreshLabel(); }

protected:
    /** The block's own work for one pass, on the audio thread, after the intake. */
    virtual void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) = 0;

    //==============================================================================
    // audio thread

    /** The events staged for this pass on a value input (empty for a missing input). */
    const ValueBuffer& stagedValues (int valueInput) const noexcept;

    /** The events staged for this pass on a MIDI input (empty for a missing input). */
    const juce::MidiBuffer& stagedMidiEvents (int midiInput) const noexcept;

    /** Audio thread: adds every event of a staged MIDI input to an output, in time order and
        each appended (a search from the buffer's start for each was quadratic in a busy block). */
    static void passMidi (const juce::MidiBuffer& staged, juce::MidiBuffer& out) noexcept;

    /** The newest value seen on an input (0 until any arrived). */
    double lastValue (int valueInput) const noexcept { return lastValues[valueInput]; }
    void setLastValue (int valueInput, double value) noexcept;

    /** Applies the resets asked for by requestLastValueReset; an input that received events
        in this pass keeps its newest value. */
    void applyLastValueResets() noexcept;

    static int blockLength (const juce::AudioBuffer<float>& audio) noexcept { return audio.getNumSamples(); }

    //==============================================================================
    // message thread

    /** Asks the audio thread to make an input's last value 0 before its next pass. */
    void requestLastValueReset (int valueInput) noexcept;

    /** Sets the active flag; raises the label refresh when it changed. Returns whether it changed. */
    bool setActiveFlag (bool shouldBeActive) noexcept;

    /** Rewrites the pin names and labels (processing suspended). */
    void setInputPinNames (const juce::StringArray& names, const juce::StringArray& labels);
    void setOutputPinNames (const juce::StringArray& names, const juce::StringArray& labels);

private:
    template <typename Final>
    static void passAs (InternalPlugin& block, juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
    {
        auto& self = static_cast<Final&> (block);
        self.takeInputs (audio, midi, values);
        self.Final::process (audio, midi, values);
        self.clearStagedValues();
    }

    static std::int64_t wireKey (SignalType type, int index, bool isInput) noexcept;

    std::atomic<juce::uint32> lastValueResets { 0 };
    std::map<std::int64_t, int> wireCounts;   // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBlock)
};

} // namespace deduvave
