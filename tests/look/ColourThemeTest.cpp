/*
 * Checks how a theme id and the stored custom theme text become the colour scheme of
 * CustomLookAndFeel, and how the one shared look is counted and released. Each theme test has its
 * own temporary settings, sets a theme on a fresh look through ThemedLook or customScheme, and
 * compares the result with JUCE's schemes or fixed ARGB numbers. Custom theme text has to be in
 * the user settings before the theme is set. The last two tests work on the static instance, its
 * usage count and the shared font instead.
 */
#include <gtest/gtest.h>

#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"

namespace deduvave
{

namespace
{
    using Scheme = juce::LookAndFeel_V4::ColourScheme;

    // Colour ids that widgets read: the derived ones and a spread of what setColourScheme sets.
    const int colourIds[] = {
        juce::Toolbar::backgroundColourId, juce::TabbedComponent::backgroundColourId,
        juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId, juce::TextButton::textColourOffId,
        juce::TextButton::textColourOnId, juce::TextEditor::backgroundColourId, juce::ListBox::backgroundColourId,
        juce::ComboBox::backgroundColourId, juce::CodeEditorComponent::lineNumberBackgroundId,
        juce::ResizableWindow::backgroundColourId, juce::Slider::trackColourId, juce::Slider::thumbColourId,
        juce::Slider::backgroundColourId, juce::PopupMenu::backgroundColourId, juce::TooltipWindow::backgroundColourId,
        juce::Label::textColourId, juce::ToggleButton::tickColourId, juce::ProgressBar::foregroundColourId,
        juce::ScrollBar::thumbColourId, juce::GroupComponent::outlineColourId, juce::PropertyComponent::labelTextColourId
    };

    // The theme is set in the constructor's body, when look is already built although it is
    // declared further down. Several of these can be made from one settings object to compare
    // themes side by side.
    struct ThemedLook
    {
        explicit ThemedLook (int id, test::TempSettings& s) { look.setTheme (id, s.settings); }
        CustomLookAndFeel look;
    };

    // Goes id by id first, so that a failure names the id, then compares the whole scheme, which
    // also covers entries that none of the listed ids show.
    void expectSameColours (CustomLookAndFeel& a, CustomLookAndFeel& b)
    {
        for (auto id : colourIds)
            EXPECT_EQ (a.findColour (id).getARGB(), b.findColour (id).getARGB()) << "colour id 0x" << juce::String::toHexString (id);

        EXPECT_TRUE (a.getCurrentColourScheme() == b.getCurrentColourScheme());
    }

    // Each call overwrites the stored text, so one settings object can serve many calls in a row.
    // The text must be stored before setTheme, which reads it. The scheme is returned by value and
    // outlives the local look.
    Scheme customScheme (test::TempSettings& s, const juce::String& xmlText)
    {
        s.user().setValue (ColourTheme::customThemeSettingKey, xmlText);
        CustomLookAndFeel look;
        look.setTheme (customTheme, s.settings);
        return look.getCurrentColourScheme();
    }
}

TEST (ColourTheme, ZeroAndUnknownIdsGiveExactlyTheCyanTheme)
{
    test::TempSettings s;
    ThemedLook cyan (cyanTheme, s);

    // Zero, a negative number and ids that match no theme must all end in the same fallback, with
    // no entry left unset.
    for (int id : { 0, 1, 0x35003, 0x35998, -5 })
    {
        ThemedLook other (id, s);
        expectSameColours (cyan.look, other.look);
    }
}

TEST (ColourTheme, DerivedColoursOfTheCyanTheme)
{
    test::TempSettings s;
    ThemedLook cyan (cyanTheme, s);
    auto& lf = cyan.look;
    const auto dark = juce::LookAndFeel_V4::getDarkColourScheme();
    const auto widget = dark.getUIColour (Scheme::widgetBackground);

    // Pins the JUCE colour that the next checks derive from, so a change in JUCE's dark scheme
    // shows up here first.
    EXPECT_EQ (widget.getARGB(), 0xff263238u);
    EXPECT_EQ (lf.findColour (juce::Toolbar::backgroundColourId), widget);
    EXPECT_EQ (lf.findColour (juce::TabbedComponent::backgroundColourId), widget);
    // For a dark colour contrasting mixes in white, so the button comes out lighter than the
    // widget background, and more so with 0.2 than the fields below with 0.1.
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonColourId), widget.contrasting (0.2f));
    EXPECT_EQ (lf.findColour (juce::TextEditor::backgroundColourId), widget.contrasting (0.1f));
    EXPECT_EQ (lf.findColour (juce::ListBox::backgroundColourId), widget.contrasting (0.1f));
    EXPECT_EQ (lf.findColour (juce::ComboBox::backgroundColourId), widget.contrasting (0.1f));
    // highlightedFill 0xff181f22, each channel times 1/1.4 truncated, alpha 0x4c.
    EXPECT_EQ (lf.findColour (juce::CodeEditorComponent::lineNumberBackgroundId).getARGB(), 0x4c111618u);
    // The outline is the window background made invisible.
    EXPECT_EQ (lf.getCurrentColourScheme().getUIColour (Scheme::outline).getARGB(),
               dark.getUIColour (Scheme::windowBackground).withAlpha ((juce::uint8) 0).getARGB());
}

