// A demo window (title bar, buttons, toggles, sliders, a tooltip, icon buttons and block
// tiles) in each of the four themes, saved as build/look/theme_<Name>.png for people to judge.
#include <gtest/gtest.h>

#include "look/CustomLookAndFeel.h"
#include "look/DocumentWindow.h"
#include "look/IconFactory.h"
#include "look/ShapeButton.h"
#include "catalogue/BlockTilePainter.h"
#include "look/LookTestSupport.h"
#include "support/MessagePump.h"

namespace deduvave
{

namespace
{
    // Draws a tooltip as an ordinary child component, so that it appears in the window's snapshot;
    // a real tooltip would be a window of its own.
    struct TooltipPreview : juce::Component
    {
        explicit TooltipPreview (juce::String t) : text (std::move (t)) {}

        void paint (juce::Graphics& g) override
        {
            // The look is found through the parent chain, so the tooltip follows the theme of the
            // window that holds it.
            getLookAndFeel().drawTooltip (g, text, getWidth(), getHeight());
        }

        juce::String text;
    };

    struct TilesPreview : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            // Each pair is the name drawn on the tile and its category. Tiles are 40 high and
            // start 42 apart, so the eighth ends at 7 * 42 + 40 = 334, inside the 340 that
            // DemoContent::resized allows.
            const std::pair<const char*, const char*> tiles[] = {
                { "MIDI Input", "MIDI Input" }, { "MIDI Clock", "MIDI Generator" }, { "MIDI Transposer Up", "MIDI Transformer" },
                { "MIDI Monitor", "MIDI Monitor" }, { "Macro Input (MIDI)", "Macro" }, { "Auto Mixer 4m->1m", "Audio" },
                { "MIDI Ch Filter", "MIDI Logic" }, { "Some Plugin", "External" }
            };

