#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/block/RestsWithoutEvents.h"
#include "engine/threads/SpscQueue.h"

namespace deduvave
{

/** "Constant": holds one number and sends it when it changes, when asked to (Alt-press,
    the prompt) and when a wire is attached to its output. Values queued on the message
    thread reach the audio thread through a bounded lock-free queue. */
class Const final : public BlockType<Const, ValueBlock>,
                    public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Constant";
    static constexpr const char* typeHelp = "Returns a constant numerical value event";
    static constexpr int typeListOrder = 660;
    Const();
    ~Const() override;

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void onPortConnected (int index, bool isInput, SignalType type) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    //==============================================================================
    // message thread

    /** Stores a changed value (property "Value", label) and queues it; an unchanged
        value is queued only when forced. */
    void setValue (double newValue, bool force);
    double getValue() const noexcept { return currentValue; }

    /** Alt-press: remembers the drag start and sends the unchanged value once more. */
    void altPressed();

    /** Alt-drag from the press position (rounded) to the current mouse position: one
        pixel is one unit, along the axis of larger movement (a tie counts as vertical). */
    void altDragged (juce::Point<int> pressPosition, juce::Point<int> mousePosition);

    /** A confirmed prompt: the text's leading number (0 when there is none), always sent. */
    void applyPromptText (const juce::String& text);

    /** Opens the "Set constant value" prompt over the given area of the screen (the block's
        item); an empty area centres it as a window without an owner. */
    void showPrompt (juce::Rectangle<int> over);

    /** Values refused because the queue was full (the audio thread had not run). Only the
        newest of them is sent, after what was queued before it. */
    int getNumDroppedValues() const noexcept;

private:
    using ValueQueue = SpscQueue<double, 512>;

    void queue (double v);

    double currentValue = 0.0;
    double dragStartValue = 0.0;
    // Made on the message thread when the first value is sent (most Constants of a large
    // project never send one before they are wired), then kept until the block goes; the audio
    // thread reads it through the atomic pointer and finds nothing to send while it is null.
    std::unique_ptr<ValueQueue> ownedQueue;
    std::atomic<ValueQueue*> outQueue { nullptr };
    std::atomic<double> newestQueued { 0.0 };
    std::atomic<bool> newestRefused { false };   // a full queue refused newestQueued (or one before it)
    // One resend serves every wire attached before the next pass (it fans out to them all):
    // a wire each would fill the queue when a project wires one Constant to hundreds of pins.
    std::atomic<bool> resendQueued { false };
    // Raised after each value queued (or refused), taken by the pass that pops: most passes of
    // most Constants find it down and leave the queue alone.
    std::atomic<bool> queued { false };
    juce::Component::SafePointer<juce::AlertWindow> prompt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Const)
};

} // namespace deduvave
