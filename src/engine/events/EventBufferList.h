#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

namespace deduvave
{

/** The event buffers handed to a block's hook, one per pin: a list of pointers that either looks
    at pointers the graph keeps elsewhere, or holds its own.

    The graph hands every block a view of the pointers it already keeps, in step order, for the
    frame: a list with storage of its own per block was one more scattered heap chunk per block
    read on every callback. A list of its own (the default) serves a block run outside a graph,
    tests and the frame's single-buffer fallback; it grows on the message thread only.

    Reads are those of juce::Array (size, [] with null out of range, getUnchecked, range-for).
    A view is never grown: the graph sizes its lists once, when it prepares. */
template <typename Buffer>
class EventBufferList
{
public:
    EventBufferList() noexcept = default;

    /** A view of n pointers kept elsewhere, which must outlive it. */
    EventBufferList (Buffer* const* pointers, int n) noexcept
        : items (const_cast<Buffer**> (pointers)), used (n)
    {
        jassert (n >= 0 && (n == 0 || pointers != nullptr));
    }

    EventBufferList (std::initializer_list<Buffer*> pointers)   { append (pointers.begin(), (int) pointers.size()); }

    /** A copy holds its own pointers, whatever the original was. */
    EventBufferList (const EventBufferList& other)                { append (other.items, other.used); }

    EventBufferList& operator= (const EventBufferList& other)
    {
        if (this != &other)
        {
            clearQuick();
            append (other.items, other.used);
        }
        return *this;
    }

    EventBufferList (EventBufferList&& other) noexcept
        : items (std::exchange (other.items, nullptr)), used (std::exchange (other.used, 0)),
          room (std::exchange (other.room, 0))
    {}

    EventBufferList& operator= (EventBufferList&& other) noexcept
    {
        if (this != &other)
        {
            release();
            items = std::exchange (other.items, nullptr);
            used = std::exchange (other.used, 0);
            room = std::exchange (other.room, 0);
        }
        return *this;
    }

    ~EventBufferList()   { release(); }

    int size() const noexcept                        { return used; }
    bool isEmpty() const noexcept                    { return used == 0; }
    Buffer* getUnchecked (int i) const noexcept      { jassert (juce::isPositiveAndBelow (i, used)); return items[i]; }
    Buffer* operator[] (int i) const noexcept        { return juce::isPositiveAndBelow (i, used) ? items[i] : nullptr; }
    Buffer* getFirst() const noexcept                { return used > 0 ? items[0] : nullptr; }
    Buffer* getLast() const noexcept                 { return used > 0 ? items[used - 1] : nullptr; }
    Buffer* const* begin() const noexcept            { return items; }
    Buffer* const* end() const noexcept              { return items + used; }
    Buffer* const* data() const noexcept             { return items; }
    bool contains (const Buffer* p) const noexcept   { return std::find (begin(), end(), p) != end(); }

    /** True when it looks at pointers kept elsewhere. */
    bool isView() const noexcept                     { return room == 0 && items != nullptr; }

    /** Appends to a list of its own (never to a view). Message thread, or within its room. */
    Buffer* add (Buffer* p)
    {
        jassert (! isView());
        if (used == room)
            grow (std::max (8, room + room / 2));
        return items[used++] = p;
    }

    template <typename... Others>
    void add (Buffer* first, Buffer* second, Others*... others)
    {
        add (first);
        add (second, others...);
    }

    void ensureStorageAllocated (int n)
    {
        jassert (! isView());
        if (n > room)
            grow (n);
    }

    /** Empties it and keeps its room; a view is dropped (it holds nothing of its own). */
    void clearQuick() noexcept
    {
        if (isView())
            items = nullptr;
        used = 0;
    }

    /** Empties it and frees its room. */
    void clear() noexcept
    {
        release();
        items = nullptr;
        used = room = 0;
    }

private:
    /** Adds n pointers to a list of its own, growing it once. */
    void append (Buffer* const* pointers, int n)
    {
        ensureStorageAllocated (used + n);
        for (int i = 0; i < n; ++i)
            add (pointers[i]);
    }

    void grow (int newRoom)
    {
        auto fresh = std::make_unique<Buffer*[]> ((size_t) newRoom);
        if (used > 0)
            std::copy (items, items + used, fresh.get());
        release();
        items = fresh.release();
        room = newRoom;
    }

    void release() noexcept
    {
        if (room > 0)
            delete[] items;
    }

    Buffer** items = nullptr;
    int used = 0;
    int room = 0;   // 0: a view, or empty
};

} // namespace deduvave
