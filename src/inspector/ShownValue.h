#pragma once

#include "engine/block/InternalPlugin.h"
#include "engine/threads/PublishedValue.h"

#include <atomic>

namespace deduvave
{

/** A number a block shows on its label and in its property "Value" while the audio thread
    computes it: the audio thread publishes without waiting or allocating, the message thread
    takes the newest value over, and the property write it makes is marked as the block's own
    so that onPropertySet can tell it from a write meant to move the block's state (inspector,
    restored project). */
class ShownValue
{
public:
    explicit ShownValue (InternalPlugin& ownerBlock) : owner (ownerBlock) {}

    /** Audio thread: publishes a value when it differs from the last one published. */
    void publish (double v) noexcept;

    /** Audio thread: publishes a value even when it was published before (the message
        thread may have shown something else since). */
    void publishAgain (double v) noexcept   { setAudioSide (v); published.publish (v); }

    /** Audio thread: the value the audio thread last published or was told about. */
    void setAudioSide (double v) noexcept   { onAudio.store (v, std::memory_order_relaxed); }

    /** Message thread: shows the value (property "Value" and label) when it differs. */
    void show (double v);

    /** Message thread: a value written into "Value" from outside becomes the one shown and the
        one the audio thread compares its next result with. */
    void takeOutsideValue (double v);

    /** Message thread: true while show() writes the property. */
    bool isWritingOwnValue() const noexcept   { return writingOwnValue; }

    /** Message thread: the value shown now. */
    double get() const noexcept   { return shown; }

    /** Any thread: the newest value published or taken from outside. */
    double latest() const noexcept   { return onAudio.load (std::memory_order_relaxed); }

    /** Message thread: takes over what the audio thread published at once. */
    void flush()   { published.flush(); }

    static bool differs (double a, double b) noexcept;

private:
    InternalPlugin& owner;
    std::atomic<double> onAudio { 0.0 };   // written by the audio thread, or before it compares
    double shown = 0.0;                    // message thread
    bool writingOwnValue = false;          // message thread
    PublishedValue published { [this] (double v) { show (v); } };
};

} // namespace deduvave
