#pragma once

#include <atomic>
#include <memory>

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Hands objects built on the message thread (a sound, a stream) to the audio thread and back
    for deletion: the audio thread takes up a new one with two atomic exchanges, never waits
    and never frees one; the message thread frees what the audio thread has let go. */
template <typename T>
class AudioThreadSlot
{
public:
    AudioThreadSlot() = default;

    ~AudioThreadSlot()
    {
        collect();
        if (auto* o = offered.exchange (nullptr); o != nullptr && o != none())
            delete o;
        delete current;
    }

    /** Offers an object (or none, to empty the slot) to the audio thread. Message thread. */
    void publish (std::unique_ptr<T> object)
    {
        collect();
        auto* offer = object != nullptr ? object.release() : none();

        // An earlier offer the audio thread has not taken is still ours to free.
        if (auto* previous = offered.exchange (offer, std::memory_order_acq_rel); previous != nullptr && previous != none())
            delete previous;
    }

    /** Frees an object the audio thread has let go. Message thread. */
    void collect()
    {
        delete retired.exchange (nullptr, std::memory_order_acq_rel);
    }

    /** The object in use, after taking up one offered. Audio thread. */
    T* acquire() noexcept
    {
        // Only with room to hand the old object back.
        if (offered.load (std::memory_order_relaxed) != nullptr && retired.load (std::memory_order_acquire) == nullptr)
        {
            if (auto* offer = offered.exchange (nullptr, std::memory_order_acq_rel))
            {
                auto* old = current;
                current = offer == none() ? nullptr : offer;
                if (old != nullptr)
                    retired.store (old, std::memory_order_release);
            }
        }
        return current;
    }

    /** As acquire(), for the message thread while no audio thread uses the slot (preparing,
        tests); frees what was let go. */
    T* settle()
    {
        collect();
        auto* object = acquire();
        collect();
        return object;
    }

private:
    /** Stands in the offer for an offer of nothing. */
    static T* none() noexcept
    {
        static char marker;
        return reinterpret_cast<T*> (&marker);
    }

    std::atomic<T*> offered { nullptr };   // owned unless none()
    std::atomic<T*> retired { nullptr };   // owned; set by the audio thread only while empty
    T* current = nullptr;                  // owned; the audio thread's

    JUCE_DECLARE_NON_COPYABLE (AudioThreadSlot)
};

} // namespace deduvave
