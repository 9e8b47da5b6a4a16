#include "inspector/ChoicePropertyComponent.h"
#include "PropertyRowsTestSupport.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

using test::RecordingTarget;

struct ChoiceRowFixture : ::testing::Test
{
    ChoiceRowFixture()
    {
        target.attachVar ("mode", mode);
        target.setProperty ("mode", 20, false);
        row = new ChoicePropertyComponent (mode, &target, "mode", "Mode",
                                           { "Ten", "Twenty", "Thirty" }, { 10, 20, 30 });
        builder.add (row);
        target.showRows (builder);
    }

    juce::ComboBox& combo()   { return *test::findChild<juce::ComboBox> (*row); }

    juce::Value mode;
    RecordingTarget target;
    PropertyListBuilder builder;
    ChoicePropertyComponent* row = nullptr;
};

TEST_F (ChoiceRowFixture, ShowsTheChoiceOfTheProperty)
{
    EXPECT_EQ (row->getPreferredHeight(), 14);
    EXPECT_EQ (combo().getNumItems(), 3);
    EXPECT_EQ (combo().getText(), "Twenty");
}

TEST_F (ChoiceRowFixture, ChoosingWritesTheChoicesValueUnconverted)
{
    combo().setSelectedItemIndex (2, juce::sendNotificationSync);
    ASSERT_TRUE (test::pumpUntil ([this] { return ! target.calls.empty(); }));

    const auto stored = target.getProperty ("mode");
    EXPECT_TRUE (stored.isInt());
    EXPECT_EQ ((int) stored, 30);
    EXPECT_EQ (target.calls.size(), 1u);
}

TEST_F (ChoiceRowFixture, FollowsChangesMadeElsewhere)
{
    target.setProperty ("mode", 10);
    EXPECT_TRUE (test::pumpUntil ([this] { return combo().getText() == "Ten"; }));
    EXPECT_FALSE (row->shouldBeRefreshed());

    target.internalSetProperty ("mode", "30");   // not through the Value
    EXPECT_TRUE (row->shouldBeRefreshed());
}

/** A value the row does not list, held from the start or set while the row shows another:
    shown as it is after the choices, and never written back by showing, by the user's look at
    the menu or by picking that entry again. A listed value shows its choice again. */
TEST_F (ChoiceRowFixture, KeepsAndShowsAValueItDoesNotList)
{
    struct Case { const char* what; juce::var held; juce::String shown; };
    const Case cases[] {
        { "a number from a newer version", 25, "25" },
        { "a text", "fast", "fast" },
        { "read from a file as text", "30", "Thirty" },   // "30" is the choice 30
        { "a listed one again", 10, "Ten" },
        { "a fraction", 20.5, "20.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        target.setProperty ("mode", c.held);
        test::pumpMessages (10);   // time for a write-back, which must not come
        EXPECT_EQ (target.getProperty ("mode").toString(), c.held.toString()) << "the row wrote back";
        EXPECT_EQ (combo().getText(), c.shown);
        const auto listed = c.shown != c.held.toString() || (int) c.held == 10;
        EXPECT_EQ (combo().getNumItems(), listed ? 3 : 4) << "the extra entry";

        combo().setSelectedId (combo().getItemId (combo().getNumItems() - 1), juce::sendNotificationSync);   // the last entry
        test::pumpMessages (10);   // time for a write-back, which must not come
        if (! listed)
        {
            EXPECT_EQ (target.getProperty ("mode").toString(), c.held.toString()) << "picking the extra entry wrote";
        }
    }

    // Built on a value it does not list: nothing written at all.
    target.calls.clear();
    target.setProperty ("mode", "slow", false);
    PropertyListBuilder more;
    auto* second = new ChoicePropertyComponent (mode, &target, "mode", "Mode", { "Ten", "Twenty" }, { 10, 20 });
    more.add (second);
    test::pumpMessages (10);   // time for a write-back, which must not come
    EXPECT_EQ (test::findChild<juce::ComboBox> (*second)->getText(), "slow");
    EXPECT_EQ (target.getProperty ("mode").toString(), "slow");
    EXPECT_TRUE (target.calls.empty());
}

/** A matcher decides which choice a held value is, after an exact one. */
TEST (ChoiceRow, AMatcherFindsTheChoiceOfAHeldValue)
{
    RecordingTarget target;
    juce::Value face;
    target.attachVar ("face", face);
    target.setProperty ("face", "ABC", false);
    const auto ignoringCase = [] (const juce::var& listed, const juce::var& held)
    { return listed.toString().equalsIgnoreCase (held.toString()); };
    ChoicePropertyComponent row (face, &target, "face", "Face", { "One", "Two" }, { "xyz", "abc" }, ignoringCase);

    EXPECT_EQ (row.getIndex(), 1);
    EXPECT_EQ (row.getComboBox().getText(), "Two");
    row.getComboBox().setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (test::pumpUntil ([&] { return target.getProperty ("face").toString() == "xyz"; }));
    EXPECT_EQ (row.getIndex(), 0);
    EXPECT_EQ (row.indexOf ("nothing"), -1);
}

} // namespace
} // namespace deduvave
