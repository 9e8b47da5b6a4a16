#pragma once

#include "blocks/panel/PanelBlock.h"
#include "engine/threads/SpscQueue.h"

#include <atomic>

namespace deduvave
{

/** The panel blocks that hold one number in a range: "Value", "Min", "Max" and "Step".

    The value contract. The property handler keeps "Min" below "Max", "Step" not negative and the
    value inside the range, with "Value" counted in whole steps from 0. setValue() clamps a value
    to the range, stores it and queues the block's value for output 0; a block with an output
    sends every value it receives on its input, changed or not, clamped, at the step times of the
    block it arrived in.

    Threads. Input events are handled on the audio thread: they set "Value" there and the
    handlers follow on the message thread, in order (the property set's preallocated queue).
    setValue() from the message thread (editor, keys, canvas hooks, a new output wire) hands its
    value to the audio thread through a preallocated queue, so that it leaves in the next audio
    block, in the order queued, before that block's own events; a full queue refuses the value
    and counts it (getNumRefusedValues). The current value and the range the audio thread reads
    are atomics. */
class PanelValueBlock : public PanelBlock
{
public:
    class ThisCustomActions;

    struct Names
    {
        static const juce::String value, min, max, step, showLabel, showValue, displayName;
    };

    /** Values queued from the message thread that an audio block has not taken yet. */
    static constexpr int messageQueueCapacity = 1024;

    PanelValueBlock (const juce::String& typeName, bool hasOutput, int defaultStep);
    ~PanelValueBlock() override;

    /** Clamps the value to the range, stores it in "Value" (notified) when it differs and queues
        the block's value; an unchanged value is queued only when forced. Message thread. */
    void setValue (double value, bool force);

    double getCurrentValue() const noexcept     { return currentValue.load (std::memory_order_acquire); }
    double getMin() const noexcept              { return rangeMin.load (std::memory_order_relaxed); }
    double getMax() const noexcept              { return rangeMax.load (std::memory_order_relaxed); }
    double getStep() const noexcept             { return step.load (std::memory_order_relaxed); }
    int getNumRefusedValues() const noexcept    { return fromMessageThread.getNumDropped(); }

    /** The canvas hooks: Alt-press sends the value again and remembers it; Alt-drag moves it
        from there by whole pixels, right and up positive, the larger offset winning (a tie takes
        the vertical one). Message thread. */
    void altPress();
    void altDrag (juce::Point<int> pressPoint, juce::Point<int> point);
    double getDragStartValue() const noexcept   { return dragStartValue; }

    /** The value contract's handler; types with more properties call it first. */
    void onPropertySet (const juce::String& name, const juce::var& value) override;

    /** The four value rows "Value", "Min", "Max", "Step", then the type's look rows: the same
        rows whether the editor or the Properties page shows them. */
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&) override;

    void onPortConnected (int index, bool isInput, SignalType type) override;

    /** Restores a saved range as the pair it was, before the saved properties are replayed one by
        one: replayed alone, a saved "Max" at or below the current "Min" would be repaired away. */
    void setStateInformation (const void* data, int sizeInBytes) override;

protected:
    /** A type's look rows, after the value rows, bound to `target`. */
    virtual void appendLookRows (PropertyListBuilder&, WithProperties*) {}

    /** Sets "Max", "Min", "Step", "Value" to their defaults, unnotified (the types' first four). */
    void setContractDefaults (int defaultStep);

private:
    template <typename FloatType>
    void process (juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers&);

    /** One input event on the audio thread. */
    void receive (double value) noexcept;
    double clamp (double value) const noexcept;
    void queueFromMessageThread (double value) noexcept;
    void refreshRangeCache();
    void repairValue (double value);

    const bool hasOutput;
    std::atomic<double> currentValue { 0.0 };
    std::atomic<double> rangeMin { 0.0 }, rangeMax { 127.0 }, step { 1.0 };
    double dragStartValue = 0.0;   // message thread
    bool restoringRange = false, repairingValue = false;

    ValueBuffer outQueue;   // audio thread
    SpscQueue<double, messageQueueCapacity> fromMessageThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelValueBlock)
};

/** The canvas companion of a value block: its label shows the value, and for blocks with an
    output, Alt-press and Alt-drag on the block set it. */
class PanelValueBlock::ThisCustomActions : public InternalPlugin::CustomActions
{
public:
    ThisCustomActions (PanelValueBlock& block, bool withAltHooks);
};

} // namespace deduvave
