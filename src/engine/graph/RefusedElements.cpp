/*
 * Deep-copies refused XML elements and pairs the layout copy with the bus layout that decides
 * whether it is handed back.
 */
#include "engine/graph/RefusedElements.h"

namespace deduvave
{

void RefusedElements::keepState (const juce::XmlElement& stateElement)
{
    // The new copy is complete before the old one is freed, so passing the element already held
    // works.
    state = std::make_unique<juce::XmlElement> (stateElement);
}

void RefusedElements::keepLayout (const juce::XmlElement& layoutElement, const juce::AudioProcessor::BusesLayout& processorLayout)
{
    layout = std::make_unique<juce::XmlElement> (layoutElement);
    layoutWhenRefused = processorLayout;
}

const juce::XmlElement* RefusedElements::getLayoutWhile (const juce::AudioProcessor::BusesLayout& processorLayout) const noexcept
{
    // A mismatch hides the copy without dropping it: going back to the refused layout returns it
    // again.
    return layout != nullptr && processorLayout == layoutWhenRefused ? layout.get() : nullptr;
}

} // namespace deduvave
