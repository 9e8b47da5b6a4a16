/*
 * Checks that a table of named values finds an entry by the exact text of its name and keeps
 * insertion order, whatever size it has grown to. The helpers add numbered names, each with its
 * number as the value, so a test can work out the expected name and value of an entry from its
 * position alone.
 */
#include <gtest/gtest.h>

#include "engine/properties/PropertyTable.h"

using namespace deduvave;

namespace
{
    juce::String nameNumber (int i)   { return "name" + juce::String (i); }

    void fill (PropertyTable& table, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto name = nameNumber (i);
            table.add (PropertyTable::Key (name), juce::Identifier (name), i);
        }
    }
}

// In the table's own room and just past it (moved to the heap), searched in a row, at the size
// where the index starts, and through the index.
TEST (PropertyTable, EveryNameIsFoundByItsTextWhateverHoldsItAndNoOtherIs)
{
    for (const int count : { 1, (int) PropertyTable::entriesInPlace, (int) PropertyTable::entriesInPlace + 1,
                             (int) PropertyTable::searchedInARow, (int) PropertyTable::searchedInARow + 1, 3000 })
    {
        PropertyTable table;
        fill (table, count);
        ASSERT_EQ (table.size(), (size_t) count);

        int i = 0;
        for (auto& entry : table)   // in insertion order
            EXPECT_EQ (entry.name.toString(), nameNumber (i++)) << count;

        for (i = 0; i < count; ++i)
        {
            const auto copy = nameNumber (i);                         // another String of the same text
            const auto pooled = juce::Identifier (copy).toString();   // the stored text itself
            for (const auto* name : { &copy, &pooled })
            {
                const auto* entry = table.find (PropertyTable::Key (*name));
                ASSERT_NE (entry, nullptr) << count << " " << i;
                EXPECT_EQ ((int) entry->value, i);
            }
        }

        // Near misses of stored names: the shared prefix, another case, a trailing space and the
        // empty text. A lookup that compared only part of the text, or ignored case, would find
        // one of them.
        for (const auto* missing : { "name", "name-1", "Name0", "name0 ", "" })
            EXPECT_EQ (table.find (PropertyTable::Key (missing)), nullptr) << count << " " << missing;
        // Names run from 0 to count - 1, so a table of 3000 ends at name2999 and name3000 was
        // never added.
        EXPECT_EQ (table.find (PropertyTable::Key (nameNumber (count))), nullptr) << count;
    }
}

TEST (PropertyTable, AValueChangedInPlaceIsFoundChangedAndTheOrderStays)
{
    PropertyTable table;
    fill (table, 100);
    table.find (PropertyTable::Key ("name42"))->value = "changed";
    table.add (PropertyTable::Key ("late"), juce::Identifier ("late"), 7);

    // Looked up afresh rather than through a pointer kept from before the add, since a growing
    // table can move its entries.
    EXPECT_EQ (table.find (PropertyTable::Key ("name42"))->value.toString(), "changed");
    EXPECT_EQ ((int) table.find (PropertyTable::Key ("late"))->value, 7);
    EXPECT_EQ ((table.end() - 1)->name.toString(), "late");
    EXPECT_EQ ((table.begin() + 42)->name.toString(), "name42");
}
