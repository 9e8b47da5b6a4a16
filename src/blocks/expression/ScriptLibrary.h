#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** The saved scripts that every Script and MIDI Script editor shares: the settings key
    "Expressions" holds a "SavedExpressions" element with "ExpressionsCount" and the pairs
    "key_n" (the name) and "val_n" (the text), in order. Message thread. */
struct ScriptLibrary
{
    static constexpr const char* settingsKey = "Expressions";

    /** Reads the library into `into` (cleared first) when the settings hold it; false (and
        `into` untouched) when there are no settings or no such key. */
    static bool load (juce::ApplicationProperties* settings, juce::StringPairArray& into);

    /** Writes the whole library and saves the settings file at once. */
    static void store (juce::ApplicationProperties* settings, const juce::StringPairArray& library);

    static std::unique_ptr<juce::XmlElement> toXml (const juce::StringPairArray& library);
    static void fromXml (const juce::XmlElement& xml, juce::StringPairArray& into);
};

} // namespace deduvave
