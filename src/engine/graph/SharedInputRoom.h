#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cstdint>

#include "engine/events/ValueBuffer.h"

namespace deduvave
{

/** Input storage that a render sequence lends the blocks it runs, one block's pass at a time.

    A block's captured inputs live for one pass, and the frame takes what arrives at an input
    into the block's own buffer for it. In a graph of a thousand blocks those buffers are a
    thousand storages, each written once a callback and long gone from the cache by the next.
    While a sequence renders, the frame instead lends an input's buffer this room's storage for
    that input's index, which every block uses in turn and so stays in the cache, and takes it
    back after the pass. The buffer object stays the block's: every way a block type reads its
    inputs reads the lent storage unchanged.

    Taken back, a MIDI input drops what it holds (the next pass's intake empties it first, and
    no block type reads an input it has not taken that pass); a value input keeps what its block
    left in it, copied into its own storage, for the block types that hold staged values across
    passes. A buffer borrows only when its events fit both its own room and the lent storage,
    so nothing is refused that its own storage would have taken; a value buffer only when it is
    empty, so nothing it holds is moved.

    Threads: prepared on the message thread; lent and taken back on the audio thread, where it
    never allocates. One block borrows at a time: another block's frame finds it lent and keeps
    to its own storage. */
class SharedInputRoom
{
public:
    static constexpr int numMidiInputs = 16, numValueInputs = 32;

    SharedInputRoom() = default;

    /** Makes MIDI input i's storage hold midiBytes[i] bytes and value input i's valueDoubles[i]
        doubles (counts beyond the inputs lent are ignored). Message thread; allocates. */
    void prepare (const int* midiBytes, int numMidi, const int* valueDoubles, int numValues);

    /** Lends MIDI input `index`'s storage to `buffer`, emptied, when `bytes` fit it and nothing
        is lent to another borrower; false to keep the buffer's own. */
    bool lendMidi (const void* borrower, int index, juce::MidiBuffer& buffer, int bytes) noexcept;

    /** The same for an empty value buffer and `doubles` doubles. */
    bool lendValues (const void* borrower, int index, ValueBuffer& buffer, int doubles) noexcept;

    /** Takes back what `borrower` was lent (nothing when another borrowed). Returns bit i for
        MIDI input i taken back. */
    std::uint32_t takeBack (const void* borrower) noexcept
    {
        return borrower == currentBorrower && isLent() ? takeBackLent() : 0u;
    }

    /** Takes back whatever is lent; the render's end of a callback. */
    void takeBackAll() noexcept              { if (isLent()) takeBackLent(); }

    bool isLent() const noexcept             { return (lentMidi | lentValues) != 0; }

    /** The room of the sequence rendering on this thread; null outside a render. */
    static SharedInputRoom* current() noexcept { return currentRoom; }

    /** Makes a room the thread's current one for its scope, and takes back whatever is still
        lent when it ends. A sequence rendering inside a block's pass has a room of its own. */
    class Use
    {
    public:
        explicit Use (SharedInputRoom& room) noexcept : used (room), previous (currentRoom)  { currentRoom = &room; }
        ~Use() noexcept                                                                      { used.takeBackAll(); currentRoom = previous; }

    private:
        SharedInputRoom& used;
        SharedInputRoom* const previous;
        JUCE_DECLARE_NON_COPYABLE (Use)
    };

private:
    std::uint32_t takeBackLent() noexcept;

    /** Input `index` of `numInputs` exists and no other borrower holds a loan. */
    bool mayLend (const void* borrower, int index, int numInputs) const noexcept
    {
        return juce::isPositiveAndBelow (index, numInputs) && (! isLent() || borrower == currentBorrower);
    }

    // What is lent, first: the render asks it after every block.
    std::uint32_t lentMidi = 0, lentValues = 0;
    const void* currentBorrower = nullptr;

    // One input's storage, its room and its borrower side by side: a loan touches one line.
    struct MidiInput
    {
        juce::MidiBuffer buffer;
        juce::MidiBuffer* borrower = nullptr;
        int room = 0;   // the bytes the storage was made to hold
    };
    struct ValueInput
    {
        ValueBuffer buffer;
        ValueBuffer* borrower = nullptr;
    };

    MidiInput midi[numMidiInputs];
    ValueInput values[numValueInputs];

    static inline thread_local SharedInputRoom* currentRoom = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SharedInputRoom)
};

} // namespace deduvave
