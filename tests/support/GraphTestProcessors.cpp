/*
 * Implements the processing side of the test blocks: some put known events and levels into a
 * graph, others record what reaches them. SourceBlock and SinkBlock each count the samples they
 * have run in samplesDone and use it to convert between absolute times and positions within a
 * block, so a schedule and a recording can be compared whatever the block sizes. FakeHostedPlugin
 * and RecordingMidiSink keep what they are given in vectors for a test to read afterwards.
 */
#include "support/GraphTestProcessors.h"

#include "engine/events/MidiBufferWriter.h"

#include <cmath>

namespace deduvave::test
{

namespace
{
    // BusesProperties is visible to processors only.
    struct Buses : juce::AudioPluginInstance
    {
        static BusesProperties make (int ins, int outs)
        {
            // A count of zero adds no bus at all, rather than an empty one.
            BusesProperties b;
            if (ins > 0)  b = b.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (ins));
            if (outs > 0) b = b.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (outs));
            return b;
        }
    };

    auto buses (int ins, int outs)  { return Buses::make (ins, outs); }
}

PassBlock::PassBlock (int audio, int midi, int values, int latency, const juce::String& n)
    : InternalPlugin (n, midi, midi, values, values, {}, {}, {}, {}, buses (audio, audio)),
      audioPins (audio), midiPins (midi), valuePins (values)
{
    // This only reports a latency; processBlockInternal leaves the audio undelayed.
    setLatencySamples (latency);
}

//==============================================================================
RefusingBlock::RefusingBlock (int n, const juce::String& name)
    : InternalPlugin (name, 0, 1, 0, 0, {}, {}, {}, {}, BusesProperties()), perBlock (n)
{
}

void RefusingBlock::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers&)
{
    auto& out = *midi[0];
    handOver.moveInto (out, 0);

    // Read once per block, so the loop bound and the divisor below agree even if a test changes
    // perBlock meanwhile.
    const auto count = perBlock.load (std::memory_order_relaxed);
    // At least 1, so an empty block puts its messages at position 0.
    const auto n = juce::jmax (1, audio.getNumSamples());
    MidiBufferWriter writer (out);
    for (int i = 0; i < count; ++i)
    {
        const juce::uint8 cc[] { 0xb0, 7, (juce::uint8) (i % 128) };
        // Spreads the messages evenly: 4 in a block of 256 land at 0, 64, 128 and 192. The product
        // is taken in 64 bits so that large counts cannot overflow it.
        writer.add (cc, 3, (int) ((juce::int64) i * n / count));
    }
}

//==============================================================================
SourceBlock::SourceBlock (int a, int m, int v, const juce::String& n)
    : InternalPlugin (n, 0, m, 0, v, {}, {}, {}, {}, buses (0, a)),
      audioOuts (a), midiOuts (m), valueOuts (v), levels ((size_t) a, 0.0f)
{
}

void SourceBlock::scheduleMidi (int port, const juce::MidiMessage& message, juce::int64 absoluteSample)
{
    midiEvents.push_back ({ port, absoluteSample, 0.0, message });
}

void SourceBlock::scheduleValue (int pin, double value, double absoluteTime)
{
    // The sample it falls in, and where inside it (a clock's ticks fall between samples).
    const auto sample = (juce::int64) std::floor (absoluteTime);
    // A time of 300.25 is stored as sample 300 and fraction 0.25.
    valueEvents.push_back ({ pin, sample, value, {}, absoluteTime - (double) sample });
}

