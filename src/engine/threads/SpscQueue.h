#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>

namespace deduvave
{

/** A bounded single-producer single-consumer queue of trivially copyable items on a fixed
    array, for handing events from one thread to another (message thread to audio thread or
    back).

    Contract:
    - one thread pushes (tryPush) and one other thread pops (tryPop, popAll); getNumReady and
      getNumDropped may be read from anywhere;
    - neither side allocates, locks or waits; a full queue refuses the item, counts it as
      dropped and returns false at once: nothing is lost silently, the count shows it, and the
      consumer tells it on (takeNewDrops());
    - items leave in the order they were pushed.

    Memory order: the fifo's read and write positions are sequentially consistent atomics;
    the producer moves its position only after writing the item, and the consumer reads an item
    only after seeing that position, so the position publishes the item. The drop count is a
    relaxed statistic and publishes nothing. */
template <typename Item, int capacity>
class SpscQueue
{
public:
    static_assert (std::is_trivially_copyable_v<Item>);

    /** Producer side. Returns false (and counts a drop) when the queue is full. */
    bool tryPush (const Item& item) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }
        items[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = item;
        return true;
    }

    /** Consumer side. Returns false when the queue is empty. */
    bool tryPop (Item& item) noexcept
    {
        const auto scope = fifo.read (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;
        item = items[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        return true;
    }

    /** Consumer side: pops every waiting item into the function, oldest first. */
    template <typename Fn>
    int popAll (Fn&& fn) noexcept
    {
        int n = 0;
        Item item;
        while (tryPop (item))
        {
            fn (item);
            ++n;
        }
        return n;
    }

    /** Consumer side: the pushes refused since the last call. A block that takes a queue from
        the message thread tells them where the user sees refusals, on the audio thread:
        EventCapacity::refuseHandOvers (queue.takeNewDrops()). */
    int takeNewDrops() noexcept
    {
        const auto now = dropped.load (std::memory_order_relaxed);
        const auto risen = now - dropsTaken;
        dropsTaken = now;
        return risen;
    }

    int getNumReady() const noexcept       { return fifo.getNumReady(); }
    int getNumDropped() const noexcept     { return dropped.load (std::memory_order_relaxed); }
    static constexpr int getCapacity() noexcept { return capacity - 1; }

private:
    // AbstractFifo keeps one slot free to tell full from empty.
    juce::AbstractFifo fifo { capacity };
    std::array<Item, (size_t) capacity> items {};
    std::atomic<int> dropped { 0 };
    int dropsTaken = 0;   // consumer side
};

} // namespace deduvave
