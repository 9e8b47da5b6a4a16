#include "inspector/BooleanPropertyComponent.h"
#include "PropertyRowsTestSupport.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

using test::RecordingTarget;

/** An owner that binds the Value to its property, as blocks do. */
struct BooleanRowFixture : ::testing::Test
{
    BooleanRowFixture()
    {
        target.attachVar ("enabled", enabled);
        target.setProperty ("enabled", false, false);
        row = new BooleanPropertyComponent (enabled, &target, "enabled", "Enabled");
        builder.add (row);
        target.showRows (builder);
    }

    juce::ToggleButton& toggle()   { return *test::findChild<juce::ToggleButton> (*row); }

    juce::Value enabled;
    RecordingTarget target;
    PropertyListBuilder builder;
    BooleanPropertyComponent* row = nullptr;
};

TEST_F (BooleanRowFixture, IsAnUnlabelledToggleOfTheRowHeight)
{
    EXPECT_EQ (row->getPreferredHeight(), 14);
    EXPECT_EQ (row->getName(), "Enabled");
    EXPECT_EQ (toggle().getButtonText(), "");
    EXPECT_FALSE (toggle().getToggleState());
}

TEST_F (BooleanRowFixture, ToggleWritesTheValueUnconverted)
{
    toggle().setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (test::pumpUntil ([this] { return ! target.calls.empty(); }));

    const auto stored = target.getProperty ("enabled");
    EXPECT_TRUE (stored.isBool());
    EXPECT_TRUE ((bool) stored);
    ASSERT_EQ (target.calls.size(), 1u);
    EXPECT_EQ (target.calls[0].name, "enabled");

    test::pumpMessages (20);
    EXPECT_EQ (target.calls.size(), 1u);   // echoes of our own write change nothing
}

TEST_F (BooleanRowFixture, FollowsChangesMadeElsewhere)
{
    target.setProperty ("enabled", true);
    EXPECT_TRUE (test::pumpUntil ([this] { return toggle().getToggleState(); }));
    EXPECT_FALSE (row->shouldBeRefreshed());

    // A quiet change updates the bound Value, so the row still agrees.
    target.setProperty ("enabled", false, false);
    EXPECT_FALSE (row->shouldBeRefreshed());
    EXPECT_TRUE (test::pumpUntil ([this] { return ! toggle().getToggleState(); }));
}

TEST_F (BooleanRowFixture, ShouldBeRefreshedComparesAsBools)
{
    enabled.setValue (1);
    target.setProperty ("enabled", true, false);
    EXPECT_FALSE (row->shouldBeRefreshed());

    target.internalSetProperty ("enabled", "0");   // not through the Value
    EXPECT_TRUE (row->shouldBeRefreshed());
}

/** Held values other than the bools it writes (a number, texts from a file) are shown as on or
    off and kept: showing never writes. */
TEST_F (BooleanRowFixture, ShowsAndKeepsValuesItDoesNotWrite)
{
    struct Case { juce::var held; bool on; };
    for (const auto& c : { Case { 2, true }, Case { "1", true }, Case { "yes", true }, Case { "off", false }, Case { 0.0, false } })
    {
        SCOPED_TRACE (c.held.toString());
        target.setProperty ("enabled", c.held);
        test::pumpMessages (10);   // time for a write-back, which must not come
        EXPECT_EQ (toggle().getToggleState(), c.on);
        EXPECT_TRUE (target.getProperty ("enabled").equalsWithSameType (c.held)) << "the row wrote back";
    }
}

} // namespace
} // namespace deduvave
