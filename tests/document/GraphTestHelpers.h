#pragma once

#include "catalogue/IOPluginFormat.h"
#include "catalogue/InternalPluginFormat.h"
#include "engine/graph/AudioProcessorGraph.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

/** A MIDI output that records what a device node sends, one text per message. */
struct RecordingSink : MidiOutputSink
{
    using Ptr = juce::ReferenceCountedObjectPtr<RecordingSink>;

    juce::String getName() const override { return "recorder"; }

    void sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override
    {
        for (const auto m : buffer)
        {
            received.add (juce::String::toHexString (m.data, m.numBytes) + " @" + juce::String (m.samplePosition));
            messages.add (m.getMessage());
        }
    }

    juce::StringArray received;
    juce::Array<juce::MidiMessage> messages;
};

/** The device node processor of that name in the graph, or null. */
inline AudioGraphIOProcessor* ioNodeNamed (AudioProcessorGraph& graph, const juce::String& name)
{
    for (auto* node : graph.getNodes())
        if (auto* io = node->getIOProcessor(); io != nullptr && io->getName() == name)
            return io;

    return nullptr;
}

/** Makes the aggregated output node send to the sink. */
inline void recordOutput (AudioProcessorGraph& graph, const RecordingSink::Ptr& sink)
{
    juce::ReferenceCountedArray<MidiOutputSink> sinks;
    sinks.add (sink.get());

    if (auto* output = ioNodeNamed (graph, "MIDI Output (aggregated)"))
        output->setMidiOutputs (sinks);
    else
        ADD_FAILURE() << "no aggregated MIDI output node";
}

/** The description of a block or device node type the block formats offer. */
inline juce::PluginDescription blockTypeNamed (juce::AudioPluginFormatManager& formats, const juce::String& name)
{
    juce::Array<juce::PluginDescription> types;

    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (auto* internal = dynamic_cast<InternalPluginFormat*> (formats.getFormat (i)))
        {
            if (auto* io = dynamic_cast<IOPluginFormat*> (internal))
                io->setDevicePlugins ({}, {});

            internal->getAllTypes (types);
        }

    for (auto& d : types)
        if (d.name == name)
            return d;

    ADD_FAILURE() << "no block type " << name;
    return {};
}

} // namespace deduvave::test
