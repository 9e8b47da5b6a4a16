/*
 * Produces random channel messages on nine outputs, either once per captured trigger message or by
 * a chance drawn once per block. Each firing picks channel and data separately for each output and
 * appends the messages at random positions, so the buffers are out of time order until process()
 * sorts them at the end of the block. The scratch storage for that sort is sized in
 * prepareToPlay(), which must run before processing. All draws come from one generator, so their
 * order decides what a given seed produces.
 */
#include "blocks/timing/MIDIRandomGenerator.h"

#include "engine/events/EventCapacity.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/graph/RenderSequenceBuilder.h"

#include <algorithm>

namespace deduvave
{

// Seeded from the clock, so runs differ unless setSeed() is called afterwards. The port names
// follow the output order that fire() relies on.
MIDIRandomGenerator::MIDIRandomGenerator()
    : BlockType (typeName,
                   { 1, 9, 0, { "Trigger signal" },
                     { "Note On", "Note Off", "Control Change", "Program Change", "Channel Pressure",
                       "Polyphonic Key Pressure", "Pitch Bend", "Same as input trigger", "Random message type" },
                     { "TriggIn" },
                     { "NoteOn", "NoteOff", "CC", "PC", "ChPress", "KeyPress", "PitchBend", "Cloned", "RndType" } }),
      random (juce::Time::currentTimeMillis())
{
    using Bool = juce::AudioParameterBool;
    using Int = juce::AudioParameterInt;
    useInputAsClock = addBlockParameter (std::make_unique<Bool> ("useInputAsClock", "Use MIDI input as trigger", true));
    probability = addBlockParameter (std::make_unique<juce::AudioParameterFloat> ("probability", "Probability of 1 message per second",
                                                                                  juce::NormalisableRange<float> (0.0f, 1.0f), 0.1f));
    isChanRand = addBlockParameter (std::make_unique<Bool> ("isChanRand", "Use random MIDI channel", true));
    chanNum = addBlockParameter (std::make_unique<Int> ("chanNum", "Manual channel", 1, 16, 1));
    isData1Rand = addBlockParameter (std::make_unique<Bool> ("isData1Rand", "Use random data byte1", true));
    data1Num = addBlockParameter (std::make_unique<Int> ("data1Num", "Manual data byte1", 0, 127, 0));
    isData2Rand = addBlockParameter (std::make_unique<Bool> ("isData2Rand", "Use random data byte2", true));
    data2Num = addBlockParameter (std::make_unique<Int> ("data2Num", "Manual data byte2", 0, 127, 0));
}

// For each field a random draw wins over the trigger, and the trigger over the manual value;
// without a trigger the manual value is used. The channel is returned as 0 to 15: a trigger status
// of 0x93 gives 3, and manual channel 1 gives 0.
MIDIRandomGenerator::Fields MIDIRandomGenerator::pick (const juce::MidiMessageMetadata* trigger)
{
    const bool copy = trigger != nullptr && useInputAsClock->get();
    // A byte the trigger does not have reads 0; a system message counts as channel 1.
    const auto triggerByte = [trigger] (int i) { return i < trigger->numBytes ? trigger->data[i] & 0x7f : 0; };

    Fields f {};
    f.channel = isChanRand->get() ? below (16)
              : copy ? (trigger->data[0] < 0xf0 ? trigger->data[0] & 0x0f : 0)
                     : chanNum->get() - 1;
    f.data1 = isData1Rand->get() ? below (128) : copy ? triggerByte (1) : data1Num->get();
    f.data2 = isData2Rand->get() ? below (128) : copy ? triggerByte (2) : data2Num->get();
    return f;
}

void MIDIRandomGenerator::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    TimingBlock::prepareToPlay (sampleRate, maximumBlockSize);
    constexpr int largestRoom = EventCapacity::midiBytes * RenderSequenceBuilder::maxRoomScale;
    // The smallest event is a header plus one byte, so this quotient bounds the number of events a
    // full output can hold, and push_back() has no need to allocate on the audio thread.
    order.reserve ((size_t) (largestRoom / (EventCapacity::midiHeaderBytes + 1) + 1));
    sorted.ensureSize ((size_t) largestRoom);
}

