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

    Used as the library's owned array is: addNew(), size(), operator[] (null out of range),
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
            if (i < InlineCount)
                inlineAt (i)->~Buffer();
            else
                delete moreBuffers[i - InlineCount];
        }
    }

    /** Makes a buffer from these arguments, in the list while it has room, else on the heap. */
    template <typename... Args>
    Buffer* addNew (Args&&... args)
    {
        if (count < InlineCount)
        {
            auto* b = ::new (static_cast<void*> (inlineBuffers[count].bytes)) Buffer (std::forward<Args> (args)...);
            ++count;
            return b;
        }

        auto owned = std::make_unique<Buffer> (std::forward<Args> (args)...);

        if (const int n = count - InlineCount; n == moreCapacityFor (n))
        {
            auto grown = std::make_unique<Buffer*[]> ((size_t) moreCapacityFor (n + 1));
            std::copy (moreBuffers.get(), moreBuffers.get() + n, grown.get());
            moreBuffers = std::move (grown);
        }

        moreBuffers[count++ - InlineCount] = owned.get();
        return owned.release();
    }

    int size() const noexcept                         { return count; }
    bool isEmpty() const noexcept                     { return count == 0; }
    Buffer* operator[] (int i) const noexcept         { return juce::isPositiveAndBelow (i, count) ? getUnchecked (i) : nullptr; }

    Buffer* getUnchecked (int i) const noexcept
    {
        jassert (juce::isPositiveAndBelow (i, count));
        return i < InlineCount ? inlineAt (i) : moreBuffers[i - InlineCount];
    }

    /** The buffers in order, for range-for. */
    struct Iterator
    {
        const InputBufferList* list;
        int index;
        Buffer* operator*() const noexcept                     { return list->getUnchecked (index); }
        Iterator& operator++() noexcept                        { ++index; return *this; }
        bool operator!= (const Iterator& other) const noexcept { return index != other.index; }
    };

    Iterator begin() const noexcept                   { return { this, 0 }; }
    Iterator end() const noexcept                     { return { this, count }; }

    /** What each buffer is made to hold (bytes, doubles: the owner's unit), kept here because
        the intake reads it with the list. */
    int getRoom() const noexcept                      { return room; }
    void setRoom (int newRoom) noexcept               { room = newRoom; }

private:
    Buffer* inlineAt (int i) const noexcept
    {
        return std::launder (reinterpret_cast<Buffer*> (const_cast<unsigned char*> (inlineBuffers[i].bytes)));
    }

    struct Slot { alignas (Buffer) unsigned char bytes[sizeof (Buffer)]; };

    /** The heap array's size while it holds n pointers: the next power of two, at least 4. Not
        kept: the line has no room to spare. */
    static int moreCapacityFor (int n) noexcept    { return n == 0 ? 0 : std::max (4, juce::nextPowerOfTwo (n)); }

    // The count and the first buffers first, in the line the intake reads; the rest's pointers
    // after them. No array of pointers to the inline buffers: reading it was one more line.
    int count = 0, room = 0;
    Slot inlineBuffers[InlineCount];
    std::unique_ptr<Buffer*[]> moreBuffers;

    JUCE_DECLARE_NON_COPYABLE (InputBufferList)
};

} // namespace deduvave
