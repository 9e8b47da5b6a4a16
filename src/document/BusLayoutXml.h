#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave
{

/** The "LAYOUT" element of a project's node entry: one "INPUTS" and one "OUTPUTS"
    child, each with a "BUS" per bus ("index", "layout" as a speaker arrangement
    string, "disabled" for a bus without channels). Message thread. */
namespace BusLayoutXml
{
    /** Largest bus index and discrete channel number a file may name. Anything beyond
        is refused: a crafted file must not make us add billions of buses or grow a
        channel set without bound. */
    constexpr int maxBusIndex = 63;
    constexpr int maxDiscreteChannel = 64;

    enum class Side { inputs, outputs };

    /** "INPUTS" or "OUTPUTS" for one side of the layout; the caller owns the result. */
    std::unique_ptr<juce::XmlElement> createBusLayoutXml (const juce::AudioProcessor::BusesLayout& layout, Side side);

    /** "LAYOUT" with both sides, inputs first. */
    std::unique_ptr<juce::XmlElement> createLayoutElement (const juce::AudioProcessor::BusesLayout& layout);

    /** Reads one side from a "LAYOUT" element into the layout, adding buses to the
        processor where an index lies beyond its buses and removing the surplus.
        Fails, touching neither the layout nor the processor, when an entry names a
        negative or too large index or discrete channel number. */
    juce::Result readBusLayoutFromXml (juce::AudioProcessor::BusesLayout& layout, juce::AudioProcessor& processor,
                                       const juce::XmlElement& layoutElement, Side side);

    /** Reads both sides and hands the result to the processor's setBusesLayout (whose
        answer is ignored: a refused layout leaves the processor as it was). A failed
        read of either side leaves the processor's layout as created. */
    juce::Result applyLayoutElement (juce::AudioProcessor& processor, const juce::XmlElement& layoutElement);

    /** A speaker arrangement string parsed as the reader does; channel numbers beyond
        maxDiscreteChannel make the result fail. */
    juce::Result parseChannelSet (const juce::String& text, juce::AudioChannelSet& result);
}

} // namespace deduvave
