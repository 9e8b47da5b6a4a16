/*
 * Checks the inspector row that edits a property as text. Rows are bound to a RecordingTarget by
 * property name; edits go through the label's real editor by way of typeInto, and the results are
 * read from the property and the recorded calls. For the other direction the row is registered
 * through a builder, after which reported changes update it and quiet ones only make it stale.
 * Height and colour are checked as well, since rows with one line and with several differ in size.
 */
#include "inspector/TextPropertyComponent.h"
#include "PropertyRowsTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace deduvave
{
namespace
{

using test::RecordingTarget;

TEST (TextPropertyComponentTest, ShowsTheTextOrNothingWhenAbsent)
{
    RecordingTarget target;
    TextPropertyComponent absent (&target, "title", "Title", 64, false, true);
    // A missing property reads as empty text and does not count as a difference to refresh.
    EXPECT_EQ (absent.getText(), "");
    EXPECT_FALSE (absent.shouldBeRefreshed());

    // An int, to show that the row takes the text form of whatever the property holds.
    target.setProperty ("title", 42);
    TextPropertyComponent present (&target, "title", "Title", 64, false, true);
    EXPECT_EQ (present.getText(), "42");
    EXPECT_EQ (present.getPreferredHeight(), 14);
    EXPECT_EQ (present.findColour (juce::TextPropertyComponent::backgroundColourId), juce::Colours::black);
}

TEST (TextPropertyComponentTest, AnEditStoresTheTextAsAString)
{
    RecordingTarget target;
    // Starts as an int, so the check for a string below proves that the edit replaced the type
    // too.
    target.setProperty ("title", 42, false);
    TextPropertyComponent row (&target, "title", "Title", 64, false, true);

    test::typeInto (row, "Lead synth");

    const auto stored = target.getProperty ("title");
    EXPECT_TRUE (stored.isString());
    EXPECT_EQ (stored.toString(), "Lead synth");
    // One edit, one report: committing with return must not write twice.
    ASSERT_EQ (target.calls.size(), 1u);
    EXPECT_EQ (target.calls[0].name, "title");
    EXPECT_EQ (target.calls[0].value.toString(), "Lead synth");
}

TEST (TextPropertyComponentTest, TheMaximumLengthHolds)
{
    RecordingTarget target;
    // The 4 is the maximum length: of eight characters typed the first four remain.
    TextPropertyComponent row (&target, "code", "Code", 4, false, true);
    test::typeInto (row, "abcdefgh");
    EXPECT_EQ (target.getProperty ("code").toString(), "abcd");
}

TEST (TextPropertyComponentTest, ARowCanBeReadOnly)
{
    RecordingTarget target;
    TextPropertyComponent row (&target, "title", "Title", 64, false, false);
    EXPECT_FALSE (row.getLabel()->isEditable());
}

TEST (TextPropertyComponentTest, FollowsChangesMadeElsewhere)
{
    RecordingTarget target;
    target.setProperty ("title", "one", false);

    PropertyListBuilder builder;
    auto* row = new TextPropertyComponent (&target, "title", "Title", 64, false, true);
    builder.add (row);
    // Registers the row as a monitor; it has to be in the builder by then.
    target.showRows (builder);

    target.setProperty ("title", "two");
    EXPECT_EQ (row->getText(), "two");

    // Quietly changed: the row is stale, and says so.
    target.setProperty ("title", "three", false);
    EXPECT_EQ (row->getText(), "two");
    EXPECT_TRUE (row->shouldBeRefreshed());

    std::thread worker ([&target] { target.setProperty ("title", "four"); });
    // The write is over after the join, so the pumping waits only for the row, which goes from the
    // stale "two" straight to "four".
    worker.join();
    EXPECT_TRUE (test::pumpUntil ([row] { return row->getText() == "four"; }));
    EXPECT_FALSE (row->shouldBeRefreshed());
}

/** A note's row, where Return starts a new line, is high enough to show several lines whole,
    descenders and all; a one-line row keeps the common height. */
TEST (TextPropertyComponentTest, AMultiLineRowShowsSeveralLinesWhole)
{
    RecordingTarget target;
    TextPropertyComponent single (&target, "name", "Name", 1000, false, true);
    EXPECT_EQ (single.getPreferredHeight(), 14);

    TextPropertyComponent row (&target, "notes", "Notes", 1000, true, true);
    // Lays the row out at its own preferred height, which gives the label the size measured below.
    row.setBounds (0, 0, 300, row.getPreferredHeight());
    auto* label = row.getLabel();
    ASSERT_NE (label, nullptr);
    const auto lineHeight = label->getFont().getHeight();
    EXPECT_GE ((float) label->getHeight(), 4.0f * lineHeight) << "the label is " << label->getHeight() << " high for lines of " << lineHeight;
}

} // namespace
} // namespace deduvave
