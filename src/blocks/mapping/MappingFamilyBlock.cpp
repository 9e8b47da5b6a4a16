/*
 * Routes both sample precisions through run() into the subclass's processMidi(), and lets
 * readState() find the subclass's part of a saved state through ownStateChild().
 */
#include "blocks/mapping/MappingFamilyBlock.h"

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

// The result points into `state`, so it is valid only while the caller keeps that XML alive.
const juce::XmlElement* MappingFamilyBlock::ownStateChild (const juce::XmlElement* state, const char* childTag) const
{
    if (state == nullptr)
        return nullptr;
    const auto tag = state->getTagName();
    if (! tag.equalsIgnoreCase (getStateTag()) && ! tag.equalsIgnoreCase ("CUSTOM" + getStateTag()))
        return nullptr;
    for (auto* child : state->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (childTag))
            return child;
    return nullptr;
}

void MappingFamilyBlock::run (int numSamples, MidiBuffers& ports)
{
    // The assertion acts in debug builds only; the test after it makes a release build skip
    // processMidi() when buffers are too few, which leaves the ports untouched.
    jassert (ports.size() >= juce::jmax (midiInputs, midiOutputs));
    if (ports.size() >= juce::jmax (midiInputs, midiOutputs))
        processMidi (numSamples, ports);
}

} // namespace deduvave
