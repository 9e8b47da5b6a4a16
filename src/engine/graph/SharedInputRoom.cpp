/*
 * Lending is a swap of storages, so no event is copied when a loan starts: the borrower's buffer
 * gets the room's storage, and the room's slot holds the borrower's own until the loan ends. Two
 * bit masks record which slots are out, and each lent slot keeps a pointer to its borrowing
 * buffer, which must therefore stay in place until taken back.
 */
#include "engine/graph/SharedInputRoom.h"

#include "engine/events/EventCapacity.h"

#include <algorithm>
#include <utility>

namespace deduvave
{

void SharedInputRoom::prepare (const int* midiBytes, int numMidi, const int* valueDoubles, int numValues)
{
    // During a loan a slot holds the borrower's storage, so the wrong one would grow.
    jassert (! isLent());

    // Never less than a buffer's default room: a block that adds to a lent buffer finds that.
    for (int i = 0; i < std::min (numMidi, numMidiInputs); ++i)
    {
        // The room never shrinks: 4096 stays 4096 when a later call asks for 1024.
        midi[i].room = std::max ({ midi[i].room, midiBytes[i], EventCapacity::midiBytes });
        midi[i].buffer.ensureSize ((size_t) midi[i].room);
    }

    for (int i = 0; i < std::min (numValues, numValueInputs); ++i)
        values[i].buffer.ensureCapacity (valueDoubles[i]);
}

bool SharedInputRoom::lendMidi (const void* borrower, int index, juce::MidiBuffer& buffer, int bytes) noexcept
{
    if (! mayLend (borrower, index, numMidiInputs))
        return false;

    const auto bit = 1u << index;

    auto& input = midi[index];

    // A repeated request leaves the events already captured in place; a second buffer asking for
    // the same index is refused.
    if ((lentMidi & bit) != 0)
        return input.borrower == &buffer;   // lent already this pass

    if (bytes > input.room)
        return false;

    // Emptying both sides means the borrower starts empty now and gets its own storage back empty
    // later.
    input.buffer.data.clearQuick();
    buffer.data.clearQuick();
    buffer.data.swapWith (input.buffer.data);
    input.borrower = &buffer;
    currentBorrower = borrower;
    lentMidi |= bit;
    return true;
}

bool SharedInputRoom::lendValues (const void* borrower, int index, ValueBuffer& buffer, int doubles) noexcept
{
    if (! mayLend (borrower, index, numValueInputs))
        return false;

    const auto bit = 1u << index;

    auto& input = values[index];

    if ((lentValues & bit) != 0)
        return input.borrower == &buffer;

    if (buffer.getUsed() != 0 || doubles > input.buffer.getAllocated())
        return false;

    input.buffer.clearQuick();
    buffer.swapWith (input.buffer);
    input.borrower = &buffer;
    currentBorrower = borrower;
    lentValues |= bit;
    return true;
}

std::uint32_t SharedInputRoom::takeBackLent() noexcept
{
    const auto midiTaken = std::exchange (lentMidi, 0u);

    // What a MIDI input captured lived for its pass.
    for (auto bits = midiTaken; bits != 0; bits &= bits - 1)
    {
        auto& input = midi[__builtin_ctz (bits)];
        input.borrower->data.swapWith (input.buffer.data);
        input.borrower = nullptr;
    }

    // Values a block keeps past its pass go into its own storage, which was empty when it borrowed.
    for (auto bits = std::exchange (lentValues, 0u); bits != 0; bits &= bits - 1)
    {
        auto& input = values[__builtin_ctz (bits)];
        auto& own = *std::exchange (input.borrower, nullptr);
        // After this swap the slot has the lent storage again, with whatever the block left in it.
        own.swapWith (input.buffer);

        if (input.buffer.getUsed() > 0)
            own.copyFrom (input.buffer);
    }

    currentBorrower = nullptr;
    return midiTaken;
}

} // namespace deduvave
