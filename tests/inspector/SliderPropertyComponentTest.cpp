/*
 * Checks the inspector row that edits a property with a slider. The fixture builds a row over a
 * property preset to 2, registers it with the target and delivers pending messages, so each test
 * starts from a settled row and an empty call list. Slider moves must then arrive as property
 * writes, and property changes as slider values. The last test also covers the static calculation
 * of the drag length.
 */
#include "inspector/SliderPropertyComponent.h"
#include "PropertyRowsTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

namespace deduvave
{
namespace
{

using test::RecordingTarget;

struct SliderRowFixture : ::testing::Test
{
    SliderRowFixture()
    {
        target.setProperty ("gain", 2.0, false);
        // Range 0..10 in steps of 0.5; the two closing false arguments switch off the text box and
        // the snapping to the mouse, which the row in the last test has by default.
        row = new SliderPropertyComponent (&target, "gain", "Gain", 0.0, 10.0, 0.5, false, false);
        builder.add (row);
        target.showRows (builder);
        test::deliverPendingMessages();   // the refresh notifies asynchronously
    }

    RecordingTarget target;
    PropertyListBuilder builder;
    SliderPropertyComponent* row = nullptr;
};

TEST_F (SliderRowFixture, IsSetUpAsAsked)
{
    auto& slider = row->getSlider();
    EXPECT_EQ (row->getPreferredHeight(), 14);
    EXPECT_DOUBLE_EQ (slider.getValue(), 2.0);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (slider.getSliderSnapsToMousePosition());
    EXPECT_EQ (slider.getMouseDragSensitivity(), 250);   // 20 steps: the default is longer
    EXPECT_EQ ((double) target.getProperty ("gain"), 2.0);   // showing it wrote nothing new
    EXPECT_TRUE (target.calls.empty());
}

TEST_F (SliderRowFixture, EverySliderChangeWritesADouble)
{
    // A synchronous notification, so the property is written before the next line reads it.
    row->getSlider().setValue (3.5, juce::sendNotificationSync);
    auto stored = target.getProperty ("gain");
    EXPECT_TRUE (stored.isDouble());
    EXPECT_EQ ((double) stored, 3.5);

    row->getSlider().setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ ((double) target.getProperty ("gain"), 4.0);
    ASSERT_EQ (target.calls.size(), 2u);
    EXPECT_EQ ((double) target.calls[1].value, 4.0);
}

TEST_F (SliderRowFixture, FollowsChangesMadeElsewhere)
{
    // Stored as text on purpose: the row must read it as a number.
    target.setProperty ("gain", "7.5");
    EXPECT_DOUBLE_EQ (row->getSlider().getValue(), 7.5);
    EXPECT_FALSE (row->shouldBeRefreshed());

    // A quiet change does not reach the row, which reports itself stale until refresh reads the
    // property again.
    target.setProperty ("gain", 1.0, false);
    EXPECT_TRUE (row->shouldBeRefreshed());
    row->refresh();
    EXPECT_DOUBLE_EQ (row->getSlider().getValue(), 1.0);
}

TEST (SliderPropertyComponentTest, FullRangeDragIsAtLeastOnePixelPerStep)
{
    struct Case { double min, max, interval; int expected; };
    // The expected length is the number of steps, but at least the default of 250: 3 / 0.001 gives
    // 3000, while 1 / 0.1 gives only 10 and stays at 250. The last case has 1e18 steps, more than
    // an int holds, and is capped at its maximum.
    const Case cases[] = {
        { 0.0,   1000.0, 1.0,    1000 },
        { 1000.0, 0.0,   1.0,    1000 },   // reversed bounds measure the same
        { 0.0,   1.0,    0.1,    250 },
        { 0.0,   127.0,  0.0,    250 },    // no interval: the default
        { 0.0,   3.0,    0.001,  3000 },
        { 0.0,   1.0e12, 1.0e-6, std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SliderPropertyComponent::dragSensitivityFor (c.min, c.max, c.interval, 250), c.expected)
            << c.min << ".." << c.max << " by " << c.interval;

    RecordingTarget target;
    SliderPropertyComponent row (&target, "note", "Note", 0.0, 1000.0, 1.0);
    EXPECT_EQ (row.getSlider().getMouseDragSensitivity(), 1000);
    EXPECT_NE (row.getSlider().getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (row.getSlider().getSliderSnapsToMousePosition());
}

} // namespace
} // namespace deduvave
