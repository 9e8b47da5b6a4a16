#pragma once

#include "engine/block/InternalPlugin.h"
#include "engine/graph/SignalType.h"
#include "engine/events/ValueBuffer.h"
#include "inspector/PropertyComponentsExposer.h"

#include <atomic>
#include <functional>

namespace deduvave
{

/** The shared base of the audio blocks: fixed pin counts given once, and the frame of every
    pass (value intake, the block's process(), staged events dropped), so that a block type
    states only its own work.

    Threads: process() and the "audio thread" helpers run on the audio thread; the
    "message thread" helpers on the message thread. */
class AudioBlock : public InternalPlugin,
                   public PropertyComponentsExposer
{
public:
    struct Pins
    {
        int audioIns = 0, audioOuts = 0, valueIns = 0, valueOuts = 0;
    };

    AudioBlock (const juce::String& typeName, Pins pins,
                juce::StringArray inputNames, juce::StringArray outputNames,
                juce::StringArray inputLabels, juce::StringArray outputLabels,
                const BusesProperties& buses);

    static constexpr const char* audioCategory = "Audio";
    static constexpr const char* dspCategory = "DSP";

    /** Time of the last event in the buffer plus 1, or 0 when it is empty. */
    static double stepTime (const ValueBuffer& buffer) noexcept;

    /** Appends a value at the buffer's step time. */
    static void emit (ValueBuffer& buffer, double value) noexcept { buffer.addEvent (value, stepTime (buffer)); }

    /** The frame of one pass: intake, process(), staged events dropped. */
    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) final;
    using InternalPlugin::processBlockInternal;

    /** Raises the custom actions' refresh-label flag. Any thread; never blocks. */
    void raiseLabelRefresh() noexcept { getCustomActions().refreshLabel(); }

protected:
    /** The block's own work for one pass, on the audio thread, after the intake. */
    virtual void process (juce::AudioBuffer<float>& audio, ValueBuffers& values) = 0;

    //==============================================================================
    // audio thread

    /** The events staged for this pass on a value input. */
    const ValueBuffer& staged (int valueInput) const noexcept  { return *internalValueBuffers.getUnchecked (valueInput); }
    bool hasEvents (int valueInput) const noexcept             { return staged (valueInput).getNumEvents() > 0; }

    /** The newest value seen on an input (its last event this pass, else an earlier one). */
    double lastValue (int valueInput) const noexcept           { return lastValues[valueInput]; }
    void setLastValue (int valueInput, double value) noexcept
    {
        if (juce::isPositiveAndBelow (valueInput, lastValues.size()))   // never grown on the audio thread
            lastValues.setUnchecked (valueInput, value);
    }

    /** Clears every channel the buffer does not already hold as clear. */
    static void silence (juce::AudioBuffer<float>& audio) noexcept;

    //==============================================================================
    // message thread

    /** Whether a pin (numbered globally: audio first) has a wire. */
    bool isWired (int globalPin, bool isInput) const noexcept { return getConnectionCount (globalPin, isInput) > 0; }

    /** Sets the active flag; raises the label refresh when it changed. Returns whether it changed. */
    bool setActiveFlag (bool shouldBeActive) noexcept;

    /** Installs custom actions with a label, and Alt-press / Alt-drag hooks when given. */
    void installActions (std::function<juce::String()> label, bool showNameInLabel,
                         CustomActions::GestureHook altPress = {},
                         CustomActions::GestureHook altDrag = {});

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioBlock)
};

} // namespace deduvave
