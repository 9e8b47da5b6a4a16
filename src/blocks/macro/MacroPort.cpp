#include "blocks/macro/MacroPort.h"

namespace deduvave
{

template <SignalType Kind, bool IsInput>
juce::AudioProcessor::BusesProperties MacroPort<Kind, IsInput>::buses()
{
    if (Kind != audioSignal)
        return {};
    return juce::AudioProcessor::BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true)
                            .withOutput ("Output", juce::AudioChannelSet::mono(), true);
}

template <SignalType Kind, bool IsInput>
MacroPort<Kind, IsInput>::MacroPort()
    : BlockType<MacroPort, InternalPlugin> (typeName, Kind == midiSignal ? 1 : 0, Kind == midiSignal ? 1 : 0,
                      Kind == valueSignal ? 1 : 0, Kind == valueSignal ? 1 : 0,
                      { "In Port" }, { "Out Port" }, { "In" }, { "Out" }, buses())
{
}

template class MacroPort<midiSignal, true>;
template class MacroPort<midiSignal, false>;
template class MacroPort<audioSignal, true>;
template class MacroPort<audioSignal, false>;
template class MacroPort<valueSignal, true>;
template class MacroPort<valueSignal, false>;

} // namespace deduvave