            int y = 0;
            for (auto [name, category] : tiles)
            {
                BlockTilePainter::paint (g, name, { 0, y, getWidth(), 40 }, category, false);
                y += 42;
            }
        }
    };

    // Holds one sample of each widget state worth looking at. The constructor sets values and
    // states, while resized() places everything at fixed positions; nothing has a size until the
    // window gets its bounds.
    struct DemoContent : juce::Component
    {
        DemoContent()
        {
            for (auto* b : { &normal, &toggled, &disabled })
                addAndMakeVisible (b);
            toggled.setToggleState (true, juce::dontSendNotification);
            disabled.setEnabled (false);

            for (auto* t : { &tickOn, &tickOff, &tickDisabled })
                addAndMakeVisible (t);
            tickOn.setToggleState (true, juce::dontSendNotification);
            tickDisabled.setEnabled (false);

            // These values are set while the sliders still have JUCE's default range of 0 to 10.
            // They all lie within 0 to 1 as well, so the setRange calls below leave them alone.
            horizontal.setValue (0.6);
            bar.setValue (0.35);
            twoValues.setMinAndMaxValues (0.2, 0.7);
            // The outer thumbs go first because a three-value slider clamps its middle value
            // between them: 0.45 fits between 0.1 and 0.9.
            threeValues.setMinAndMaxValues (0.1, 0.9);
            threeValues.setValue (0.45);
            for (auto* s : { &horizontal, &bar, &twoValues, &threeValues })
            {
                s->setRange (0.0, 1.0);
                addAndMakeVisible (s);
            }
            horizontal.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);

            combo.addItem ("MIDI Channel 1", 1);
            // Selects by item id, not by position. JUCE reserves id 0 for no selection, so ids
            // start at 1.
            combo.setSelectedId (1);
            addAndMakeVisible (combo);
            addAndMakeVisible (progress);
            addAndMakeVisible (group);

            // The panel takes ownership of the components created here and deletes them.
            properties.addProperties ({ new juce::TextPropertyComponent (nameValue, "Name", 40, false),
                                        new juce::BooleanPropertyComponent (onValue, "Active", "on") });
            addAndMakeVisible (properties);

            lock.toggledOnShape = IconFactory::getPath ("Unlocked");
            lock.useToggledOnShape = true;
            play.setToggleState (true, juce::dontSendNotification);
            panic.setEnabled (false);
            for (auto* b : iconButtons())
                addAndMakeVisible (b);

            addAndMakeVisible (tooltip);
            addAndMakeVisible (tiles);
        }

        // The order here is the order on screen, left to right. Both the constructor and resized()
        // go through this list, so a new button must be added to it to be shown and placed.
        std::vector<ShapeButton*> iconButtons() { return { &stop, &play, &engine, &blocks, &settings, &plugins, &panic, &lock, &minus, &plus }; }

        void resized() override
        {
            // Buttons are 22 wide at a step of 30, so the tenth starts at 10 + 9 * 30 = 280 and
            // ends at 302.
            int x = 10;
            for (auto* b : iconButtons())
            {
                b->setBounds (x, 10, 22, 22);
                x += 30;
            }
            // Taken after the loop has placed the button, and again on each resize, because a
            // change of state moves the lock back to these bounds.
            lock.fixedBounds = lock.getBounds();

            normal.setBounds (10, 45, 90, 26);
            toggled.setBounds (105, 45, 90, 26);
            disabled.setBounds (200, 45, 90, 26);
            tickOn.setBounds (10, 80, 90, 22);
            tickOff.setBounds (105, 80, 90, 22);
            tickDisabled.setBounds (200, 80, 90, 22);

            horizontal.setBounds (10, 110, 280, 24);
            bar.setBounds (10, 140, 280, 20);
            twoValues.setBounds (10, 165, 280, 24);
            threeValues.setBounds (10, 192, 280, 24);
            combo.setBounds (10, 225, 180, 24);
            progress.setBounds (200, 222, 90, 30);
            properties.setBounds (10, 260, 280, 60);
            group.setBounds (300, 260, 90, 60);
            tooltip.setBounds (300, 45, 150, 50);
            tiles.setBounds (470, 10, 220, 340);

            // Only the size of this result is used: the tooltip keeps the position set above and
            // shrinks or grows to what the look wants for its text. The 1000 x 1000 area merely
            // leaves the look enough room.
            const auto tipBounds = getLookAndFeel().getTooltipBounds (tooltip.text, { 0, 0 }, { 0, 0, 1000, 1000 });
            tooltip.setSize (tipBounds.getWidth(), tipBounds.getHeight());
        }

        juce::TextButton normal { "Button" }, toggled { "Toggled" }, disabled { "Disabled" };
        juce::ToggleButton tickOn { "Ticked" }, tickOff { "Not ticked" }, tickDisabled { "Disabled" };
        juce::Slider horizontal { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight },
                     bar { juce::Slider::LinearBar, juce::Slider::TextBoxBelow },
                     twoValues { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox },
                     threeValues { juce::Slider::ThreeValueHorizontal, juce::Slider::NoTextBox };
        juce::ComboBox combo;
        // A value outside 0 to 1 makes JUCE draw the bar as busy rather than partly filled. The
        // bar keeps a reference to this variable, so it is declared before the bar.
        double progressValue = -1.0;
        juce::ProgressBar progress { progressValue };
        juce::GroupComponent group { "group", "Group" };
        juce::Value nameValue { juce::var ("Monitor 1") }, onValue { juce::var (true) };
        juce::PropertyPanel properties;
        // These are built before the constructor's body runs, so the themed look must already be
        // the default when a DemoContent is created.
        ShapeButton stop { "Stop", "Stop" }, play { "Play", "Play" }, engine { "Engine", "Engine" },
                    blocks { "Blocks", "Blocks" }, settings { "Settings", "Settings" }, plugins { "Plugins", "Plugins" },
                    panic { "MIDI Panic", "MIDI Panic" }, lock { "Locked", "Lock\\Unlock" },
                    minus { "Minus", "Remove editor" }, plus { "Plus", "Add editor" };
        TooltipPreview tooltip { "Toggle compact view for all blocks" };
        TilesPreview tiles;
    };

    // Puts the demo content in the program's own DocumentWindow. The look is passed in by
    // reference and must outlive the window.
    struct DemoWindow : DocumentWindow
    {
        explicit DemoWindow (CustomLookAndFeel& look)
            : DocumentWindow ("Look and feel: " + look.getCurrentColourScheme().getUIColour (
                                  juce::LookAndFeel_V4::ColourScheme::widgetBackground).toDisplayString (false),
                              look.findColour (juce::ResizableWindow::backgroundColourId), 29, false)
        {
            setLookAndFeel (&look);
            // The content is a member, so the window must not delete it. The false keeps the
            // window from resizing itself to the content, whose size comes from setBounds below.
            setContentNonOwned (&content, false);
            setBounds (0, 0, 720, 420);
        }

        ~DemoWindow() override
        {
            // The content member is destroyed before the base class destructor runs, so the window
            // lets go of it here. The look is detached next, as JUCE expects no component to be
            // using a look that is destroyed.
            clearContentComponent();
            setLookAndFeel (nullptr);
        }

        DemoContent content;
    };
}

