/*
 * Drives a slider with two thumbs bound to two float parameters, and checks both directions: thumb
 * moves reach the parameters as proportions of the range, and parameter changes come back to the
 * thumbs. The fixture fakes the mouse through press, dragTo and release, in that order, because
 * the last two reuse the pressed position. Parameter changes made on the test's own thread show at
 * once, while those from a second thread need pumped messages. During a press the thumbs ignore
 * parameter changes, and updateSlider catches up after the release.
 */
#include "inspector/RangeSlider.h"
#include "support/ProcessorDefaults.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <cmath>
#include <thread>

// Parameters hold floats: compare slider values to a float's precision.
#define EXPECT_NEAR_VALUE(a, b) EXPECT_NEAR ((double) (a), (double) (b), 1.0e-4)
#define ASSERT_NEAR_VALUE(a, b) ASSERT_NEAR ((double) (a), (double) (b), 1.0e-4)

namespace deduvave
{
namespace
{

/** Just enough of a processor to give the two parameters their indices. */
struct ParameterHost : test::ProcessorDefaults<juce::AudioProcessor>
{
    ParameterHost()
    {
        // The processor takes ownership of both parameters; the raw pointers stay valid as long as
        // the host lives. The defaults 0.2 and 0.4 appear as 20 and 40 on a 0..100 slider.
        addParameter (low  = new juce::AudioParameterFloat ("low",  "Low",  0.0f, 1.0f, 0.2f));
        addParameter (high = new juce::AudioParameterFloat ("high", "High", 0.0f, 1.0f, 0.4f));
    }

    const juce::String getName() const override                          { return "host"; }
    int getNumPrograms() override                                        { return 0; }

    juce::AudioParameterFloat* low = nullptr;
    juce::AudioParameterFloat* high = nullptr;
};

// Goes through the base class because AudioParameterFloat overrides getValue privately.
float normalised (const juce::AudioProcessorParameter& p)   { return p.getValue(); }

// Builds a single left click or drag at mid height of the 20 px slider. The last argument of the
// event marks it as a drag once x has left downX.
juce::MouseEvent mouseAt (juce::Component& c, float x, float downX)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> pos (x, 10.0f), down (downX, 10.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, 1, x != downX);
}

/** A 0..100 range slider, 200 px of track (no text box), thumbs at 20 and 40,
    that is at x = 40 and x = 80; the default look's thumb radius is 10 at this height. */
class RangeSliderTest : public ::testing::Test
{
protected:
    RangeSliderTest()
    {
        // An interval of 0 leaves the values continuous, so half a unit per pixel is not rounded
        // away.
        slider.setRange (0.0, 100.0, 0.0);
        slider.setBounds (0, 0, 200, 20);
        // Comes after setRange, so that the thumbs are placed from the parameters on the new
        // scale.
        slider.updateSlider();
    }

    // Remembers the press, since the drag and release events must carry the same down position.
    void press (float x)                 { slider.mouseDown (mouseAt (slider, x, x)); pressX = x; }
    void dragTo (float x)                { slider.mouseDrag (mouseAt (slider, x, pressX)); }
    void release (float x)               { slider.mouseUp (mouseAt (slider, x, pressX)); }

