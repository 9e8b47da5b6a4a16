/*
 * Sorts events by status byte into one of twelve kinds and writes them to the output whose index
 * is that kind. For every block the channel and data limits are copied into a Bounds, then each
 * event is classified and tested once, and the two results steer it in either mode. The last
 * output receives each event whatever the outcome, if the gate lets it through.
 */
#include "blocks/midi/MIDITypeFilter.h"

#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

namespace
{
    // Both lists follow the order of the Kind enum, because processMidi uses a Kind directly as an
    // output index. A kind inserted in one place has to be inserted in all three.
    const juce::StringArray kindNames { "Note On", "Note Off", "Channel Pressure", "Polyphonic Key Pressure",
                                        "Control Change", "Program Change", "Pitch Bend", "SysEx",
                                        "System Real-Time", "System Common", "MIDI Machine Control", "Other", "Thru" };

    const juce::StringArray kindLabels { "NoteOn", "NoteOff", "ChPress", "KeyPress", "CC", "PC", "PitchBend",
                                         "SysEx", "RealTime", "SysComm", "MMC", "Other", "Thru" };

    // The bounds of one block, read once so that every output sees the same test.
    struct Bounds
    {
        // Both ends of a range belong to it, and channels count from 1. A lower bound above its
        // upper one matches nothing: with 10 and 5 no channel passes.
        int channelMin, channelMax, data1Min, data1Max, data2Min, data2Max;
        bool allBut;

        bool matches (const juce::uint8* data, int numBytes) const noexcept
        {
            const auto status = data[0];
            // System messages, 0xF0 and up, carry no channel, so they skip this test but still
            // face the data tests below.
            if (status < 0xF0)
            {
                // The low four bits hold the channel from 0, so 0x95 is channel 6.
                const int channel = (status & 0x0F) + 1;
                if (channel < channelMin || channel > channelMax)
                    return false;
            }
            // A status byte where a data byte would be (the F7 that ends a short SysEx) is no
            // data and is not tested, so that the defaults let every event through.
            if (numBytes >= 2 && data[1] < 0x80 && (data[1] < data1Min || data[1] > data1Max))
                return false;
            // A two-byte message such as Program Change has no second data byte and passes
            // whatever the data 2 range is.
            if (numBytes >= 3 && data[2] < 0x80 && (data[2] < data2Min || data[2] > data2Max))
                return false;
            return true;
        }
    };
}

MIDITypeFilter::MIDITypeFilter()
    : BlockType (typeName, { "Input signal" }, kindNames, { "In" }, kindLabels)
{
    // The defaults here equal the initial values in Settings, and together they form the widest
    // ranges, with which every event matches. Change them in both places.
    channelRangeMin = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (settings.channelMin, "channelRangeMin", "Lower channel", 1, 16, 1));
    channelRangeMax = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (settings.channelMax, "channelRangeMax", "Upper channel", 1, 16, 16));
    data1RangeMin   = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (settings.data1Min, "data1RangeMin", "Lower data1", 0, 127, 0));
    data1RangeMax   = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (settings.data1Max, "data1RangeMax", "Upper data1", 0, 127, 127));
    data2RangeMin   = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (settings.data2Min, "data2RangeMin", "Lower data2", 0, 127, 0));
    data2RangeMax   = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (settings.data2Max, "data2RangeMax", "Upper data2", 0, 127, 127));
    allButMode      = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterBool, bool>> (settings.allBut, "AllButMode", "All but mode", false));
}

// The tests climb through the status values, so each line relies on the earlier ones having
// returned. The caller must pass at least one byte.
MIDITypeFilter::Kind MIDITypeFilter::classify (const juce::uint8* data, int numBytes) noexcept
{
    const auto status = data[0];

    if (status < 0x80)  return other;   // kept for completeness: a MidiBuffer never carries such an event
    if (status < 0x90)  return noteOff;
    // A Note On with velocity 0 means Note Off in MIDI: 90 3C 00 goes to noteOff, 90 3C 40 to
    // noteOn.
    if (status < 0xA0)  return (numBytes >= 3 && data[2] == 0) ? noteOff : noteOn;
    if (status < 0xB0)  return keyPressure;
    if (status < 0xC0)  return controlChange;
    if (status < 0xD0)  return programChange;
    if (status < 0xE0)  return channelPressure;
    if (status < 0xF0)  return pitchBend;
    // Machine control is a SysEx with 7F second and 06 fourth; F0 7F 00 06 01 F7 has just the six
    // bytes required. The length check also guards the reads of data[1] and data[3].
    if (status == 0xF0) return (numBytes >= 6 && data[1] == 0x7F && data[3] == 0x06) ? machineControl : sysEx;
    if (status < 0xF8)  return systemCommon;
    return realTime;
}

void MIDITypeFilter::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = captureInput (0, numSamples, ports);

    const Bounds bounds { mirrored (settings.channelMin), mirrored (settings.channelMax),
                          mirrored (settings.data1Min), mirrored (settings.data1Max),
                          mirrored (settings.data2Min), mirrored (settings.data2Max),
                          mirrored (settings.allBut) };

    MidiBufferWriters<numMidiOuts> outputs (ports);
    OutputGate gate (*this);

    for (const auto event : input)
    {
        const auto kind = classify (event.data, event.numBytes);
        const bool hit = bounds.matches (event.data, event.numBytes);

        if (! bounds.allBut)
        {
            if (hit && gate.take (kind))
                outputs[kind].add (event);
        }
        else
        {
            // Only the event's own kind output can refuse it, and only on a match. With channels 1
            // to 4 set, a Note On on channel 2 reaches every kind output but noteOn, while one on
            // channel 9 reaches noteOn too. The loop stops before thru, which is served below.
            for (int out = 0; out < thru; ++out)
                if (! (hit && out == kind) && gate.take (out))
                    outputs[out].add (event);
        }

        if (gate.take (thru))
            outputs[thru].add (event);
    }
}

} // namespace deduvave

