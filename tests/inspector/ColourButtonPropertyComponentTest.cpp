/*
 * Exercises a row that keeps a colour as hexadecimal text in a property of its target: reading the
 * text, showing it on a button and writing it back from a colour selector. Most tests make the
 * selector directly through the row, so they need no window; one opens the real call-out and is
 * skipped without a display. A selector reports a new colour by an asynchronous change message, so
 * a test that expects a write has to run the message loop before it looks at the target.
 */
#include "inspector/ColourButtonPropertyComponent.h"
#include "PropertyRowsTestSupport.h"

#include <gtest/gtest.h>
#include <set>
#include "support/Display.h"
#include "look/LookTestSupport.h"

namespace deduvave
{
namespace
{

using test::RecordingTarget;

/** Picks a colour in a selector made by the row, as the user would in the call-out, and waits
    until the selector's change message has reached the row. */
void choose (ColourButtonPropertyComponent& row, const RecordingTarget& target, juce::Colour colour)
{
    // The selector has to live until the wait is over, because a ChangeBroadcaster drops its
    // pending message when it is destroyed.
    auto selector = row.createColourSelector();
    selector->setCurrentColour (colour);
    // A call recorded earlier would end this wait at once, so the target must come in with an
    // empty list of calls.
    EXPECT_TRUE (test::pumpUntil ([&] { return ! target.calls.empty(); }));
}

TEST (ColourButtonPropertyComponentTest, ANeverSetPropertyShowsWhite)
{
    RecordingTarget target;
    ColourButtonPropertyComponent row (&target, "colour", "Colour");
    EXPECT_EQ (row.getColour(), juce::Colour (0xffffffff));
    EXPECT_EQ (row.getButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (row.getPreferredHeight(), 14);
    // White is only what is shown: building the row must not create the property.
    EXPECT_TRUE (target.getProperties().isEmpty());
}

TEST (ColourButtonPropertyComponentTest, ReadsTextWithOrWithoutPrefix)
{
    RecordingTarget target;
    target.setProperty ("colour", "0xff336699", false);
    ColourButtonPropertyComponent prefixed (&target, "colour", "Colour");
    EXPECT_EQ (prefixed.getColour(), juce::Colour (0xff336699));

    // The alpha comes first in the text, so 80 is the alpha and 336699 is red, green and blue.
    target.setProperty ("colour", "80336699", false);
    ColourButtonPropertyComponent plain (&target, "colour", "Colour");
    EXPECT_EQ (plain.getColour(), juce::Colour (0x80336699));
}

TEST (ColourButtonPropertyComponentTest, PressedColourMovesHalfwayToWhite)
{
    // Each colour channel goes halfway to 255 and the fraction is dropped, not rounded, so 191.5
    // gives 191. Blue is at 255 already, and the alpha stays out of the blend.
    const auto pressed = ColourButtonPropertyComponent::pressedColourFor (juce::Colour (0x40800aff));
    EXPECT_EQ (pressed.getRed(), 191);     // 255 - 127 * 0.5 = 191.5
    EXPECT_EQ (pressed.getGreen(), 132);   // 255 - 245 * 0.5 = 132.5
    EXPECT_EQ (pressed.getBlue(), 255);
    EXPECT_EQ (pressed.getAlpha(), 0x40);

    RecordingTarget target;
    target.setProperty ("colour", "ff000000", false);
    ColourButtonPropertyComponent row (&target, "colour", "Colour");
    // For black each channel is 255 - 255 * 0.5 = 127.5, cut to 127, which is 0x7f.
    EXPECT_EQ (row.getButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff7f7f7f));
}

TEST (ColourButtonPropertyComponentTest, ChoosingAColourStoresItsText)
{
    struct Case { const char* name; bool showAlpha; juce::uint32 chosen; const char* stored; };
    // The stored text is the ARGB number in hexadecimal without leading zeros, so it may be
    // shorter than eight digits. With the alpha slider hidden the colour is stored opaque whatever
    // alpha was set: 0x00abcdef becomes ffabcdef.
    const Case cases[] = {
        { "opaque",                         false, 0xff123456, "ff123456" },
        { "transparent with alpha hidden",  false, 0x00abcdef, "ffabcdef" },
        { "alpha 0x0f gives seven digits",  true,  0x0f123456, "f123456" },
        { "no leading zeros at all",        true,  0x00000a0b, "a0b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingTarget target;
        ColourButtonPropertyComponent row (&target, "colour", "Colour", c.showAlpha);

        choose (row, target, juce::Colour (c.chosen));

        EXPECT_EQ (target.getProperty ("colour").toString(), c.stored);
        EXPECT_EQ (row.getColour().toString(), c.stored);
        // One pick has to be one write; storing the same colour a second time would fail here.
        ASSERT_EQ (target.calls.size(), 1u);
        EXPECT_EQ (target.calls[0].value.toString(), c.stored);
    }
}

TEST (ColourButtonPropertyComponentTest, SelectorIsSetUpFromTheRow)
{
    RecordingTarget target;
    target.setProperty ("colour", "ff204060", false);

    for (bool showAlpha : { false, true })
    {
        ColourButtonPropertyComponent row (&target, "colour", "Colour", showAlpha);
        auto selector = row.createColourSelector();
        EXPECT_EQ (selector->getName(), "Colour");
        EXPECT_EQ (selector->getCurrentColour(), juce::Colour (0xff204060));
        EXPECT_EQ (selector->getWidth(), 300);
        EXPECT_EQ (selector->getHeight(), 400);
        EXPECT_EQ (selector->findColour (juce::ColourSelector::backgroundColourId), juce::Colours::transparentBlack);

        // The alpha slider is the fourth one, present only when asked for.
        int sliders = 0;
        // Visibility is part of the test because a hidden slider can still be a child of the
        // selector.
        for (auto* child : selector->getChildren())
            sliders += (dynamic_cast<juce::Slider*> (child) != nullptr && child->isVisible()) ? 1 : 0;
        EXPECT_EQ (sliders, showAlpha ? 4 : 3);
    }
}

TEST (ColourButtonPropertyComponentTest, FollowsChangesMadeElsewhere)
{
    // Declared before the builder, so it is destroyed after the rows the builder holds, which
    // point to it.
    RecordingTarget target;
    PropertyListBuilder builder;
    auto* row = new ColourButtonPropertyComponent (&target, "colour", "Colour");
    builder.add (row);
    target.showRows (builder);

    // A change with notification reaches the row within the call, so nothing is pumped before the
    // checks.
    target.setProperty ("colour", "ff00ff00");
    EXPECT_EQ (row->getColour(), juce::Colour (0xff00ff00));
    EXPECT_FALSE (row->shouldBeRefreshed());

    // The false keeps the change quiet: the row is still on green while the target holds blue, and
    // shouldBeRefreshed has to report that difference.
    target.setProperty ("colour", "0xff0000ff", false);
    EXPECT_TRUE (row->shouldBeRefreshed());
}

TEST (ColourButtonPropertyComponentTest, ASelectorOutlivingItsRowWritesNothing)
{
    RecordingTarget target;
    auto row = std::make_unique<ColourButtonPropertyComponent> (&target, "colour", "Colour");
    auto selector = row->createColourSelector();
    // From here on the selector has no row to report to. A change in it must neither reach the
    // target nor touch the destroyed row.
    row.reset();

    selector->setCurrentColour (juce::Colours::red);
    test::deliverPendingMessages();   // the selector's change message has had its turn
    EXPECT_TRUE (target.getProperties().isEmpty());
}

// Searches the desktop's top-level components, since the call-out is a window of its own and not a
// child of the row. Returns the first box found, or null when none is open, so a box left open by
// something else would be found too.
juce::CallOutBox* findCallOutBox()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            return box;

    return nullptr;
}

TEST (ColourButtonPropertyComponentTest, AClickOpensTheSelectorInACallOutThatClosesWithTheRow)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    RecordingTarget target;
    auto row = std::make_unique<ColourButtonPropertyComponent> (&target, "colour", "Colour");
    row->setBounds (100, 100, 200, 14);
    row->addToDesktop (0);
    row->setVisible (true);

