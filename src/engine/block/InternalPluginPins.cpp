#include "engine/block/InternalPluginPins.h"
#include "engine/block/InternalPlugin.h"

#include <cstdio>
#include <limits>

namespace deduvave
{

struct InternalPluginPins::NoKeys
{
    KeyedPins table;

    NoKeys()
    {
        for (auto& kind : table)
            for (auto& k : kind)
                k.store (-1, std::memory_order_relaxed);
    }
};

// Made when the library loads, never on the audio thread.
const InternalPluginPins::NoKeys InternalPluginPins::noKeys;

const InternalPluginPins::KeyedPins& InternalPluginPins::noKeysTable() noexcept
{
    return noKeys.table;
}

InternalPluginPins::InternalPluginPins (const InternalPlugin& o)
    : owner (o),
      keyed (&noKeysTable())
{
}

void InternalPluginPins::setKeys (const juce::StringArray& newInputKeys, const juce::StringArray& newOutputKeys)
{
    inputKeys = newInputKeys;
    outputKeys = newOutputKeys;

    if (ownKeyed == nullptr)
        ownKeyed = std::make_unique<KeyedPins>();

    // The frame never reads the key lists (they are replaced here while audio runs); it reads
    // these positions, each a single atomic, so a change shows at worst one block of stray activity.
    for (int direction = 0; direction < 2; ++direction)
    {
        const bool isInput = direction == 0;
        for (int kind = 0; kind < 2; ++kind)
            for (int i = 0; i < maxKeyedPinsPerKind; ++i)
            {
                const auto pin = globalPinNumber (i, kind == 0 ? midiSignal : valueSignal, isInput);
                (*ownKeyed)[(size_t) (direction * 2 + kind)][(size_t) i].store ((short) (isValidPin (pin) ? pin : -1), std::memory_order_relaxed);
            }
    }

    keyed.store (ownKeyed.get(), std::memory_order_release);
}

int InternalPluginPins::globalPinNumber (int index, SignalType type, bool isInput) const
{
    // A negative index is no pin: added to the counts of the kinds before it, it would name
    // a pin of another kind.
    if (index < 0)
        return -1;

    const auto& keys = isInput ? inputKeys : outputKeys;

    if (! keys.isEmpty())
    {
        // Built in a stack buffer: no allocation for a lookup.
        const char letter = type == audioSignal ? 'a' : type == midiSignal ? 'm' : type == valueSignal ? 'v' : 'u';
        char key[24];
        std::snprintf (key, sizeof (key), "%c.%d", letter, index);

        for (int i = 0; i < keys.size(); ++i)
            if (keys.getReference (i) == juce::StringRef (key))
                return i;

        return -1;
    }

    const long long audioCount = isInput ? owner.getNumAudioIns() : owner.getNumAudioOuts();
    const long long midiCount  = isInput ? owner.getNumMidiIns()  : owner.getNumMidiOuts();

    // Summed wide: a huge index must not overflow into a valid number.
    long long global = index;
    if (type == midiSignal)
        global += audioCount;
    else if (type == valueSignal)
        global += audioCount + midiCount;

    return global <= std::numeric_limits<int>::max() ? (int) global : -1;
}

//==============================================================================
InternalPluginPins::Count* InternalPluginPins::countOf (int globalPin, bool isInput, bool grow)
{
    if (! isValidPin (globalPin))
        return nullptr;

    auto& table = counts[isInput ? 0 : 1];
    if ((size_t) globalPin >= table.size())
    {
        if (! grow)
            return nullptr;

        table.resize ((size_t) globalPin + 1);
    }

    return &table[(size_t) globalPin];
}

const InternalPluginPins::Count* InternalPluginPins::countOf (int globalPin, bool isInput) const noexcept
{
    const auto& table = counts[isInput ? 0 : 1];
    return isValidPin (globalPin) && (size_t) globalPin < table.size() ? &table[(size_t) globalPin] : nullptr;
}

int InternalPluginPins::getConnectionCount (int globalPin, bool isInput) const noexcept
{
    const auto* count = countOf (globalPin, isInput);
    return count != nullptr ? count->wires : 0;
}

int InternalPluginPins::getActiveConnectionCount (int globalPin, bool isInput) const noexcept
{
    const auto* count = countOf (globalPin, isInput);
    return count != nullptr ? count->active : 0;
}

void InternalPluginPins::countConnected (int globalPin, bool isInput)
{
    if (auto* count = countOf (globalPin, isInput, true))
        ++count->wires;
}

int InternalPluginPins::countDisconnected (int globalPin, bool isInput) noexcept
{
    auto* count = countOf (globalPin, isInput, false);
    if (count == nullptr)
        return 0;

    const int before = count->wires;
    count->wires = juce::jmax (before - 1, 0);
    return before;
}

void InternalPluginPins::countActive (int globalPin, bool isInput, bool connected)
{
    if (auto* count = countOf (globalPin, isInput, connected))
        count->active = connected ? count->active + 1 : juce::jmax (count->active - 1, 0);
}

} // namespace deduvave