void SourceBlock::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    const auto n = audio.getNumSamples();

    for (int c = 0; c < std::min (audioOuts, audio.getNumChannels()); ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), levels[(size_t) c], n);

    // An event belongs to the block whose half-open range holds it: with blocks of 256, time 300
    // falls in the second, at position 44. One scheduled for a time already passed is not sent.
    // Events may be scheduled in any order, as the whole list is searched each block.
    for (auto& e : midiEvents)
        if (e.time >= samplesDone && e.time < samplesDone + n && e.pin < midi.size())
            midi[e.pin]->addEvent (e.message, (int) (e.time - samplesDone));

    for (auto& e : valueEvents)
        if (e.time >= samplesDone && e.time < samplesDone + n && e.pin < values.size())
            values[e.pin]->addEvent (e.value, (double) (e.time - samplesDone) + e.fraction);

    // Advanced last, because both searches above need the block's start.
    samplesDone += n;
}

//==============================================================================
SinkBlock::SinkBlock (int a, int m, int v, const juce::String& n)
    : InternalPlugin (n, m, 0, v, 0, {}, {}, {}, {}, buses (a, 0)),
      midi ((size_t) m), values ((size_t) v), audio ((size_t) a), audioIns (a), midiIns (m), valueIns (v)
{
}

void SinkBlock::processBlockInternal (juce::AudioBuffer<float>& buffer, MidiBuffers& midiBuffers, ValueBuffers& valueBuffers)
{
    const auto n = buffer.getNumSamples();
    blockSizes.push_back (n);

    for (int c = 0; c < audioIns && c < buffer.getNumChannels(); ++c)
        audio[(size_t) c].insert (audio[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);

    for (int p = 0; p < midiIns && p < midiBuffers.size(); ++p)
    {
        for (const auto meta : *midiBuffers[p])
            midi[(size_t) p].push_back ({ samplesDone + meta.samplePosition, meta.getMessage() });
        // Emptied only after recording, so the events do not stay behind in the buffer.
        midiBuffers[p]->clear();
    }

    for (int v = 0; v < valueIns && v < valueBuffers.size(); ++v)
    {
        auto& b = *valueBuffers[v];
        // Value times keep their fraction, so an event between samples is recorded there.
        for (int k = 0; k < b.getNumEvents(); ++k)
            values[(size_t) v].push_back ({ (double) samplesDone + b.getTime (k), b.getValue (k) });
        b.clearQuick();
    }

    samplesDone += n;
}

//==============================================================================
FakeHostedPlugin::FakeHostedPlugin (int numParameters, int programs, int channels, int latency, bool withBypass, bool midi)
    : TestProcessorBase (buses (channels, channels)), numPrograms (programs), hasMidi (midi)
{
    for (int i = 0; i < numParameters; ++i)
    {
        auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p" + juce::String (i), 1 }, "P" + juce::String (i), 0.0f, 1.0f, 0.0f);
        // The raw pointer is taken before the move below gives up ownership.
        parameters.push_back (p.get());
        addHostedParameter (std::move (p));
    }

    if (withBypass)
    {
        // Kept out of `parameters`, so parameter (i) does not reach it.
        auto b = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false);
        bypass = b.get();
        addHostedParameter (std::move (b));
    }

    setLatencySamples (latency);
    toEmit.ensureSize (1024);
}

void FakeHostedPlugin::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    ++runs;
    audio.applyGain (gain);

    for (const auto meta : midi)
    {
        auto m = meta.getMessage();
        // The position is relative to this block, unlike SinkBlock's absolute times.
        m.setTimeStamp (meta.samplePosition);
        received.push_back (m);
    }

    // Added after the loop, so `received` holds only incoming messages; those also stay in the
    // buffer and go on to the output.
    midi.addEvents (toEmit, 0, -1, 0);
    // Makes each queued message go out once.
    toEmit.clear();
}

//==============================================================================
void RecordingMidiSink::sendBlockOfMessagesNow (const juce::MidiBuffer& buffer)
{
    ++sends;
    // Stops at the capacity reserved in the constructor, so the vector never reallocates here;
    // further messages are dropped, though `sends` still counts the call.
    for (const auto meta : buffer)
        if (messages.size() < messages.capacity())
            messages.push_back (meta.getMessage());
}

} // namespace deduvave::test
