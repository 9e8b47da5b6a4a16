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

    size_t size() const noexcept                       { return entries.size(); }
    std::vector<Entry>::iterator begin() noexcept       { return entries.begin(); }
    std::vector<Entry>::iterator end() noexcept         { return entries.end(); }
    std::vector<Entry>::const_iterator begin() const noexcept { return entries.begin(); }
    std::vector<Entry>::const_iterator end() const noexcept   { return entries.end(); }

    /** Entries up to this many are searched in a row (they share a line or two of the cache). */
    static constexpr size_t searchedInARow = 16;

private:
    void placeInIndex (std::uint32_t entryIndex) noexcept;
    void rebuildIndex (size_t slots);

    std::vector<Entry> entries;
    std::vector<std::uint32_t> index;   // open addressing: entry index + 1, 0 empty; none while few
};

} // namespace deduvave
