#include "blocks/midi/MidiOnlyBlock.h"

#include "engine/MidiBufferWriter.h"

namespace deduvave
{

const juce::MidiBuffer& captureMidiInput (juce::MidiBuffer& captured, juce::MidiBuffer& port, int numSamples)
{
    captured.clear();   // keeps its storage
    MidiBufferWriter writer (captured);

    for (auto it = port.findNextSamplePosition (0); it != port.cend(); ++it)
    {
        const auto event = *it;
        if (event.samplePosition >= numSamples)
            break;
        writer.add (event);
    }

    MidiBufferWriter::removeWindow (port, 0, numSamples);
    return captured;
}

juce::StringArray numberedPinNames (const juce::String& prefix, int count)
{
    juce::StringArray names;
    for (int i = 1; i <= count; ++i)
        names.add (prefix + juce::String (i));
    return names;
}

} // namespace deduvave
