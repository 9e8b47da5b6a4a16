#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/graph/SignalType.h"

namespace deduvave
{

class InternalPlugin;

/** A block's pin numbering and the count of its wires.

    Pins are numbered globally per direction in the order audio, MIDI, value, or by their pin
    keys when the block has them ("a.0", "m.1", "v.2"...: a pin's number is its key's position).
    The frame reads the keyed positions of the first MIDI and value pins of each kind as single
    atomics, never the key lists, which the message thread replaces while audio runs.

    Threads: keys and wire counts on the message thread; the keyed positions anywhere. */
class InternalPluginPins
{
public:
    /** Room for pins per direction, by global number. */
    static constexpr int maxGlobalPins = 512;

    /** Keyed positions kept for the frame, per direction and kind. */
    static constexpr int maxKeyedPinsPerKind = 64;

    /** The owner's pin counts number unkeyed pins; it outlives its pins. */
    explicit InternalPluginPins (const InternalPlugin& owner);

    static bool isValidPin (int globalPin) noexcept   { return globalPin >= 0 && globalPin < maxGlobalPins; }

    /** The global number of the index-th pin of a kind, or -1 when the pin keys have no such pin
        or the index is negative or too large to number. */
    int globalPinNumber (int index, SignalType type, bool isInput) const;

    /** Replaces the keys and the keyed positions the frame reads. Message thread. */
    void setKeys (const juce::StringArray& inputKeys, const juce::StringArray& outputKeys);
    const juce::StringArray& getInputKeys() const noexcept   { return inputKeys; }
    const juce::StringArray& getOutputKeys() const noexcept  { return outputKeys; }

    /** The keyed positions of one direction's MIDI or value pins, maxKeyedPinsPerKind of them
        (-1: no such pin). Any thread. */
    const std::atomic<short>* keyedPositions (bool isInput, SignalType type) const noexcept
    {
        return (*keyed.load (std::memory_order_acquire))[(size_t) ((isInput ? 0 : 2) + (type == valueSignal ? 1 : 0))].data();
    }

    // Wire counts by global number (message thread: counting a wire may grow the table); pins
    // out of range count nothing.
    int getConnectionCount (int globalPin, bool isInput) const noexcept;
    int getActiveConnectionCount (int globalPin, bool isInput) const noexcept;
    void countConnected (int globalPin, bool isInput);
    /** Uncounts a wire (never below 0) and returns the count before. */
    int countDisconnected (int globalPin, bool isInput) noexcept;
    void countActive (int globalPin, bool isInput, bool connected);

private:
    using KeyedPins = std::array<std::array<std::atomic<short>, (size_t) maxKeyedPinsPerKind>, 4>;   // [direction * 2 + (value ? 1 : 0)]

    /** A pin's wires, and those of them whose far block is active. */
    struct Count
    {
        int wires = 0, active = 0;
    };

    /** The pin's count; null when the pin is out of range, or not counted yet and not to be grown. */
    Count* countOf (int globalPin, bool isInput, bool grow);
    const Count* countOf (int globalPin, bool isInput) const noexcept;

    /** Every position -1: what a block reads until it is given keys. */
    struct NoKeys;
    static const NoKeys noKeys;
    static const KeyedPins& noKeysTable() noexcept;

    const InternalPlugin& owner;
    juce::StringArray inputKeys, outputKeys;

    // Most blocks never have keys: they share one table of no positions, and a block gets its
    // own (512 bytes) only when it is given keys. Once given it stays while the block lives,
    // so the frame may hold what it read.
    std::unique_ptr<KeyedPins> ownKeyed;
    std::atomic<const KeyedPins*> keyed;

    /** Per direction (0 = inputs), up to the highest pin that ever had a wire: most blocks have a
        few pins, and a table for every possible pin would make each block several KB larger. */
    std::array<std::vector<Count>, 2> counts;

    JUCE_DECLARE_NON_COPYABLE (InternalPluginPins)
};

} // namespace deduvave
