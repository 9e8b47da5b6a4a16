#pragma once

#include "engine/InternalPlugin.h"

namespace deduvave
{

/** Base of the blocks that keep the older interface of numbered parameters and numbered
    programs (MIDI Curve): they answer those hooks themselves and create no parameter objects.
    Adds the folder for default settings files and the loader of the default bank, which fills
    a freshly built block.

    Threads: construction and the loader run on the message thread. */
class ZidAudioProcessor : public InternalPlugin
{
public:
    ZidAudioProcessor (const juce::String& name, int midiIns, int midiOuts,
                       juce::StringArray inputNames, juce::StringArray outputNames,
                       juce::StringArray inputLabels, juce::StringArray outputLabels);

    /** The folder that holds the application: the default settings files are looked for there. */
    const juce::String& getDefaultFileFolder() const noexcept { return defaultFileFolder; }

    /** The default bank file: the executable's name with ".fxb", in the default folder. */
    juce::File getDefaultBankFile() const;

    /** Loads the default bank file, when there is one, through setStateInformation (without its
        160-byte header); returns whether the file exists. */
    bool loadDefaultFxb();

    /** The default program file: the executable's name with ".fxp", in the default folder. */
    juce::File getDefaultProgramFile() const;

    /** Loads the default program file, when there is one, through
        setCurrentProgramStateInformation (without its 60-byte header). */
    void loadDefaultProgramFile();

    /** Points new blocks at another folder for their default files while it lives (tests). */
    struct ScopedDefaultFolder
    {
        explicit ScopedDefaultFolder (const juce::File& folder);
        ~ScopedDefaultFolder();
        juce::String previous;
    };

private:
    static juce::String& folderOverride();

    const juce::String defaultFileFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZidAudioProcessor)
};

} // namespace deduvave
