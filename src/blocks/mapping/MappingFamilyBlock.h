#pragma once

#include "engine/BlockType.h"
#include "engine/InternalPlugin.h"

namespace deduvave
{

/** Base of the mapping, recall and controller blocks: fixed MIDI pins only, and one MIDI
    routine that runs in both sample precisions (the work does not depend on it).

    Port buffer i holds what arrived at input i and, afterwards, what leaves from output i.
    captureInput() moves an input's events of the current block into the block's own buffer,
    leaving events outside the block (negative positions, or at or after its end) in the port,
    so that they pass through output i unchanged.

    Threads: processMidi() runs on the audio thread and never allocates; everything else on the
    message thread. */
class MappingFamilyBlock : public InternalPlugin
{
public:
    static constexpr bool typeAcceptsMidi = true, typeProducesMidi = true;

    int getNumMidiIns() const override  { return midiInputs; }
    int getNumMidiOuts() const override { return midiOutputs; }
    bool acceptsMidi() const override   { return true; }
    bool producesMidi() const override  { return true; }
    bool hasEditor() const override     { return true; }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& ports) override   { run (audio.getNumSamples(), ports); }
    void processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& ports) override  { run (audio.getNumSamples(), ports); }

protected:
    MappingFamilyBlock (const juce::String& typeName, int numIns, int numOuts,
                        juce::StringArray inputNames, juce::StringArray outputNames,
                        juce::StringArray inputLabels, juce::StringArray outputLabels);

    /** Audio thread: one block's work on the port buffers (at least as many as the pins). */
    virtual void processMidi (int numSamples, MidiBuffers& ports) = 0;

    /** Audio thread: moves input i's events inside [0, numSamples) into the block's own buffer
        and returns it. */
    const juce::MidiBuffer& captureInput (int index, int numSamples, MidiBuffers& ports);

    /** Message thread: true when the state's root is this block's ("PLUGINSETTINGS" or
        "CUSTOMPLUGINSETTINGS" followed by the cleaned name, in any case). */
    bool isOwnStateTag (const juce::String& tag) const;

private:
    void run (int numSamples, MidiBuffers& ports);

    const int midiInputs, midiOutputs;
};

} // namespace deduvave
