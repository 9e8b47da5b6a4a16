#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** Theme ids; they double as the main window's theme command ids. */
enum ThemeId : int
{
    cyanTheme   = 0x35000,
    violetTheme = 0x35001,
    greyTheme   = 0x35002,
    customTheme = 0x35999
};

/** The colour schemes of the four themes and the settings they live in.
    Message thread only (reads and writes the user settings file). */
class ColourTheme
{
public:
    static constexpr const char* themeSettingKey       = "colourTheme";
    static constexpr const char* customThemeSettingKey = "customTheme";

    /** The scheme for a theme id, with the outline entry already replaced by the
        fully transparent window background. Unknown ids give the Cyan scheme; the
        settings are read only for the custom theme. */
    static juce::LookAndFeel_V4::ColourScheme getScheme (int themeId, juce::ApplicationProperties& settings);

    /** Reads the nine scheme entries from an element's attributes (tag name ignored);
        a missing attribute or one without hex digits gives transparent black. */
    static juce::LookAndFeel_V4::ColourScheme readScheme (const juce::XmlElement& element);

    /** The default "themeColours" element stored under "customTheme". */
    static std::unique_ptr<juce::XmlElement> createDefaultCustomTheme();

    /** Stores the default custom theme when the key is absent and saves at once.
        Returns true when it wrote. */
    static bool writeDefaultCustomThemeIfAbsent (juce::ApplicationProperties& settings);

    /** The stored theme id ("colourTheme", default Cyan). */
    static int readThemeId (juce::ApplicationProperties& settings);

    /** Command texts of the theme ids; empty for other ids. */
    static juce::String getShortName (int themeId);
    static juce::String getDescription (int themeId);

    /** The text of the "Theme change" message shown after a theme command. */
    static juce::String getRestartMessage (int themeId, const juce::File& settingsFile);

    /** Stores a chosen theme id and saves the settings file at once; it applies at the next start. */
    static void storeThemeId (int themeId, juce::ApplicationProperties& settings);

    /** The names of the nine scheme entries, in scheme order. */
    static const juce::StringArray& getEntryNames();

private:
    ColourTheme() = delete;
};

} // namespace deduvave
