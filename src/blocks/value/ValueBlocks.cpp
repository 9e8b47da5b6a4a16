#include "blocks/value/ValueBlocks.h"

#include "blocks/value/Accumulator.h"
#include "blocks/value/AudioToValue.h"
#include "blocks/value/Buffer.h"
#include "blocks/value/Clock.h"
#include "blocks/value/Const.h"
#include "blocks/value/Distributor.h"
#include "blocks/value/Fun1.h"
#include "blocks/value/Fun2.h"
#include "blocks/value/Gate.h"
#include "blocks/value/Iterator.h"
#include "blocks/value/MidiValueConversion.h"
#include "blocks/value/MonitorDebugger.h"
#include "blocks/value/RandomSources.h"
#include "blocks/value/Readout.h"
#include "blocks/value/Selector.h"
#include "blocks/value/SmoothedValue.h"
#include "blocks/value/Trigger.h"
#include "blocks/value/TwoInputArithmetic.h"
#include "blocks/value/ValueAbs.h"

#include <functional>

namespace deduvave
{

namespace
{
    using Maker = std::function<std::unique_ptr<InternalPlugin>()>;

    template <typename Block>
    Maker maker() { return [] { return std::make_unique<Block>(); }; }

    const std::vector<std::pair<const char*, Maker>>& makers()
    {
        static const std::vector<std::pair<const char*, Maker>> table {
            { "Abs", maker<ValueAbs>() },
            { "Add", maker<Sum>() },
            { "Subtract", maker<Subtract>() },
            { "Multiply", maker<Multiply>() },
            { "Divide", maker<Divide>() },
            { "Constant", maker<Const>() },
            { "Readout", maker<Readout>() },
            { "Iterator", maker<Iterator>() },
            { "Accumulator", maker<Accumulator>() },
            { "Trigger", maker<Trigger>() },
            { "MIDI Trigger", maker<MIDITrigger>() },
            { "Pack MIDI", maker<PackMIDI>() },
            { "Unpack MIDI", maker<UnpackMIDI>() },
            { "MIDI Note Gate", maker<MIDINoteGate>() },
            { "MIDI->Gate", maker<MIDIToGate>() },
            { "Audio->Value", maker<AudioToValue>() },
            { "Buffer", maker<Buffer>() },
            { "Monitor\\Debugger", maker<MonitorDebugger>() },
            { "Clock", maker<Clock>() },
            { "Random", maker<Random>() },
            { "Geiger", maker<Geiger>() },
            { "Smoother", maker<SmoothedValue>() },
            { "Conditional Gate", maker<Gate>() },
            { "Distributor", maker<Distributor>() },
            { "Selector", maker<Selector>() },
            { "Fun1", maker<Fun1>() },
            { "Fun2", maker<Fun2>() },
        };
        return table;
    }
}

const juce::StringArray& ValueBlocks::getTypeNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (const auto& entry : makers())
            result.add (entry.first);
        return result;
    }();
    return names;
}

std::unique_ptr<InternalPlugin> ValueBlocks::create (const juce::String& typeName)
{
    for (const auto& entry : makers())
        if (typeName == entry.first)
            return entry.second();
    return nullptr;
}

} // namespace deduvave