    // Declared before the slider, which refers to its parameters: members are destroyed in reverse
    // order, so the slider goes first.
    ParameterHost host;
    RangeSlider slider { *host.low, *host.high };
    float pressX = 0.0f;
};

TEST_F (RangeSliderTest, ShowsTheParametersAsTwoThumbs)
{
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_TRUE (slider.getWantsKeyboardFocus());
    EXPECT_NEAR_VALUE (slider.getMinValue(), 20.0);
    EXPECT_NEAR_VALUE (slider.getMaxValue(), 40.0);
}

TEST_F (RangeSliderTest, EachParameterReceivesItsThumbsProportion)
{
    // The range spans 200 units, so 0 lies at 50 / 200 = 0.25 and 100 at 150 / 200 = 0.75.
    slider.setRange (-50.0, 150.0, 0.0);
    slider.setMinValue (0.0, juce::sendNotificationSync);
    slider.setMaxValue (100.0, juce::sendNotificationSync);

    EXPECT_NEAR_VALUE (normalised (*host.low), 0.25f);
    EXPECT_NEAR_VALUE (normalised (*host.high), 0.75f);
}

TEST_F (RangeSliderTest, DraggingTheMiddleMovesBothThumbs)
{
    // Halfway between the thumbs, 20 px from each and so outside the radius of 10.
    press (60.0f);
    EXPECT_TRUE (slider.isDraggingRange());

    dragTo (80.0f);   // 20 px = 10 units
    EXPECT_NEAR_VALUE (slider.getMinValue(), 30.0);
    EXPECT_NEAR_VALUE (slider.getMaxValue(), 50.0);
    EXPECT_NEAR_VALUE (normalised (*host.low), 0.3f);
    EXPECT_NEAR_VALUE (normalised (*host.high), 0.5f);

    // One step further than the range is wide keeps the width.
    dragTo (160.0f);
    // The pointer is 100 px from the press, which is 50 units: 20 + 50 = 70 and 40 + 50 = 90.
    EXPECT_NEAR_VALUE (slider.getMinValue(), 70.0);
    EXPECT_NEAR_VALUE (slider.getMaxValue(), 90.0);

    release (160.0f);
    EXPECT_FALSE (slider.isDraggingRange());
}

TEST_F (RangeSliderTest, ARangeDragThatWouldReachAnEdgeDoesNotMove)
{
    press (60.0f);
    // 10 px to the left is 5 units, which takes the range to 15..35.
    dragTo (50.0f);
    ASSERT_NEAR_VALUE (slider.getMinValue(), 15.0);

    // 40 px from the press is 20 units, and 20 - 20 = 0. The move is refused as a whole, so the
    // range keeps its last place instead of stopping at the edge.
    dragTo (20.0f);   // the lower edge would reach 0
    EXPECT_NEAR_VALUE (slider.getMinValue(), 15.0);
    EXPECT_NEAR_VALUE (slider.getMaxValue(), 35.0);

    // 125 px from the press is 62.5 units, and 40 + 62.5 is past 100.
    dragTo (185.0f);  // the upper edge would reach 100
    EXPECT_NEAR_VALUE (slider.getMinValue(), 15.0);
    EXPECT_NEAR_VALUE (slider.getMaxValue(), 35.0);
    release (185.0f);
}

TEST_F (RangeSliderTest, APressOnAThumbIsNotARangeDrag)
{
    // 8 px from the thumb at x = 40; the press at 72 below is 8 px from the one at 80.
    press (48.0f);   // inside the range but within a thumb radius of the lower edge
    EXPECT_FALSE (slider.isDraggingRange());
    release (48.0f);

    press (72.0f);   // the same at the upper edge
    EXPECT_FALSE (slider.isDraggingRange());
    release (72.0f);
}

TEST_F (RangeSliderTest, DraggingTheLowerThumbPastTheUpperPushesIt)
{
    // Asks the slider for the thumb's place, so the press lands on its centre whatever the look's
    // track margins are.
    const auto lowerX = (float) slider.getPositionOfValue (20.0);
    press (lowerX);
    ASSERT_FALSE (slider.isDraggingRange());
    dragTo (lowerX + 100.0f);
    release (lowerX + 100.0f);

    // 100 px is enough to carry the thumb well past 40. The exact end is left open; what counts is
    // that both thumbs, and both parameters, end together.
    EXPECT_GT (slider.getMinValue(), 40.0);
    EXPECT_NEAR_VALUE (slider.getMaxValue(), slider.getMinValue());
    EXPECT_NEAR_VALUE (normalised (*host.high), normalised (*host.low));
}

TEST_F (RangeSliderTest, FollowsParameterChangesUnlessHeld)
{
    // On the message thread the slider follows without any pumping.
    host.low->setValueNotifyingHost (0.1f);
    EXPECT_NEAR_VALUE (slider.getMinValue(), 10.0);

    press (60.0f);
    // Both parameters change while the range is held, yet the thumbs stay at 10 and 40.
    host.high->setValueNotifyingHost (0.9f);
    host.low->setValueNotifyingHost (0.05f);
    EXPECT_NEAR_VALUE (slider.getMinValue(), 10.0);
    EXPECT_NEAR_VALUE (slider.getMaxValue(), 40.0);

    slider.updateSlider();   // the owners' timer path is held off too
    EXPECT_NEAR_VALUE (slider.getMaxValue(), 40.0);
    release (60.0f);

    // With the press over, the values set meanwhile are picked up: 0.05 gives 5 and 0.9 gives 90.
    slider.updateSlider();
    EXPECT_NEAR_VALUE (slider.getMinValue(), 5.0);
    EXPECT_NEAR_VALUE (slider.getMaxValue(), 90.0);
}

TEST_F (RangeSliderTest, ChangesFromAnotherThreadArriveOnTheMessageThread)
{
    std::thread audio ([this] { host.high->setValueNotifyingHost (0.75f); });
    // After the join the parameter is known to be 0.75, so a thumb still at 40 shows that the
    // update is deferred.
    audio.join();

    EXPECT_NEAR_VALUE (slider.getMaxValue(), 40.0);   // nothing touched off the message thread
    EXPECT_TRUE (test::pumpUntil ([this] { return std::abs (slider.getMaxValue() - 75.0) < 1.0e-4; }));
    EXPECT_NEAR_VALUE (slider.getMinValue(), 20.0);
}

TEST_F (RangeSliderTest, AStreamOfAudioThreadChangesEndsOnTheLastValuesWithoutAllocating)
{
    std::atomic<bool> done { false };
    std::size_t allocations = 0;

    std::thread audio ([this, &done, &allocations]
    {
        const test::ScopedAllocationCounter counter;

        for (int i = 1; i <= 2000; ++i)
        {
            // Low runs through 0..0.49 and high through 0.5..0.99, so they do not cross. The last
            // step is i = 2000, where 2000 % 50 = 0, leaving 0 and 0.5: the 0 and 50 awaited at
            // the end.
            host.low->setValueNotifyingHost ((float) (i % 50) / 100.0f);
            host.high->setValueNotifyingHost (0.5f + (float) (i % 50) / 100.0f);
        }

        // Written by this thread only and read after the join, so the count needs no atomic; done
        // is read while the thread still runs and does.
        allocations = counter.getCount();
        done = true;
    });

    test::pumpUntil ([&done] { return done.load(); }, 10000);   // the slider updates meanwhile
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (test::pumpUntil ([this]
    {
        return std::abs (slider.getMinValue()) < 1.0e-4 && std::abs (slider.getMaxValue() - 50.0) < 1.0e-4;
    }));
}

TEST_F (RangeSliderTest, PendingChangesDieWithTheSlider)
{
    // A second slider on the same parameters. The join before the reset makes sure the change was
    // made while this slider was alive and listening.
    auto other = std::make_unique<RangeSlider> (*host.low, *host.high);
    std::thread audio ([this] { host.low->setValueNotifyingHost (0.5f); });
    audio.join();
    other.reset();
    test::pumpMessages (20);   // a posted update for the dead slider must not run
    // The fixture's slider, still alive, must receive the same change.
    EXPECT_TRUE (test::pumpUntil ([this] { return std::abs (slider.getMinValue() - 50.0) < 1.0e-4; }));
}

TEST_F (RangeSliderTest, ArrowKeysAreLeftAlone)
{
    // Returning false leaves the key to the parent components.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR_VALUE (slider.getMinValue(), 20.0);
    EXPECT_NEAR_VALUE (slider.getMaxValue(), 40.0);
}

} // namespace
} // namespace deduvave
