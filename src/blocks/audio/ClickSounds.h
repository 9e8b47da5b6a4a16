#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** The built-in click sounds: the audio assets of the assets store (a name, a uuid and a file in
    the "Audio" folder of the assets, which lives in the "Resources" folder beside the
    executable's folder, or inside it for programs run from the build folder), in store order. */
struct ClickSounds
{
    struct Entry
    {
        juce::String name;
        juce::String uuid;
        juce::String file;
    };

    static const juce::Array<Entry>& entries();

    /** The uuid text the "Custom" choice stands for (the null uuid). */
    static juce::String customChoice();

    /** The uuid text of an entry as the "ClickSound" property holds it. */
    static juce::String choiceOf (const Entry& entry);

    /** The sound file for a choice text (any case, dashes or not), or none when no built-in
        sound has that uuid. */
    static juce::File fileFor (const juce::String& choice);

    static juce::File getAssetsFolder();
};

} // namespace deduvave
