#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace deduvave
{

/** The latest whole value from one writer thread to one reader thread, without locks: each
    side owns one of three slots, and the third is swapped between them. The reader always sees
    a complete value, the newest published when it looks. Neither side allocates or waits. */
template <typename T>
class TripleBuffer
{
public:
    /** Writer: the slot to fill; publish() hands it over. */
    T& back() noexcept                 { return slots[(std::size_t) backIndex]; }

    /** Writer: makes back() the latest value. */
    void publish() noexcept
    {
        // release: the slot's contents are visible before the reader can take its index
        backIndex = middle.exchange (backIndex | fresh, std::memory_order_acq_rel) & indexMask;
    }

    /** Reader: the newest published value (the initial value until the first publish). */
    const T& latest() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & fresh) != 0)
            frontIndex = middle.exchange (frontIndex, std::memory_order_acq_rel) & indexMask;
        return slots[(std::size_t) frontIndex];
    }

private:
    static constexpr int fresh = 4, indexMask = 3;

    std::array<T, 3> slots {};
    int backIndex = 0, frontIndex = 1;
    std::atomic<int> middle { 2 };
};

} // namespace deduvave
