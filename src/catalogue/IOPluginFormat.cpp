/*
 * Turns device nodes into plug-in descriptions for the block list, and into processors when a node
 * is created. setDevicePlugins() stores one description per MIDI device name plus four single
 * ones, and getAllTypes() appends that stored set, so it has nothing useful to give until
 * setDevicePlugins() has run. createInstance() uses none of the stored data: it derives the node
 * kind from the category and name text alone, so that text has to match what the descriptions
 * carry.
 */
#include "catalogue/IOPluginFormat.h"

#include "engine/graph/AudioGraphIOProcessor.h"

namespace deduvave
{

using IO = AudioGraphIOProcessor;

IOPluginFormat::IOPluginFormat (juce::ApplicationProperties* settings)
    : InternalPluginFormat (settings)
{
}

IOPluginFormat::~IOPluginFormat() = default;

// Builds a short-lived processor just to let it fill in its own description, so the listed entry
// comes from the same class that createInstance() later makes.
juce::PluginDescription IOPluginFormat::describeKind (int kind, const juce::String& deviceName)
{
    IO processor (kind, deviceName);

    juce::PluginDescription description;
    processor.fillInPluginDescription (description);
    return description;
}

void IOPluginFormat::setDevicePlugins (const juce::StringArray& midiInputNames, const juce::StringArray& midiOutputNames)
{
    audioOutput = describeKind (IO::audioOutputNode, {});
    audioInput = describeKind (IO::audioInputNode, {});

    // Emptied before refilling, so a second call replaces the device list instead of adding to it.
    midiInputs.clearQuick();
    for (auto& name : midiInputNames)
        midiInputs.add (describeKind (IO::midiInputNode, name));

    midiOutputs.clearQuick();
    for (auto& name : midiOutputNames)
        midiOutputs.add (describeKind (IO::midiOutputNode, name));

    aggregatedMidiInput = describeKind (IO::midiAggregatedInputNode, {});
    aggregatedMidiOutput = describeKind (IO::midiAggregatedOutputNode, {});
}

void IOPluginFormat::getAllTypes (juce::Array<juce::PluginDescription>& results)
{
    results.addArray (midiInputs);
    results.addArray (midiOutputs);
    results.add (aggregatedMidiInput, aggregatedMidiOutput, audioInput, audioOutput);
}

// Categories are compared exactly, case included. For example, category "MIDI Input" with the name
// "Port A" gives midiInputNode and the device name "Port A", while category "Effects" falls
// through to -1 and gives null.
std::unique_ptr<juce::AudioPluginInstance> IOPluginFormat::createInstance (const juce::String& name,
                                                                           const juce::String& category,
                                                                           double sampleRate, int /*blockSize*/)
{
    // The aggregated nodes are tested first: a device may carry their name.
    const int kind = (category == "MIDI Input" && name == "MIDI Input (aggregated)")   ? IO::midiAggregatedInputNode
                   : (category == "MIDI Output" && name == "MIDI Output (aggregated)") ? IO::midiAggregatedOutputNode
                   : category == "MIDI Input"                                          ? IO::midiInputNode
                   : category == "MIDI Output"                                         ? IO::midiOutputNode
                   : category == "Audio Input"                                         ? IO::audioInputNode
                   : category == "Audio Output"                                        ? IO::audioOutputNode
                                                                                       : -1;
    if (kind < 0)
        return nullptr;

    // A device node without a device name describes itself by its kind's text alone
    // (" (in)"): that text names no device, or the node would come back as " (in) (in)".
    const bool namesNoDevice = (kind == IO::midiInputNode || kind == IO::midiOutputNode) && name == IO::getKindName (kind);
    auto processor = std::make_unique<IO> (kind, namesNoDevice ? juce::String() : name);
    processor->resetMessageQueue (sampleRate);
    return processor;
}

juce::String IOPluginFormat::getCreationError (const juce::String&, const juce::String&) const
{
    return invalidNameError;
}

} // namespace deduvave