    row->getButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([] { return findCallOutBox() != nullptr; }));

    auto* selector = test::findChild<juce::ColourSelector> (*findCallOutBox());
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getName(), "Colour");

    selector->setCurrentColour (juce::Colour (0xff010203));
    EXPECT_TRUE (test::pumpUntil ([&] { return target.getProperty ("colour").toString() == "ff010203"; }))
        << target.getProperty ("colour").toString();

    // The row is destroyed while its call-out is still open. The box may need a turn of the
    // message loop to go, so its absence is waited for.
    row.reset();
    EXPECT_TRUE (test::pumpUntil ([] { return findCallOutBox() == nullptr; }));
}

/** The call-out shows a colour space to pick from above the sliders, not sliders on an empty
    box: its upper half holds many colours. */
TEST (ColourButtonPropertyComponentTest, TheSelectorShowsAColourSpaceToPickFrom)
{
    RecordingTarget target;
    target.setProperty ("colour", "ff3080c0", false);
    ColourButtonPropertyComponent row (&target, "colour", "Colour");
    auto selector = row.createColourSelector();
    const auto picture = selector->createComponentSnapshot (selector->getLocalBounds(), true, 1.0f);
    std::set<juce::uint32> colours;
    // Takes every second pixel from an eighth of the height down to the middle. At 300 by 400 that
    // is rows 50 to 198 and 150 columns, 11250 samples, of which more than 200 must differ in
    // colour; a plain background with a few controls would give far fewer.
    for (int y = picture.getHeight() / 8; y < picture.getHeight() / 2; y += 2)
        for (int x = 0; x < picture.getWidth(); x += 2)
            colours.insert (picture.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 200u) << "the upper half of the selector is nearly empty";
    EXPECT_TRUE (test::writePng (picture, test::getPictureFolder().getChildFile ("colour-selector.png")));
}

} // namespace
} // namespace deduvave
