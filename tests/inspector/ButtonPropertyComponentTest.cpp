/*
 * Clicks a button row as a user would and checks that the click leaves one call on the target,
 * named after the row's label, and no stored property.
 */
#include "inspector/ButtonPropertyComponent.h"
#include "PropertyRowsTestSupport.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

using test::RecordingTarget;

TEST (ButtonPropertyComponentTest, AClickCallsTheHookWithAVoidValueAndStoresNothing)
{
    RecordingTarget target;
    ButtonPropertyComponent row (&target, "Reset counters", "Reset");
    EXPECT_EQ (row.getName(), "Reset counters");
    EXPECT_EQ (row.getPreferredHeight(), 14);

    auto* button = test::findChild<juce::TextButton> (row);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "Reset");

    // triggerClick only posts the click, so the message loop has to run before the hook is called.
    button->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&target] { return ! target.calls.empty(); }));

    ASSERT_EQ (target.calls.size(), 1u);
    EXPECT_EQ (target.calls[0].name, "Reset counters");
    EXPECT_TRUE (target.calls[0].value.isVoid());
    EXPECT_TRUE (target.getProperties().isEmpty());
}

} // namespace
} // namespace deduvave
