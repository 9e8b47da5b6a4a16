#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "support/ProcessorDefaults.h"
#include <atomic>
#include <vector>

#include "engine/block/InternalPlugin.h"
#include "engine/events/MidiHandOver.h"
#include "engine/graph/MidiOutputSink.h"

namespace deduvave::test
{

/** A block with any number of pins of each kind that passes everything through in place (pin j in
    to pin j out), optionally with a latency. What it saw is not recorded: it is the plain
    ingredient of chains, fans and the allocation test. */
class PassBlock : public InternalPlugin
{
public:
    PassBlock (int audio = 2, int midi = 1, int values = 1, int latency = 0, const juce::String& name = "Pass");

    int getNumAudioIns() const override  { return audioPins; }
    int getNumAudioOuts() const override { return audioPins; }
    int getNumMidiIns() const override   { return midiPins; }
    int getNumMidiOuts() const override  { return midiPins; }
    int getNumValueIns() const override  { return valuePins; }
    int getNumValueOuts() const override { return valuePins; }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override { ++runs; }

    int runs = 0;

private:
    const int audioPins, midiPins, valuePins;
};

/** A block that emits scheduled events on its outputs: MIDI and values at absolute sample times
    (counted from the first block it runs), and a constant level per audio channel. */
class SourceBlock : public InternalPlugin
{
public:
    SourceBlock (int audioOuts, int midiOuts, int valueOuts, const juce::String& name = "Source");

    void scheduleMidi (int port, const juce::MidiMessage& message, juce::int64 absoluteSample);
    /** A value at a time that may fall between samples. */
    void scheduleValue (int pin, double value, double absoluteTime);
    void setLevel (int channel, float level)       { levels[(size_t) channel] = level; }

    int getNumAudioIns() const override  { return 0; }
    int getNumAudioOuts() const override { return audioOuts; }
    int getNumMidiIns() const override   { return 0; }
    int getNumMidiOuts() const override  { return midiOuts; }
    int getNumValueIns() const override  { return 0; }
    int getNumValueOuts() const override { return valueOuts; }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

    juce::int64 samplesDone = 0;

private:
    struct Scheduled { int pin; juce::int64 time; double value; juce::MidiMessage message; double fraction = 0.0; };

    const int audioOuts, midiOuts, valueOuts;
    std::vector<float> levels;
    std::vector<Scheduled> midiEvents, valueEvents;
};

/** A block that records what reaches its inputs, with absolute times. */
class SinkBlock : public InternalPlugin
{
public:
    SinkBlock (int audioIns, int midiIns, int valueIns, const juce::String& name = "Sink");

    struct MidiEvent { juce::int64 time; juce::MidiMessage message; };
    struct ValueEvent { double time; double value; };

    int getNumAudioIns() const override  { return audioIns; }
    int getNumAudioOuts() const override { return 0; }
    int getNumMidiIns() const override   { return midiIns; }
    int getNumMidiOuts() const override  { return 0; }
    int getNumValueIns() const override  { return valueIns; }
    int getNumValueOuts() const override { return 0; }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

    std::vector<std::vector<MidiEvent>> midi;       // per port
    std::vector<std::vector<ValueEvent>> values;    // per pin
    std::vector<std::vector<float>> audio;          // per channel, every sample seen
    std::vector<int> blockSizes;
    juce::int64 samplesDone = 0;

private:
    const int audioIns, midiIns, valueIns;
};

/** A block that refuses events as a user's set-up can make it: each block it writes `perBlock`
    three-byte messages to its MIDI output (more than a buffer holds gives event-room refusals),
    after the messages handed over to it (post(): beyond the queue's room gives hand-over
    refusals). */
class RefusingBlock : public InternalPlugin
{
public:
    explicit RefusingBlock (int perBlock = 0, const juce::String& name = "Refusing");

    int getNumAudioIns() const override  { return 0; }
    int getNumAudioOuts() const override { return 0; }
    int getNumMidiIns() const override   { return 0; }
    int getNumMidiOuts() const override  { return 1; }
    int getNumValueIns() const override  { return 0; }
    int getNumValueOuts() const override { return 0; }

    /** As an editor button would (message thread); false when the queue refused it. */
    bool post (const juce::MidiMessage& m)   { return handOver.post (m); }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

    std::atomic<int> perBlock;

private:
    MidiHandOver handOver;
};

/** The defaults a test processor does not care about: no editor, programs, state or MIDI. */
class TestProcessorBase : public ProcessorDefaults<juce::AudioPluginInstance>
{
public:
    using ProcessorDefaults::ProcessorDefaults;

    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = getName(); d.pluginFormatName = "Test"; }
    int getNumPrograms() override                              { return 0; }
};

/** A hosted plug-in stand-in: parameters, programs, optional latency and bypass parameter; it
    records the MIDI it gets, can emit MIDI, and multiplies its audio by a gain. */
class FakeHostedPlugin : public TestProcessorBase
{
public:
    explicit FakeHostedPlugin (int numParameters = 8, int numPrograms = 4, int channels = 2, int latency = 0,
                               bool withBypassParameter = false, bool midi = true);

    const juce::String getName() const override                { return "Fake Plug-in"; }
    void prepareToPlay (double, int) override                  { ++prepareCount; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++bypassedRuns; }
    bool acceptsMidi() const override                          { return hasMidi; }
    bool producesMidi() const override                         { return hasMidi; }
    int getNumPrograms() override                              { return numPrograms; }
    int getCurrentProgram() override                           { return program; }
    void setCurrentProgram (int p) override                    { program = p; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    juce::AudioParameterFloat* parameter (int i) const         { return parameters[(size_t) i]; }

    std::vector<juce::MidiMessage> received;   // messages seen, positions in timeStamp
    juce::MidiBuffer toEmit;                    // added to the output of the next block
    float gain = 1.0f;
    int prepareCount = 0, runs = 0, bypassedRuns = 0;

private:
    std::vector<juce::AudioParameterFloat*> parameters;
    juce::AudioParameterBool* bypass = nullptr;
    const int numPrograms;
    int program = 0;
    const bool hasMidi;
};

/** A MIDI output that records what it was sent. */
class RecordingMidiSink : public MidiOutputSink
{
public:
    explicit RecordingMidiSink (juce::String n = "Sink") : name (std::move (n)) { messages.reserve (8192); }
    juce::String getName() const override                      { return name; }
    void sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override;

    std::vector<juce::MidiMessage> messages;
    int sends = 0;

private:
    juce::String name;
};

} // namespace deduvave::test
