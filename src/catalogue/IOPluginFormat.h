#pragma once

#include "catalogue/InternalPluginFormat.h"

namespace deduvave
{

/** The plug-in format of the device nodes ("I/O"): lists the device node types the current
    device setup allows (audio input and output, one node per enabled MIDI input and output
    device, and the two aggregated MIDI nodes) and creates their processors by category.

    Unlocked: the caller makes one call at a time (the main window, at start-up on the format
    registration thread and later on the message thread). createInstance() reads no member
    and may run on any thread. */
class IOPluginFormat : public InternalPluginFormat
{
public:
    explicit IOPluginFormat (juce::ApplicationProperties* settings);
    ~IOPluginFormat() override;

    juce::String getName() const override { return "I/O"; }

    /** Rebuilds every stored description from the enabled MIDI device names. */
    void setDevicePlugins (const juce::StringArray& midiInputNames, const juce::StringArray& midiOutputNames);

    /** Appends the MIDI inputs, the MIDI outputs, the aggregated input and output, then the audio
        input and output. Neither clears nor sorts. */
    void getAllTypes (juce::Array<juce::PluginDescription>& results) override;

    /** A device node processor chosen by category (the aggregated nodes by name first), given
        the name as its device name; null for any other category. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::String& name,
                                                               const juce::String& category,
                                                               double sampleRate, int blockSize) override;

    juce::String getCreationError (const juce::String& name, const juce::String& category) const override;

private:
    static juce::PluginDescription describeKind (int kind, const juce::String& deviceName);

    juce::Array<juce::PluginDescription> midiInputs, midiOutputs;
    juce::PluginDescription audioInput, audioOutput, aggregatedMidiInput, aggregatedMidiOutput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOPluginFormat)
};

} // namespace deduvave
