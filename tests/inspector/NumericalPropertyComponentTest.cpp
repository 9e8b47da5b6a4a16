/*
 * Checks the inspector row that edits a property as the text of a number. Each test binds a row to
 * a RecordingTarget by property name, then either types into the row and reads the property back,
 * or sets the property and reads the row's text. Values set with a last argument of false are not
 * reported to onPropertySet, so the recorded calls hold only what happens afterwards.
 */
#include "inspector/NumericalPropertyComponent.h"
#include "PropertyRowsTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace deduvave
{
namespace
{

using test::RecordingTarget;

TEST (NumericalPropertyComponentTest, TypedTextIsFilteredAndStoredAsTheNumbersText)
{
    struct Case { const char* typed; const char* stored; };
    const Case cases[] = {
        { "1e3",     "13" },      // the letter never gets in
        { "5.50",    "5.5" },     // the number's own text form
        { "abc",     "0" },       // nothing left: the text of 0
        { "-2.25",   "-2.25" },
        { "007",     "7" },
        { "1-2",     "1" },       // signs anywhere get in; the number reads up to where it breaks
        { "3.0",     "3" },
        { "12 345",  "12345" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        RecordingTarget target;
        // Gives the editor an old text to replace, and makes "abc" a real change from 99 to 0.
        target.setProperty ("amount", "99", false);
        NumericalPropertyComponent row (&target, "amount", "Amount");

        test::typeInto (row, c.typed);

        const auto stored = target.getProperty ("amount");
        EXPECT_TRUE (stored.isString());
        EXPECT_EQ (stored.toString(), c.stored);
        EXPECT_EQ (row.getText(), c.stored);
        // Checks the table itself: an expected text must survive the trip through a double, so
        // "5.50" could not stand in the stored column.
        EXPECT_EQ (juce::String (juce::String (c.stored).getDoubleValue()), c.stored);
    }
}

TEST (NumericalPropertyComponentTest, KeepsAtMost32Characters)
{
    RecordingTarget target;
    NumericalPropertyComponent row (&target, "amount", "Amount");
    test::typeInto (row, juce::String::repeatedString ("1", 40));
    // The expected text goes through the same double conversion, because 32 digits are more than a
    // double can hold exactly.
    EXPECT_EQ (target.getProperty ("amount").toString(),
               juce::String (juce::String::repeatedString ("1", 32).getDoubleValue()));
}

TEST (NumericalPropertyComponentTest, ShowsThePropertyAndCanBeReadOnly)
{
    RecordingTarget target;
    target.setProperty ("amount", 2.5, false);
    NumericalPropertyComponent row (&target, "amount", "Amount", false);
    EXPECT_EQ (row.getText(), "2.5");
    EXPECT_EQ (row.getPreferredHeight(), 14);

    EXPECT_FALSE (row.getLabel()->isEditable());
}

TEST (NumericalPropertyComponentTest, FollowsChangesMadeElsewhere)
{
    RecordingTarget target;
    target.setProperty ("amount", 1, false);

    PropertyListBuilder builder;
    auto* row = new NumericalPropertyComponent (&target, "amount", "Amount");
    // The row has to be in the builder before showRows, which hands the builder's monitors to the
    // target.
    builder.add (row);
    target.showRows (builder);

    // Set on the message thread, so the row must show it at once, with no messages pumped.
    target.setProperty ("amount", 7.25);
    EXPECT_EQ (row->getText(), "7.25");
    EXPECT_FALSE (row->shouldBeRefreshed());

    std::thread worker ([&target] { target.setProperty ("amount", -3); });
    // The property is already written when the pumping starts; what is awaited is only the row's
    // update.
    worker.join();
    EXPECT_TRUE (test::pumpUntil ([row] { return row->getText() == "-3"; }));
    EXPECT_EQ (target.getProperty ("amount").toString(), "-3");   // showing it wrote nothing back
}

TEST (NumericalPropertyComponentTest, RetypingTheSameNumberChangesNothing)
{
    RecordingTarget target;
    target.setProperty ("amount", "5.5", false);
    NumericalPropertyComponent row (&target, "amount", "Amount");

    test::typeInto (row, "5.50");
    EXPECT_EQ (row.getText(), "5.5");
    EXPECT_TRUE (target.calls.empty());   // same text form: no change reported
}

} // namespace
} // namespace deduvave