// Works on the raw bytes of the buffer, where each event is a header followed by its message. It
// notes each event's position and offset, sorts those small records, then copies the events over
// in the new order.
void MIDIRandomGenerator::sortByPosition (juce::MidiBuffer& buffer) noexcept
{
    // Stable by position, as MidiBuffer::addEvent places a message: after those at its position.
    auto& raw = buffer.data;
    const auto sizeAt = [&raw] (int offset) { return EventCapacity::midiEventSize (raw.begin() + offset); };

    order.clear();
    bool inOrder = true;
    for (int at = 0; at < raw.size(); at += sizeAt (at))
    {
        const auto position = EventCapacity::midiEventTime (raw.begin() + at);
        // Equal positions count as ordered. An empty buffer or one already in order returns early
        // and is left untouched.
        inOrder = inOrder && (order.empty() || order.back().position <= position);
        order.push_back ({ position, at });   // within the room made at prepare
    }
    if (inOrder)
        return;

    // std::sort does not keep equal elements in order, so the offset breaks ties. Events at 40, 10
    // and 40 come out as 10, then the first 40, then the second.
    std::sort (order.begin(), order.end(), [] (const Placed& a, const Placed& b)
    {
        return a.position != b.position ? a.position < b.position : a.offset < b.offset;
    });

    // clearQuick() keeps the allocated storage. The result is copied back instead of swapped, so
    // the output keeps its own storage as well.
    sorted.data.clearQuick();
    for (const auto& p : order)
        sorted.data.addArray (raw.begin() + p.offset, sizeAt (p.offset));
    raw.clearQuick();
    raw.addArray (sorted.data.begin(), sorted.data.size());
}

void MIDIRandomGenerator::fire (const juce::MidiMessageMetadata* trigger, int numSamples, MidiBuffers& ports)
{
    // A block of zero or one sample gives a range of 0, for which below() returns position 0
    // without a draw.
    const int range = juce::jmax (numSamples, 1) - 1;
    const auto put = [&] (int output, int status, const Fields& f, int length)
    {
        const juce::uint8 bytes[] { (juce::uint8) (status + f.channel), (juce::uint8) f.data1, (juce::uint8) f.data2 };
        // Drawn before the room check, so a message dropped from a full output uses up as many
        // random numbers as one that is written.
        const auto position = below (range);
        auto& out = *ports.getUnchecked (output);
        if (! EventCapacity::admits (out, length))
            return;

        // Bounded by what bytes holds, as every kind put here is.
        MidiBufferWriter::append (out, bytes, juce::jmin (length, (int) std::size (bytes)), position);
    };

    // Status and length in bytes for outputs 1 to 7, in port order. Program change and channel
    // pressure carry a single data byte, hence length 2.
    static constexpr int kinds[7][2] { { 0x90, 3 }, { 0x80, 3 }, { 0xb0, 3 }, { 0xc0, 2 }, { 0xd0, 2 }, { 0xa0, 3 }, { 0xe0, 3 } };
    for (int i = 0; i < 7; ++i)
        put (i, kinds[i][0], pick (trigger), kinds[i][1]);

    // Picked even when nothing is cloned, which keeps the number of draws independent of the
    // trigger's kind. In free mode there is no trigger, so this output gets nothing.
    const auto cloned = pick (trigger);
    // A system-message trigger has no channel kind to clone: output 8 stays empty for it.
    if (trigger != nullptr && trigger->data[0] >= 0x80 && trigger->data[0] < 0xf0)
    {
        // The kind alone comes from the trigger here: 0x93 becomes 0x90, and put() adds the picked
        // channel.
        const int status = trigger->data[0] & 0xf0;
        put (7, status, cloned, (status == 0xc0 || status == 0xd0) ? 2 : 3);
    }

    const auto any = pick (trigger);
    // 0 to 6 maps to 0x80 to 0xe0; 4 and 5 give 0xc0 and 0xd0, the two short kinds.
    const int t = below (7);
    put (8, (8 + t) * 16, any, (t == 4 || t == 5) ? 2 : 3);
}

void MIDIRandomGenerator::process (int numSamples, MidiBuffers& ports)
{
    if (useInputAsClock->get())
    {
        for (const auto trigger : captured (0))
            fire (&trigger, numSamples, ports);
    }
    else
    {
        const double r = random.nextDouble();
        // The block's length in seconds times the probability. With 512 samples at 48000 Hz and
        // 0.1 this is about 0.00107 per block; at 93.75 blocks a second that averages 0.1 messages
        // a second.
        if ((float) numSamples * probability->get() / rate() > r)
            fire (nullptr, numSamples, ports);
    }

    // Sorted once after all firings, since several triggers in one block may have appended to the
    // same output.
    for (int output = 0; output < numOutputs; ++output)
        sortByPosition (*ports.getUnchecked (output));
}

} // namespace deduvave
