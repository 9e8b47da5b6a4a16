/*
 * Turns a theme id into a JUCE colour scheme and keeps the chosen id and the editable custom theme
 * in the user settings. The list of entry names ties it together: a name's index is its place in
 * the scheme, and the name itself is the XML attribute that readScheme looks up and
 * createDefaultCustomTheme writes. Absent user settings are tolerated: reads fall back to the Cyan
 * theme and writes do nothing.
 */
#include "look/ColourTheme.h"

namespace deduvave
{

using Scheme = juce::LookAndFeel_V4::ColourScheme;

const juce::StringArray& ColourTheme::getEntryNames()
{
    // The order must follow Scheme::UIColour, since readScheme casts the index to it. Renaming an
    // entry would make colours already stored under the old name read as missing.
    static const juce::StringArray names { "windowBackground", "widgetBackground", "menuBackground",
                                           "outline", "defaultText", "defaultFill",
                                           "highlightedText", "highlightedFill", "menuText" };
    return names;
}

Scheme ColourTheme::readScheme (const juce::XmlElement& element)
{
    auto scheme = juce::LookAndFeel_V4::getDarkColourScheme();
    const auto& names = getEntryNames();

    for (int i = 0; i < names.size(); ++i)
        scheme.setUIColour ((Scheme::UIColour) i,
                            juce::Colour::fromString (element.getStringAttribute (names[i])));

    return scheme;
}

Scheme ColourTheme::getScheme (int themeId, juce::ApplicationProperties& settings)
{
    // Stands for the Cyan theme and unknown ids, and also for the custom one when its XML is
    // absent or cannot be parsed.
    auto scheme = juce::LookAndFeel_V4::getDarkColourScheme();

    switch (themeId)
    {
        case violetTheme: scheme = juce::LookAndFeel_V4::getMidnightColourScheme(); break;
        case greyTheme:   scheme = juce::LookAndFeel_V4::getGreyColourScheme(); break;
        case customTheme:
            if (auto* props = settings.getUserSettings())
                if (auto xml = props->getXmlValue (customThemeSettingKey))
                    scheme = readScheme (*xml);
            break;
        default: break;
    }

    // Outlines are never drawn: the outline entry is the window background made invisible.
    scheme.setUIColour (Scheme::outline,
                        scheme.getUIColour (Scheme::windowBackground).withAlpha ((juce::uint8) 0));
    return scheme;
}

std::unique_ptr<juce::XmlElement> ColourTheme::createDefaultCustomTheme()
{
    // One value for each name, in the same order: the loop is bounded by the names, so a tenth
    // name needs a tenth value here. The fourth, the outline, is stored, but getScheme replaces
    // it.
    static const char* const defaults[] = { "0xff000000", "0xff333333", "0xff555555",
                                            "0xff777777", "0xffffffff", "0xff000000",
                                            "0xff000000", "0xffffffff", "0xffffffff" };
    auto xml = std::make_unique<juce::XmlElement> ("themeColours");
    const auto& names = getEntryNames();

    for (int i = 0; i < names.size(); ++i)
        xml->setAttribute (names[i], defaults[i]);

    return xml;
}

bool ColourTheme::writeDefaultCustomThemeIfAbsent (juce::ApplicationProperties& settings)
{
    auto* props = settings.getUserSettings();

    // An existing key is left alone, so colours the user has edited survive.
    if (props == nullptr || props->containsKey (customThemeSettingKey))
        return false;

    auto xml = createDefaultCustomTheme();
    // The XML is stored as text, so the element can be freed on return.
    props->setValue (customThemeSettingKey, xml.get());
    props->saveIfNeeded();
    return true;
}

int ColourTheme::readThemeId (juce::ApplicationProperties& settings)
{
    // The number is not checked here; getScheme and the text functions each handle unknown ids.
    if (auto* props = settings.getUserSettings())
        return props->getIntValue (themeSettingKey, cyanTheme);

    return cyanTheme;
}

void ColourTheme::storeThemeId (int themeId, juce::ApplicationProperties& settings)
{
    if (auto* props = settings.getUserSettings())
    {
        props->setValue (themeSettingKey, themeId);
        props->saveIfNeeded();
    }
}

juce::String ColourTheme::getShortName (int themeId)
{
    switch (themeId)
    {
        case cyanTheme:   return "Cyan";
        case violetTheme: return "Violet";
        case greyTheme:   return "Grey";
        case customTheme: return "Custom";
        default:          return {};
    }
}

juce::String ColourTheme::getDescription (int themeId)
{
    switch (themeId)
    {
        case cyanTheme:   return "Activate cyan colour theme";
        case violetTheme: return "Activate dark violet colour theme";
        case greyTheme:   return "Activate grey colour theme";
        case customTheme: return "Activate custom colour theme";
        default:          return {};
    }
}

juce::String ColourTheme::getRestartMessage (int themeId, const juce::File& settingsFile)
{
    juce::String text ("Please restart Veduroz to see the changes.");

    if (themeId == customTheme)
        text << " This custom colour theme can be modified by editing Veduroz global .settings file (XML format) at\n"
             << settingsFile.getFullPathName();

    return text;
}

} // namespace deduvave
