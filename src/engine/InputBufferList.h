#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace deduvave
{

/** A block's list of its own input buffers, which it owns: the first InlineCount of them live
    inside the list, and so inside the block, the rest on the heap.

    The frame's intake reads the list, then a buffer, for every input that gets events. As heap
    pieces of their own (a pointer array and one object a buffer), that was two more lines a
    block in a graph of a thousand, cold by the next callback; most blocks have one or two
    inputs of a kind, whose list and buffers now share the block's line.

    Used as the library's owned array is: add(), size(), operator[] (null out of range),
    getUnchecked(), and a range of pointers. Buffers are never removed; their addresses never
    change. Not thread-safe: grown on the message thread with the block not running. */
template <typename Buffer, int InlineCount>
class alignas (64) InputBufferList
{
public:
    InputBufferList() noexcept = default;

    ~InputBufferList()
    {
        for (int i = 0; i < count; ++i)
        {
            if (isInline (items[i]))
                items[i]->~Buffer();
            else
                delete items[i];
        }
    }

    /** Makes a buffer from these arguments, in the list while it has room, else on the heap. */
    template <typename... Args>
    Buffer* addNew (Args&&... args)
    {
        if (count < InlineCount)
            return append (::new (static_cast<void*> (inlineBuffers[count].bytes)) Buffer (std::forward<Args> (args)...));

        return add (new Buffer (std::forward<Args> (args)...));
    }

    /** Takes a buffer made with new; the list deletes it. */
    Buffer* add (Buffer* newBuffer)
    {
        std::unique_ptr<Buffer> owned (newBuffer);

        if (count == capacity)
        {
            const int newCapacity = std::max (2 * capacity, InlineCount + 4);
            auto grown = std::make_unique<Buffer*[]> ((size_t) newCapacity);
            std::copy (items, items + count, grown.get());
            moreItems = std::move (grown);
            items = moreItems.get();
            capacity = newCapacity;
        }

        return append (owned.release());
    }

    int size() const noexcept                         { return count; }
    bool isEmpty() const noexcept                     { return count == 0; }
    Buffer* operator[] (int i) const noexcept         { return juce::isPositiveAndBelow (i, count) ? items[i] : nullptr; }
    Buffer* getUnchecked (int i) const noexcept       { jassert (juce::isPositiveAndBelow (i, count)); return items[i]; }
    Buffer* const* begin() const noexcept             { return items; }
    Buffer* const* end() const noexcept               { return items + count; }

private:
    Buffer* append (Buffer* b) noexcept
    {
        items[count++] = b;
        return b;
    }

    bool isInline (const Buffer* b) const noexcept
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (b);
        return bytes >= inlineBuffers[0].bytes && bytes < reinterpret_cast<const unsigned char*> (inlineBuffers + InlineCount);
    }

    struct Slot { alignas (Buffer) unsigned char bytes[sizeof (Buffer)]; };

    Buffer** items = inlineItems;
    int count = 0, capacity = InlineCount;
    Buffer* inlineItems[InlineCount] {};
    Slot inlineBuffers[InlineCount];
    std::unique_ptr<Buffer*[]> moreItems;

    JUCE_DECLARE_NON_COPYABLE (InputBufferList)
};

} // namespace deduvave
