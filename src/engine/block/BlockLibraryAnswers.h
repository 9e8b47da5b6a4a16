#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave
{

/** What the plug-in library asks of every internal block and most block types answer alike:
    the description of a type, no programs, no editor of the library's own, no tail, and buses
    added on demand as mono channels. A block type that answers differently overrides the call.

    Threads: as the library calls them; the descriptions are made once per type, from any
    thread but the audio thread. */
class BlockLibraryAnswers : public juce::AudioPluginInstance
{
public:
    /** The description of an internal type: format "Internal", the category given or one
        derived from its MIDI pins. Made once for each type and kept. */
    static juce::PluginDescription getPluginDescription (const juce::String& name, bool hasMidiIn,
                                                         bool hasMidiOut, const juce::String& category);
    using juce::AudioPluginInstance::getPluginDescription;

    void releaseResources() override {}
    double getTailLengthSeconds() const override                  { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override           { return nullptr; }
    bool hasEditor() const override                               { return false; }
    int getNumPrograms() override                                 { return 0; }
    int getCurrentProgram() override                              { return 0; }
    void setCurrentProgram (int) override                         {}
    const juce::String getProgramName (int) override              { return {}; }
    void changeProgramName (int, const juce::String&) override    {}
    bool canAddBus (bool) const override                          { return true; }
    bool canRemoveBus (bool) const override                       { return true; }
    bool canApplyBusCountChange (bool isInput, bool isAdding, BusProperties& outProperties) override;

protected:
    explicit BlockLibraryAnswers (const BusesProperties& buses) : juce::AudioPluginInstance (buses) {}
};

} // namespace deduvave
