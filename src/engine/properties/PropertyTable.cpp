/*
 * Keeps named values in one contiguous array in insertion order, each entry with the hash of its
 * name. A lookup walks the array while the table is small; once it outgrows that, an
 * open-addressed index of entry numbers leads to the entry instead. Adding an entry may move the
 * array to a larger block, so pointers and references from earlier lookups end there. Nothing here
 * locks, so callers must keep a lookup and an add from overlapping.
 */
#include "engine/properties/PropertyTable.h"

#include <cstring>
#include <new>
#include <utility>

namespace deduvave
{

namespace
{
    // FNV-1a over the name's bytes: equal texts give equal hashes whatever String holds them.
    std::uint32_t hashOf (const char* text) noexcept
    {
        std::uint32_t h = 2166136261u;
        for (; *text != 0; ++text)
            h = (h ^ (std::uint8_t) *text) * 16777619u;
        return h;
    }
}

PropertyTable::Key::Key (const juce::String& nameToFind) noexcept
    : name (nameToFind), hash (hashOf (nameToFind.getCharPointer().getAddress()))
{
}

namespace
{
    bool sameText (const char* stored, std::uint32_t storedHash, const PropertyTable::Key& key) noexcept
    {
        // The same address settles it without reading the text; otherwise differing hashes rule
        // out nearly every mismatch before strcmp.
        const auto* wanted = key.name.getCharPointer().getAddress();

        // Texts are UTF-8 throughout: equal bytes are equal names.
        return stored == wanted || (storedHash == key.hash && std::strcmp (stored, wanted) == 0);
    }

    bool matches (const PropertyTable::Entry& entry, const PropertyTable::Key& key) noexcept
    {
        return sameText (entry.name.getCharPointer().getAddress(), entry.hash, key);
    }
}

bool PropertyTable::sameText (const juce::Identifier& name, const Key& key) noexcept
{
    const auto* stored = name.getCharPointer().getAddress();
    return stored == key.name.getCharPointer().getAddress() || (! name.isNull() && std::strcmp (stored, key.name.getCharPointer().getAddress()) == 0);
}

PropertyTable::Entry* PropertyTable::find (const Key& key) noexcept
{
    return const_cast<Entry*> (static_cast<const PropertyTable&> (*this).find (key));
}

const PropertyTable::Entry* PropertyTable::find (const Key& key) const noexcept
{
    if (index.empty())
    {
        for (auto& entry : *this)
            if (matches (entry, key))
                return &entry;

        return nullptr;
    }

    // The slot count is a power of two, so the mask wraps the probe round. The loop ends because
    // at least half the slots stay 0, which means empty; others hold the entry's position plus
    // one.
    const auto mask = index.size() - 1;
    for (auto slot = (size_t) key.hash & mask;; slot = (slot + 1) & mask)
    {
        const auto held = index[slot];
        if (held == 0)
            return nullptr;

        if (auto& entry = entries[held - 1]; matches (entry, key))
            return &entry;
    }
}

PropertyTable::Entry& PropertyTable::add (const Key& key, juce::Identifier pooledName, const juce::var& value)
{
    jassert (find (key) == nullptr && pooledName.toString() == key.name);

    if (count == capacity)
        grow();

    auto& entry = *new (entries + count) Entry { std::move (pooledName), value, {}, key.hash, false };
    ++count;

    // Runs after the count is raised, since a rebuild must include the new entry. For example, 64
    // slots serve 32 entries; the 33rd needs 66, so the index is rebuilt with 256.
    if (count > searchedInARow)
    {
        // At most half full, so that a probe ends soon.
        if (index.size() < 2 * (size_t) count)
            rebuildIndex (juce::nextPowerOfTwo ((int) (4 * count)));
        else
            placeInIndex (count);
    }

    return entry;
}

void PropertyTable::grow()
{
    const auto newCapacity = 2 * capacity;
    auto* moved = static_cast<Entry*> (::operator new (newCapacity * sizeof (Entry)));

    for (std::uint32_t i = 0; i < count; ++i)
    {
        new (moved + i) Entry (std::move (entries[i]));
        entries[i].~Entry();
    }

    // Must be asked before `entries` is replaced: only a heap block may be freed. The index stays
    // valid, as it holds numbers rather than addresses.
    if (! isInPlace())
        ::operator delete (entries);

    entries = moved;
    capacity = newCapacity;
}

PropertyTable::~PropertyTable()
{
    for (auto& entry : *this)
        entry.~Entry();

    if (! isInPlace())
        ::operator delete (entries);
}

void PropertyTable::placeInIndex (std::uint32_t entryNumber) noexcept
{
    const auto mask = index.size() - 1;
    auto slot = (size_t) entries[entryNumber - 1].hash & mask;

    while (index[slot] != 0)
        slot = (slot + 1) & mask;

    index[slot] = entryNumber;
}

void PropertyTable::rebuildIndex (size_t slots)
{
    // Old placements depend on the old mask, so all slots are cleared and refilled from the stored
    // hashes.
    index.assign (slots, 0);

    for (std::uint32_t i = 1; i <= count; ++i)
        placeInIndex (i);
}

} // namespace deduvave