TEST (ThemeScreenshots, DemoWindowInEachTheme)
{
    test::TempSettings settings;
    // Stores a custom theme in the settings first, so that the customTheme round has colours to
    // read.
    ColourTheme::writeDefaultCustomThemeIfAbsent (settings.settings);
    juce::Array<juce::Colour> titleColours;

    for (int themeId : { (int) cyanTheme, (int) violetTheme, (int) greyTheme, (int) customTheme })
    {
        CustomLookAndFeel look;
        look.setTheme (themeId, settings.settings);
        juce::LookAndFeel::setDefaultLookAndFeel (&look);   // icon buttons read their greys at construction

        juce::Image image;
        {
            // The inner block ends the window's life before the default look is reset and the look
            // itself is destroyed; the image is declared outside to survive it.
            DemoWindow window (look);
            window.setName ("MIDI Monitor (" + ColourTheme::getShortName (themeId) + ")");

            // Show the buttons as an active window shows them.
            for (auto* b : { window.getCloseButton(), window.getMinimiseButton(),
                             window.getAlwaysOnTopButton(), window.getAttachButton() })
                b->setEnabled (true);

            image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);

            const auto widget = look.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);
            EXPECT_EQ (image.getPixelAt (300, 3), widget) << themeId;                          // title bar
            // The content starts 27 pixels down, so this point is at about 373 within it, below
            // the tiles, which end lowest at 350. Only plain background is there.
            EXPECT_EQ (image.getPixelAt (460, 400), look.findColour (juce::ResizableWindow::backgroundColourId)) << themeId;
            titleColours.addIfNotAlreadyThere (widget);
        }

        // Comes before the ASSERT_TRUE below, which leaves the test at once on failure and would
        // otherwise skip the reset.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

        const auto file = test::getPictureFolder().getChildFile ("theme_" + ColourTheme::getShortName (themeId) + ".png");
        ASSERT_TRUE (test::writePng (image, file));
        std::cout << "[ theme screenshot ] " << file.getFullPathName() << std::endl;
    }

    // Duplicates were not added, so four entries mean that no two themes share a widget
    // background.
    EXPECT_EQ (titleColours.size(), 4);
}

TEST (ThemeScreenshots, DemoWindowOnTheDesktop)
{
    // A machine without a display reports this test as skipped, not failed; the test above does
    // not need one, since it only paints into an image.
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    test::TempSettings settings;
    CustomLookAndFeel look;
    look.setTheme (cyanTheme, settings.settings);
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        DemoWindow window (look);
        window.addToDesktop (window.getDesktopWindowStyleFlags());
        window.setVisible (true);
        // The window system may show the window some time after setVisible, so the checks on the
        // peer and on isShowing wait for it.
        ASSERT_TRUE (test::waitUntilShowing (window));

        ASSERT_NE (window.getPeer(), nullptr);
        EXPECT_TRUE (window.isShowing());
        EXPECT_EQ (window.getContentComponent(), &window.content);
        EXPECT_EQ (window.content.getY(), 1 + 26);

        const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (test::writePng (image, test::getPictureFolder().getChildFile ("theme_Cyan_desktop.png")));
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace deduvave
