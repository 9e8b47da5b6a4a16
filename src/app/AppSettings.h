#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** Where and how the application keeps its user settings. */
namespace AppSettings
{
    inline constexpr const char* applicationName = "Deduvave Veduroz";

    /** XML, suffix "settings", written 3000 ms after the last change, in a folder named
        after the application under the user's configuration folder ($XDG_CONFIG_HOME,
        else ~/.config): ~/.config/Deduvave Veduroz/Deduvave Veduroz.settings. */
    juce::PropertiesFile::Options makeOptions();

    /** The settings file those options name. */
    inline juce::File getSettingsFile() { return makeOptions().getDefaultFile(); }
}

} // namespace deduvave
