/*
 * Checks how the slider answers the keyboard. Tests call keyPressed directly on a slider that is
 * in no window, then compare the return value, the slider's value and the notifications. Arrow
 * keys are consumed and step the value by an amount the modifier picks, whereas other keys are
 * passed on. The change is made at once, but listeners hear of it only when messages are
 * delivered.
 */
#include "inspector/Slider.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

// One key press and its outcome; an interval of 0 means that values are not snapped.
struct KeyCase
{
    const char* name;
    int keyCode;
    juce::ModifierKeys modifiers;
    double interval;
    double start;
    double expected;
};

TEST (SliderTest, ArrowKeysStepByModifier)
{
    const auto shift = juce::ModifierKeys::shiftModifier;
    // This is the command key on macOS and ctrl on other platforms.
    const auto command = juce::ModifierKeys::commandModifier;
    const auto alt = juce::ModifierKeys::altModifier;

    // With several modifiers held, shift comes before command and command before alt. Steps still
    // obey the slider: 50.01 snaps back to 50 under an interval of 0.1, and 95 + 10 stops at 100.
    const KeyCase cases[] = {
        { "plain up adds 1",             juce::KeyPress::upKey,    {},      0.0, 50.0, 51.0 },
        { "plain right adds 1",          juce::KeyPress::rightKey, {},      0.0, 50.0, 51.0 },
        { "plain down takes 1",          juce::KeyPress::downKey,  {},      0.0, 50.0, 49.0 },
        { "plain left takes 1",          juce::KeyPress::leftKey,  {},      0.0, 50.0, 49.0 },
        { "shift+up adds 10",            juce::KeyPress::upKey,    shift,   1.0, 50.0, 60.0 },
        { "shift wins over command",     juce::KeyPress::upKey,    juce::ModifierKeys (shift | command), 0.0, 50.0, 60.0 },
        { "command+up adds 0.1f",        juce::KeyPress::upKey,    command, 0.0, 50.0, 50.0 + (double) 0.1f },
        { "command wins over alt",       juce::KeyPress::downKey,  juce::ModifierKeys (command | alt), 0.0, 50.0, 50.0 - (double) 0.1f },
        { "alt+up adds 0.01f",           juce::KeyPress::upKey,    alt,     0.0, 50.0, 50.0 + (double) 0.01f },
        { "alt+up under interval 0.1",   juce::KeyPress::upKey,    alt,     0.1, 50.0, 50.0 },
        { "the range still limits",      juce::KeyPress::upKey,    shift,   0.0, 95.0, 100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Slider slider;
        slider.setRange (0.0, 100.0, c.interval);
        slider.setValue (c.start, juce::dontSendNotification);

        // Must be true even where the value ends up unchanged, as in the case with interval 0.1.
        EXPECT_TRUE (slider.keyPressed (juce::KeyPress (c.keyCode, c.modifiers, 0)));
        EXPECT_DOUBLE_EQ (slider.getValue(), c.expected);
    }

    // The fine steps are floats widened to double, so they differ slightly from 0.1 and 0.01;
    // EXPECT_DOUBLE_EQ would notice the difference, hence the casts in the table.
    EXPECT_EQ ((double) 0.1f, 0.10000000149011612);
    EXPECT_EQ ((double) 0.01f, 0.009999999776482582);
}

TEST (SliderTest, OtherKeysAreNotConsumedAndChangeNothing)
{
    Slider slider;
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (50.0, juce::dontSendNotification);

    for (auto key : { juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::pageUpKey),
                      juce::KeyPress (juce::KeyPress::homeKey), juce::KeyPress (juce::KeyPress::returnKey) })
    {
        EXPECT_FALSE (slider.keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (slider.getValue(), 50.0);
    }
}

TEST (SliderTest, ArrowKeyNotifiesListenersAsynchronously)
{
    Slider slider;
    slider.setRange (0.0, 10.0, 1.0);
    int notified = 0;
    slider.onValueChange = [&] { ++notified; };

    ASSERT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // The value has changed by now, but the callback waits for the message loop.
    EXPECT_EQ (notified, 0);
    EXPECT_TRUE (test::pumpUntil ([&] { return notified > 0; }));
    test::deliverPendingMessages();   // a second notification would have arrived too
    EXPECT_EQ (notified, 1);
}

} // namespace
} // namespace deduvave
