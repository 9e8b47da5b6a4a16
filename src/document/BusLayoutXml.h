#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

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

    /** "INPUTS" or "OUTPUTS". */
    const char* sideTag (Side side) noexcept;

    /** Each bus of one side as a "BUS" entry names it: its index and its "layout" text. */
    void forEachBus (const juce::AudioProcessor::BusesLayout& layout, Side side,
                     const std::function<void (int index, const juce::String& layoutText)>& visit);

    /** "INPUTS" or "OUTPUTS" for one side of the layout; the caller owns the result. */
    std::unique_ptr<juce::XmlElement> createBusLayoutXml (const juce::AudioProcessor::BusesLayout& layout, Side side);

    /** "LAYOUT" with both sides, inputs first. */
    std::unique_ptr<juce::XmlElement> createLayoutElement (const juce::AudioProcessor::BusesLayout& layout);

    /** Reads one side from a "LAYOUT" element into the layout, adding buses to the
        processor where an index lies beyond its buses and removing the surplus.
        Fails, touching neither the layout nor the processor, when an entry names a
        negative or too large index or discrete channel number, or a layout text that
        names no channel (other than "disabled"). */
    juce::Result readBusLayoutFromXml (juce::AudioProcessor::BusesLayout& layout, juce::AudioProcessor& processor,
                                       const juce::XmlElement& layoutElement, Side side);

    /** Whose buses a layout is applied to. A block's bus count follows its own settings
        (its state, restored later, sets its pins), so a layout never adds or removes a
        block's buses; a hosted plug-in must keep its main buses enabled. */
    enum class Owner { anyProcessor, block, hostedPlugin };

    /** Reads both sides and hands the result to the processor. Only a layout the processor
        reports as supported (checkBusesLayoutSupported, then setBusesLayout) is kept; a
        hosted plug-in must also be able to take each bus's set: its own, a named set (mono,
        stereo, 5.1 ...), or none on a bus other than a main one; discrete channels only
        where it has them. A refused
        or unreadable layout fails with the reason and leaves the processor with the buses
        and layout it was made with. */
    juce::Result applyLayoutElement (juce::AudioProcessor& processor, const juce::XmlElement& layoutElement,
                                     Owner owner = Owner::anyProcessor);

    /** A speaker arrangement string parsed as the reader does; channel numbers beyond
        maxDiscreteChannel make the result fail. */
    juce::Result parseChannelSet (const juce::String& text, juce::AudioChannelSet& result);
}

} // namespace deduvave