TEST (ColourTheme, BuiltInThemesDifferAndGreyNeverMatchesJucesGreyScheme)
{
    test::TempSettings s;
    ThemedLook cyan (cyanTheme, s), violet (violetTheme, s), grey (greyTheme, s);

    const auto midnight = juce::LookAndFeel_V4::getMidnightColourScheme();
    EXPECT_EQ (violet.look.getCurrentColourScheme().getUIColour (Scheme::widgetBackground),
               midnight.getUIColour (Scheme::widgetBackground));
    EXPECT_FALSE (cyan.look.getCurrentColourScheme() == violet.look.getCurrentColourScheme());
    // One differing entry is enough here. The next check shows that the widget background is still
    // JUCE's, so the difference must lie in another entry.
    EXPECT_FALSE (grey.look.getCurrentColourScheme() == juce::LookAndFeel_V4::getGreyColourScheme());
    EXPECT_EQ (grey.look.findColour (juce::Toolbar::backgroundColourId),
               juce::LookAndFeel_V4::getGreyColourScheme().getUIColour (Scheme::widgetBackground));
}

TEST (ColourTheme, CustomThemeWithSomeColoursLeavesTheOthersTransparent)
{
    test::TempSettings s;
    const auto scheme = customScheme (s, "<themeColours windowBackground=\"0xff102030\" menuText=\"0xff405060\"/>");

    EXPECT_EQ (scheme.getUIColour (Scheme::windowBackground).getARGB(), 0xff102030u);
    EXPECT_EQ (scheme.getUIColour (Scheme::menuText).getARGB(), 0xff405060u);
    // No outline was given, yet it is not 0: it takes the window background 0xff102030 and clears
    // its alpha.
    EXPECT_EQ (scheme.getUIColour (Scheme::outline).getARGB(), 0x00102030u);

    // A missing attribute gives 0, transparent black, and not the cyan theme's colour. The outline
    // is left out of this list because it is derived.
    for (auto entry : { Scheme::widgetBackground, Scheme::menuBackground, Scheme::defaultText, Scheme::defaultFill,
                        Scheme::highlightedText, Scheme::highlightedFill })
        EXPECT_EQ (scheme.getUIColour (entry).getARGB(), 0u) << (int) entry;
}

