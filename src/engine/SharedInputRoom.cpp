/*
 * Lends one set of input storage to a single borrower at a time, by swapping it with the
 * borrower's own buffers instead of copying events. prepare() makes the room beforehand, the two
 * lend methods swap a slot in and set its bit, and takeBackLent() returns the marked slots and
 * frees the room for the next borrower. A refused loan leaves the buffer as it was.
 */
#include "engine/SharedInputRoom.h"

#include "engine/EventCapacity.h"

#include <algorithm>
#include <utility>

namespace deduvave
{

void SharedInputRoom::prepare (const int* midiBytes, int numMidi, const int* valueDoubles, int numValues)
{
    jassert (! isLent());

    // Never less than a buffer's default room: a block that adds to a lent buffer finds that.
    for (int i = 0; i < std::min (numMidi, numMidiInputs); ++i)
    {
        // The old room is part of the maximum, so a later call with smaller needs never shrinks
        // it.
        midiRoom[i] = std::max ({ midiRoom[i], midiBytes[i], EventCapacity::midiBytes });
        midi[i].ensureSize ((size_t) midiRoom[i]);
    }

    for (int i = 0; i < std::min (numValues, numValueInputs); ++i)
        values[i].ensureCapacity (valueDoubles[i]);
}

bool SharedInputRoom::lendMidi (const void* borrower, int index, juce::MidiBuffer& buffer, int bytes) noexcept
{
    if (! juce::isPositiveAndBelow (index, numMidiInputs) || (isLent() && borrower != currentBorrower))
        return false;

    const auto bit = 1u << index;

    // Swapping a second time would give the buffer its own storage back, so a repeat only confirms
    // the loan.
    if ((lentMidi & bit) != 0)
        return midiBorrowers[index] == &buffer;   // lent already this pass

    if (bytes > midiRoom[index])
        return false;

    auto& storage = midi[index].data;

    storage.clearQuick();
    buffer.data.clearQuick();
    buffer.data.swapWith (storage);
    midiBorrowers[index] = &buffer;
    currentBorrower = borrower;
    lentMidi |= bit;
    return true;
}

bool SharedInputRoom::lendValues (const void* borrower, int index, ValueBuffer& buffer, int doubles) noexcept
{
    if (! juce::isPositiveAndBelow (index, numValueInputs) || (isLent() && borrower != currentBorrower))
        return false;

    const auto bit = 1u << index;

    if ((lentValues & bit) != 0)
        return valueBorrowers[index] == &buffer;

    auto& storage = values[index];

    // Values still waiting in the buffer are kept by refusing the loan, whereas lendMidi() drops
    // what the buffer held.
    if (buffer.getUsed() != 0 || doubles > storage.getAllocated())
        return false;

    storage.clearQuick();
    buffer.swapWith (storage);
    valueBorrowers[index] = &buffer;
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
        const int i = __builtin_ctz (bits);
        midiBorrowers[i]->data.swapWith (midi[i].data);
        midiBorrowers[i] = nullptr;
    }

    // Values a block keeps past its pass go into its own storage, which was empty when it borrowed.
    for (auto bits = std::exchange (lentValues, 0u); bits != 0; bits &= bits - 1)
    {
        const int i = __builtin_ctz (bits);
        auto& own = *valueBorrowers[i];
        own.swapWith (values[i]);

        if (values[i].getUsed() > 0)
            own.copyFrom (values[i]);

        valueBorrowers[i] = nullptr;
    }

    currentBorrower = nullptr;
    // Bit i is set if MIDI input i was lent; value loans are not reported.
    return midiTaken;
}

} // namespace deduvave
