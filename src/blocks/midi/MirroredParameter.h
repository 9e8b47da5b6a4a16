#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <utility>

namespace deduvave
{

/** A JUCE parameter (AudioParameterInt, AudioParameterBool or AudioParameterFloat) that also
    keeps its value in a slot its block holds among its own members.

    Each JUCE parameter is a heap object of its own: a block that read its parameters per event
    touched one cache line per parameter, which in a graph of hundreds of blocks pushed the
    blocks' own lines out of the cache. The block's processing reads the slots instead, all of
    them in one line. Every way JUCE sets a value (host automation, a gesture, a restored state,
    undo) ends in setValue(), which calls valueChanged(): the slot follows every one of them.

    Threads: written wherever the parameter is set, read on the audio thread; relaxed, as the
    parameter's own value is. */
template <typename Parameter, typename Slot>
class MirroredParameter final : public Parameter
{
public:
    using Value = decltype (std::declval<const Parameter&>().get());

    /** The parameter's own constructor arguments follow the slot. */
    template <typename... Args>
    explicit MirroredParameter (std::atomic<Slot>& mirror, Args&&... args)
        : Parameter (std::forward<Args> (args)...), slot (mirror)
    {
        slot.store ((Slot) Parameter::get(), std::memory_order_relaxed);
    }

protected:
    void valueChanged (Value newValue) override
    {
        slot.store ((Slot) newValue, std::memory_order_relaxed);
    }

private:
    std::atomic<Slot>& slot;
};

/** Reads a mirrored slot on the audio thread. */
template <typename Slot>
inline Slot mirrored (const std::atomic<Slot>& slot) noexcept
{
    return slot.load (std::memory_order_relaxed);
}

} // namespace deduvave
