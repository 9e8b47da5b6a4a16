#pragma once

#include "engine/block/InternalPlugin.h"

namespace deduvave
{

/** Base of the blocks that keep the older interface of numbered parameters and numbered
    programs (MIDI Curve): they answer those hooks themselves and create no parameter objects.
    Adds the folder for default settings files and the loaders of the default bank and program,
    which fill a freshly built block, and hands its blocks one MIDI routine for both precisions.

    Threads: construction and the loader run on the message thread. */
class ZidAudioProcessor : public InternalPlugin
{
public:
    ZidAudioProcessor (const juce::String& name, int midiIns, int midiOuts,
                       juce::StringArray inputNames, juce::StringArray outputNames,
                       juce::StringArray inputLabels, juce::StringArray outputLabels);

    // Both blocks on this base have one MIDI input and one MIDI output and no audio.
    int getNumMidiIns() const override  { return 1; }
    int getNumMidiOuts() const override { return 1; }
    bool acceptsMidi() const override   { return getNumMidiIns() > 0; }
    bool producesMidi() const override  { return getNumMidiOuts() > 0; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return true; }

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

protected:
    /** The block's work on its MIDI port for a block of that many samples, in either
        precision (audio thread). */
    virtual void processMidi (int numSamples, MidiBuffers& ports) noexcept = 0;

private:
    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& ports) override  { processMidi (audio.getNumSamples(), ports); }
    void processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& ports) override { processMidi (audio.getNumSamples(), ports); }

    static juce::String& folderOverride();

    const juce::String defaultFileFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZidAudioProcessor)
};

} // namespace deduvave
