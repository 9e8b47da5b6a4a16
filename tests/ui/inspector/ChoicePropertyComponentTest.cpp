/*
 * Tests an inspector row that offers a property's values as named choices in a combo box. The
 * fixture ties a juce::Value to the target's "mode" property and shows the row on that target. The
 * tests then go both ways: from the combo box to the property, and from the property to the combo
 * box.
 */
#include "ui/inspector/ChoicePropertyComponent.h"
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
        // Names and values pair up by position, so the stored 20 shows as "Twenty".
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
    // Index 2 is the third choice, "Thirty", so 30 must be stored, as an int and in a single
    // write.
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

    // The combo box still stands at "Ten", so the row must report itself out of date.
    target.internalSetProperty ("mode", "30");   // not through the Value
    EXPECT_TRUE (row->shouldBeRefreshed());
}

} // namespace
} // namespace deduvave
