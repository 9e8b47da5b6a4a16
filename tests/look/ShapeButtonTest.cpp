/*
 * Renders ShapeButton off screen and compares single pixels and its colour fields with the greys
 * worked out from a theme. A ThemedDefault has to exist before the button is built, since the
 * button picks up its greys from the default look at construction. centreColour then puts the
 * button in a mouse state and reads its middle pixel, and expectedFor derives the same greys
 * independently from the theme's widget background. The later tests cover an unknown icon, an
 * outline that changes with the toggle state, and a default look without a colour scheme.
 */
#include <gtest/gtest.h>

#include "look/ShapeButton.h"
#include "look/CustomLookAndFeel.h"
#include "look/IconFactory.h"
#include "look/LookTestSupport.h"

namespace deduvave
{

namespace
{
    /** Makes a themed CustomLookAndFeel the default look while buttons are built. */
    struct ThemedDefault
    {
        explicit ThemedDefault (int themeId)
        {
            look.setTheme (themeId, settings.settings);
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
        }

        // Runs before the members are destroyed, so the default look never points at a dead
        // CustomLookAndFeel. A button declared after the ThemedDefault is destroyed before it.
        ~ThemedDefault() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        // Declared ahead of look because members are destroyed in reverse order: the settings
        // handed to setTheme outlive the look.
        test::TempSettings settings;
        CustomLookAndFeel look;
    };

    /** The colour at the centre of a 40 x 40 "Stop" button (a solid square) in a given state. */
    juce::Colour centreColour (ShapeButton& button, juce::Button::ButtonState state)
    {
        button.setState (state);
        // Scale 1.0 gives one image pixel per component pixel, so half the width and height
        // address the centre directly: (20, 20) for a 40 x 40 button.
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (button.getWidth() / 2, button.getHeight() / 2);
    }

    struct Expected { juce::Colour normal, over, down; };

    Expected expectedFor (int themeId)
    {
        test::TempSettings s;
        const auto b = ColourTheme::getScheme (themeId, s.settings)
                           .getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);
        // contrasting() keeps the target colour where it already stands out enough from the
        // background and shifts it otherwise; removing the saturation then leaves a pure grey.
        return { b.contrasting (juce::Colours::grey, 0.3f).withSaturation (0.0f),
                 b.contrasting (juce::Colours::lightgrey, 0.2f).withSaturation (0.0f),
                 b.contrasting (juce::Colours::white, 0.1f).withSaturation (0.0f) };
    }
}

TEST (ShapeButton, CyanColoursAtRestOverDownAndDisabled)
{
    ThemedDefault theme (cyanTheme);
    ShapeButton stop ("Stop", "Stop");
    stop.setBounds (0, 0, 40, 40);

    // Against the cyan theme's background the three targets come through unshifted: these are
    // JUCE's grey, lightgrey and white.
    EXPECT_EQ (stop.themeNormalColour.getARGB(), 0xff808080u);
    EXPECT_EQ (stop.themeOverColour.getARGB(), 0xffd3d3d3u);
    EXPECT_EQ (stop.themeDownColour.getARGB(), 0xffffffffu);

    EXPECT_EQ (centreColour (stop, juce::Button::buttonNormal).getARGB(), 0xff808080u);
    EXPECT_EQ (centreColour (stop, juce::Button::buttonOver).getARGB(), 0xffd3d3d3u);
    EXPECT_EQ (centreColour (stop, juce::Button::buttonDown).getARGB(), 0xffffffffu);

    stop.setEnabled (false);
    // Disabled is the normal grey put through darker (0.5f): 0x80 is 128, and 128 / 1.5 gives 85,
    // which is 0x55. The mouse-over state must give the same, as a disabled button does not react
    // to the mouse.
    EXPECT_EQ (centreColour (stop, juce::Button::buttonNormal).getARGB(), 0xff555555u);
    EXPECT_EQ (centreColour (stop, juce::Button::buttonOver).getARGB(), 0xff555555u);

    EXPECT_EQ (stop.getTooltip(), "Stop");
}