TEST (ColourTheme, CustomOutlineIsAlwaysReplaced)
{
    test::TempSettings s;
    auto xml = ColourTheme::createDefaultCustomTheme();
    const auto base = customScheme (s, xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    xml->setAttribute ("outline", "0xff123456");
    const auto changed = customScheme (s, xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    EXPECT_TRUE (base == changed);
    EXPECT_EQ (changed.getUIColour (Scheme::outline).getARGB(), 0x00000000u);   // default window background is black
}

TEST (ColourTheme, ColourTextsReadTheSameWithOrWithoutPrefix)
{
    test::TempSettings s;

    // The last eight hex digits decide: other characters are skipped and surplus leading digits
    // drop out, so 0x12ff336699 still gives ff336699. The root element's name plays no part
    // either.
    for (const char* text : { "0xff336699", "ff336699", "#ff336699", "zz:ff336699", "0x12ff336699", "FF336699" })
    {
        const auto scheme = customScheme (s, juce::String ("<anything defaultFill=\"") + text + "\"/>");
        EXPECT_EQ (scheme.getUIColour (Scheme::defaultFill).getARGB(), 0xff336699u) << text;
    }

    // Without a single hex digit the entry becomes 0; the theme as a whole does not fall back to
    // cyan.
    EXPECT_EQ (customScheme (s, "<x defaultFill=\"xyz\"/>").getUIColour (Scheme::defaultFill).getARGB(), 0u);
}

TEST (ColourTheme, MissingOrBrokenCustomThemeGivesCyanColours)
{
    test::TempSettings s;
    ThemedLook cyan (cyanTheme, s);

    {
        ThemedLook custom (customTheme, s);   // no key at all
        expectSameColours (cyan.look, custom.look);
    }

    // Stored only now, because the case above needs settings without the key.
    s.user().setValue (ColourTheme::customThemeSettingKey, "colours: not XML");
    ThemedLook broken (customTheme, s);
    expectSameColours (cyan.look, broken.look);
}

TEST (ColourTheme, DefaultCustomThemeIsWrittenOnceAndSavedAtOnce)
{
    test::TempSettings s;
    EXPECT_TRUE (ColourTheme::writeDefaultCustomThemeIfAbsent (s.settings));

    const auto file = s.user().getFile();
    ASSERT_TRUE (file.existsAsFile());
    // Reads the file from disk, not the value in memory, to prove that the text was saved without
    // a separate request.
    EXPECT_TRUE (file.loadFileAsString().contains ("customTheme"));

    const auto stored = s.user().getValue ("customTheme");
    EXPECT_EQ (stored, "<themeColours windowBackground=\"0xff000000\" widgetBackground=\"0xff333333\" "
                       "menuBackground=\"0xff555555\" outline=\"0xff777777\" defaultText=\"0xffffffff\" "
                       "defaultFill=\"0xff000000\" highlightedText=\"0xff000000\" highlightedFill=\"0xffffffff\" "
                       "menuText=\"0xffffffff\"/>");

    s.user().setValue ("customTheme", "<themeColours menuText=\"0xff010203\"/>");
    // A key that is present, even with just one colour in it, must be kept as it is.
    EXPECT_FALSE (ColourTheme::writeDefaultCustomThemeIfAbsent (s.settings));
    EXPECT_EQ (s.user().getValue ("customTheme"), "<themeColours menuText=\"0xff010203\"/>");

    // The defaults make a black and white theme.
    s.user().removeValue ("customTheme");
    ColourTheme::writeDefaultCustomThemeIfAbsent (s.settings);
    ThemedLook custom (customTheme, s);
    // The cyan fallback would give 0xff263238 here, so this also proves that the rewritten text
    // was read.
    EXPECT_EQ (custom.look.findColour (juce::Toolbar::backgroundColourId).getARGB(), 0xff333333u);
}

TEST (ColourTheme, ThemeCommandTextsAndStoredId)
{
    test::TempSettings s;
    EXPECT_EQ (ColourTheme::readThemeId (s.settings), (int) cyanTheme);

    ColourTheme::storeThemeId (violetTheme, s.settings);
    EXPECT_EQ (ColourTheme::readThemeId (s.settings), (int) violetTheme);
    EXPECT_TRUE (s.user().getFile().loadFileAsString().contains ("colourTheme"));

    EXPECT_EQ (ColourTheme::getShortName (customTheme), "Custom");
    EXPECT_EQ (ColourTheme::getDescription (violetTheme), "Activate dark violet colour theme");
    // A file is passed here too, but its path appears only in the custom theme's message.
    EXPECT_EQ (ColourTheme::getRestartMessage (greyTheme, s.user().getFile()), "Please restart Veduroz to see the changes.");
    EXPECT_EQ (ColourTheme::getRestartMessage (customTheme, juce::File ("/tmp/x.settings")),
               "Please restart Veduroz to see the changes. This custom colour theme can be modified by editing "
               "Veduroz global .settings file (XML format) at\n/tmp/x.settings");
}

TEST (CustomLookAndFeelShared, CreateCountsAndReleaseOnlyAtOne)
{
    // Work on a clean slate even if another test made the shared look.
    auto* const previous = std::exchange (CustomLookAndFeel::instance, nullptr);
    const auto previousUsages = std::exchange (CustomLookAndFeel::usages, 0);
    auto* const previousDefault = &juce::LookAndFeel::getDefaultLookAndFeel();

    auto& shared = CustomLookAndFeel::getSharedInstance();
    EXPECT_EQ (CustomLookAndFeel::usages, 1);
    // Asking for the instance again must not count as another use; create does.
    CustomLookAndFeel::getSharedInstance();
    EXPECT_EQ (CustomLookAndFeel::usages, 1);

    CustomLookAndFeel::create();
    EXPECT_EQ (CustomLookAndFeel::usages, 2);
    EXPECT_EQ (CustomLookAndFeel::instance, &shared);

    CustomLookAndFeel::releaseSharedInstance();   // count 2: left alone
    EXPECT_EQ (CustomLookAndFeel::instance, &shared);

    // Set by hand to reach the case of the last user, as the release at 2 gave nothing up.
    CustomLookAndFeel::usages = 1;
    // Made the default first, so that the release also has to take it out of that role.
    juce::LookAndFeel::setDefaultLookAndFeel (&shared);
    CustomLookAndFeel::releaseSharedInstance();
    EXPECT_EQ (CustomLookAndFeel::instance, nullptr);
    EXPECT_EQ (CustomLookAndFeel::usages, 0);
    // Only the address of shared is compared; after the release nothing may be called through it.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), (juce::LookAndFeel*) &shared);

    CustomLookAndFeel::instance = previous;
    CustomLookAndFeel::usages = previousUsages;
    if (previous != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel (previousDefault);
}

TEST (CustomLookAndFeelShared, DroidFontIsMonospacedAndShared)
{
    auto a = CustomLookAndFeel::getDroidFont();
    auto b = CustomLookAndFeel::getDroidFont().withHeight (24.0f);

    // Changing the height must keep the same typeface object, so the font is not loaded once per
    // size.
    EXPECT_EQ (a.getTypefacePtr(), b.getTypefacePtr());
    EXPECT_FLOAT_EQ (b.getHeight(), 24.0f);
    // The narrowest and the widest letters take equal room only in a monospaced font.
    EXPECT_FLOAT_EQ (a.getStringWidthFloat ("iiii"), a.getStringWidthFloat ("MMMM"));
}

} // namespace deduvave
