#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

namespace deduvave
{

/** The properties of one holder (a block, a node), in insertion order, found by name.

    A name given with the very text stored (a pooled name, one shared text for every block) is
    found by its address; any other by a hash of its bytes and one comparison. Past a few
    entries an index finds a name in one step, so that an element of thousands of attributes
    is read in time in proportion to their number.

    The first entries live in the table itself, so in the block or node that holds it: the few
    properties a holder usually has take no heap piece of their own, which a project of many
    blocks would make, touch and free one by one, each somewhere else in the heap.

    Not thread-safe: the owner locks. Finding and changing allocate nothing; adding a name may. */
class PropertyTable
{
public:
    struct Entry
    {
        juce::Identifier name;
        juce::var value;
        juce::var seen;          // the owner's record of the last change it handled
        std::uint32_t hash = 0;  // of the name's bytes
        bool wasSeen = false;
    };

    /** A name as the table finds it: hashed once, for as many lookups as needed. The name must
        outlive the key. */
    class Key
    {
    public:
        explicit Key (const juce::String& nameToFind) noexcept;

        const juce::String& name;
        const std::uint32_t hash;
    };

    /** Whether the identifier is the key's name (by address, else by text). */
    static bool sameText (const juce::Identifier& name, const Key& key) noexcept;

    Entry* find (const Key& key) noexcept;
    const Entry* find (const Key& key) const noexcept;

    /** Adds a name that find() did not find. The pooled name is made by the caller, so that it
        can be made outside the owner's lock. Allocates when the room is used up. */
    Entry& add (const Key& key, juce::Identifier pooledName, const juce::var& value);

    PropertyTable() noexcept = default;
    ~PropertyTable();

    size_t size() const noexcept                       { return count; }
    Entry* begin() noexcept                            { return entries; }
    Entry* end() noexcept                              { return entries + count; }
    const Entry* begin() const noexcept                { return entries; }
    const Entry* end() const noexcept                  { return entries + count; }

    /** Entries up to this many are searched in a row (they share a line or two of the cache). */
    static constexpr size_t searchedInARow = 16;

    /** Entries held in the table itself; more move to the heap (a "Constant" in a project has seven). */
    static constexpr size_t entriesInPlace = 8;

private:
    void placeInIndex (std::uint32_t entryIndex) noexcept;
    void rebuildIndex (size_t slots);
    /** Moves the entries to room for twice as many. */
    void grow();
    bool isInPlace() const noexcept                    { return entries == reinterpret_cast<const Entry*> (inPlace); }

    Entry* entries = reinterpret_cast<Entry*> (inPlace);
    std::uint32_t count = 0, capacity = (std::uint32_t) entriesInPlace;
    std::vector<std::uint32_t> index;   // open addressing: entry index + 1, 0 empty; none while few
    alignas (Entry) unsigned char inPlace[entriesInPlace * sizeof (Entry)];

    JUCE_DECLARE_NON_COPYABLE (PropertyTable)
};

} // namespace deduvave
