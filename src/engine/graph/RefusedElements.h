#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace deduvave
{

/** What a node's processor could not take of its saved element when a project was opened (its
    "STATE", its "LAYOUT"), kept as it came so that saving writes it back: a state this host
    cannot read, or a layout the plug-in cannot run with, is still the user's.

    A kept state stands until the processor takes a state again. A kept layout stands only
    while the processor has the layout it had when it refused: one the user sets later is the
    one saved.

    Message thread. */
class RefusedElements
{
public:
    /** Keeps a copy of the "STATE" element, replacing one kept before. */
    void keepState (const juce::XmlElement& stateElement);
    void forgetState() noexcept                 { state.reset(); }

    /** The kept "STATE" element, or null. */
    const juce::XmlElement* getState() const noexcept   { return state.get(); }

    /** Keeps a copy of the "LAYOUT" element, refused while the processor has `processorLayout`. */
    void keepLayout (const juce::XmlElement& layoutElement, const juce::AudioProcessor::BusesLayout& processorLayout);

    /** The kept "LAYOUT" element while the processor still has the layout it refused it with
        (`processorLayout` is the one it has now); null otherwise. */
    const juce::XmlElement* getLayoutWhile (const juce::AudioProcessor::BusesLayout& processorLayout) const noexcept;

private:
    std::unique_ptr<juce::XmlElement> state, layout;
    juce::AudioProcessor::BusesLayout layoutWhenRefused;
};

} // namespace deduvave
