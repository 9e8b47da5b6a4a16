#pragma once

#include "engine/block/InternalPlugin.h"

namespace deduvave::test
{

/** One MIDI port and an audio buffer, to run a block's processBlock directly as the graph does
    (from a thread of the test's own, or under an allocation counter). */
struct OnePortPass
{
    explicit OnePortPass (int numSamples, int midiBytes = 4096) : audio (2, numSamples)
    {
        port.ensureSize ((size_t) midiBytes);
        ports.add (&port);
    }

    void run (InternalPlugin& block) { block.processBlock (audio, ports); }

    juce::AudioBuffer<float> audio;
    juce::MidiBuffer port;
    MidiBuffers ports;
};

} // namespace deduvave::test
