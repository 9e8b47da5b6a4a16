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

// The port's pins are its overrides' (one of its kind each way). Its data passes through the
// buffer its input and output share: it stages none of its own, so it is made without the
// staging buffers a block gets for its MIDI and value inputs (12 KB a value input), which a
// macro of thousands of ports would hold for nothing.
template <SignalType Kind, bool IsInput>
MacroPort<Kind, IsInput>::MacroPort()
    : BlockType<MacroPort, InternalPlugin> (typeName, 0, 0, 0, 0, { "In Port" }, { "Out Port" }, { "In" }, { "Out" }, buses())
{
}

template class MacroPort<midiSignal, true>;
template class MacroPort<midiSignal, false>;
template class MacroPort<audioSignal, true>;
template class MacroPort<audioSignal, false>;
template class MacroPort<valueSignal, true>;
template class MacroPort<valueSignal, false>;

} // namespace deduvave