TEST (ShapeButton, ToggledOnIsGreenInEveryThemeAndDisabledWins)
{
    for (int themeId : { (int) cyanTheme, (int) violetTheme, (int) greyTheme, (int) customTheme })
    {
        ThemedDefault theme (themeId);
        ShapeButton stop ("Stop", "Stop");
        stop.setBounds (0, 0, 40, 40);
        const auto expected = expectedFor (themeId);

        EXPECT_EQ (centreColour (stop, juce::Button::buttonNormal), expected.normal) << themeId;
        EXPECT_EQ (centreColour (stop, juce::Button::buttonOver), expected.over) << themeId;
        EXPECT_EQ (centreColour (stop, juce::Button::buttonDown), expected.down) << themeId;

        stop.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (centreColour (stop, juce::Button::buttonNormal).getARGB(), 0xff008000u) << themeId;
        // Equals green after brighter (0.4f): 255 - 255 / 1.4 gives 72 (0x48) for red and blue,
        // 255 - 127 / 1.4 gives 164 (0xa4) for green. Over and down share this colour.
        EXPECT_EQ (centreColour (stop, juce::Button::buttonOver).getARGB(), 0xff48a448u) << themeId;
        EXPECT_EQ (centreColour (stop, juce::Button::buttonDown).getARGB(), 0xff48a448u) << themeId;

        // A disabled parent disables the button too; the toggle state then plays no part.
        juce::Component parent;
        parent.addAndMakeVisible (stop);
        parent.setEnabled (false);
        EXPECT_EQ (centreColour (stop, juce::Button::buttonNormal), expected.normal.darker (0.5f)) << themeId;
        // The parent is declared after the button and so is destroyed first; the button is
        // detached before that.
        parent.removeChildComponent (&stop);
    }
}

TEST (ShapeButton, UnknownIconGivesAnEmptyOnePixelButton)
{
    ThemedDefault theme (cyanTheme);
    ShapeButton button ("Gain", "Gain");
    EXPECT_TRUE (button.iconShape.isEmpty());
    EXPECT_EQ (button.getWidth(), 1);
    EXPECT_EQ (button.getHeight(), 1);

    // Enlarged from its single pixel so that the scan below has an area in which stray drawing
    // would show.
    button.setBounds (0, 0, 30, 30);
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST (ShapeButton, LockButtonSwapsItsOutlineAndKeepsItsBounds)
{
    ThemedDefault theme (cyanTheme);
    ShapeButton lock ("Locked", "Lock\\Unlock");
    lock.toggledOnShape = IconFactory::getPath ("Unlocked");
    lock.useToggledOnShape = true;

    // Without stored bounds, the first state change leaves the button empty until the next layout.
    lock.setBounds (10, 10, 24, 24);
    lock.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (lock.getBounds(), juce::Rectangle<int>());

    lock.setBounds (10, 10, 24, 24);
    // The state callback puts fixedBounds back on the button, so it has to hold the current layout
    // before the next change of state.
    lock.fixedBounds = lock.getBounds();
    const auto open = lock.createComponentSnapshot (lock.getLocalBounds(), true, 1.0f);

    lock.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (lock.getBounds(), juce::Rectangle<int> (10, 10, 24, 24));
    const auto closed = lock.createComponentSnapshot (lock.getLocalBounds(), true, 1.0f);

    // The closed shackle reaches down into the body on both sides; the open one on one side only.
    int differing = 0;
    // Counts pixels that are mostly opaque in one picture and not in the other. Cutting at 128
    // keeps slight differences in edge smoothing from counting.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            differing += (open.getPixelAt (x, y).getAlpha() > 128) != (closed.getPixelAt (x, y).getAlpha() > 128) ? 1 : 0;
    EXPECT_GT (differing, 3);

    // Mouse-state changes run the same callback and keep the bounds too.
    lock.setState (juce::Button::buttonOver);
    EXPECT_EQ (lock.getBounds(), juce::Rectangle<int> (10, 10, 24, 24));
}

TEST (ShapeButton, WithoutAV4LookOnlyToggledOnShows)
{
    // A V2 look has no colour scheme to read greys from, so the button's theme colours stay fully
    // transparent. The toggled-on green does not depend on the scheme and still shows.
    juce::LookAndFeel_V2 old;
    juce::LookAndFeel::setDefaultLookAndFeel (&old);
    {
        ShapeButton stop ("Stop", "Stop");
        stop.setBounds (0, 0, 40, 40);
        EXPECT_EQ (stop.themeNormalColour.getARGB(), 0u);
        EXPECT_EQ (centreColour (stop, juce::Button::buttonNormal).getAlpha(), 0);
        EXPECT_EQ (centreColour (stop, juce::Button::buttonOver).getAlpha(), 0);

        stop.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (centreColour (stop, juce::Button::buttonNormal).getARGB(), 0xff008000u);
    }
    // Reset only after the inner block has destroyed the button, and before the local look goes
    // out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace deduvave
