#include "blocks/mapping/MappingFamilyBlock.h"

#include "engine/MidiBufferWriter.h"

namespace deduvave
{

MappingFamilyBlock::MappingFamilyBlock (const juce::String& typeName, int numIns, int numOuts,
                                        juce::StringArray inputNames, juce::StringArray outputNames,
                                        juce::StringArray inputLabels, juce::StringArray outputLabels)
    : InternalPlugin (typeName, numIns, numOuts, std::move (inputNames), std::move (outputNames),
                      std::move (inputLabels), std::move (outputLabels), BusesProperties()),
      midiInputs (numIns), midiOutputs (numOuts)
{
}

const juce::MidiBuffer& MappingFamilyBlock::captureInput (int index, int numSamples, MidiBuffers& ports)
{
    auto& captured = *internalMidiBuffers.getUnchecked (index);
    MidiBufferWriter::moveWindow (*ports.getUnchecked (index), captured, numSamples, getInputMidiRoom());
    return captured;
}

bool MappingFamilyBlock::isOwnStateTag (const juce::String& tag) const
{
    return tag.equalsIgnoreCase (getStateTag()) || tag.equalsIgnoreCase ("CUSTOM" + getStateTag());
}

void MappingFamilyBlock::run (int numSamples, MidiBuffers& ports)
{
    jassert (ports.size() >= juce::jmax (midiInputs, midiOutputs));
    if (ports.size() >= juce::jmax (midiInputs, midiOutputs))
        processMidi (numSamples, ports);
}

} // namespace deduvave
