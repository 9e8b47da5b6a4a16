#pragma once

#include "engine/types/BlockType.h"
#include "engine/block/InternalPlugin.h"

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
        and returns it (the frame's intake of one input: handed over where the render allowed it). */
    const juce::MidiBuffer& captureInput (int index, int numSamples, MidiBuffers& ports)
    {
        return takeMidiInput (index, numSamples, ports);
    }

    /** Message thread: the block's state, the base's attributes and children plus one child
        of the given tag that `fill` fills. */
    template <typename Fill>
    void writeState (juce::MemoryBlock& destData, const char* childTag, Fill&& fill)
    {
        juce::XmlElement xml (getStateTag());
        BlockStateFormat::write (*this, *this, xml);
        fill (*xml.createNewChildElement (childTag));
        copyXmlToBinary (xml, destData);
    }

    /** Message thread: restores the base, then, when the state is this block's ("PLUGINSETTINGS"
        or "CUSTOMPLUGINSETTINGS" and the cleaned name, in any case), hands the first child of the
        tag (in any case) to `read`. A damaged or foreign state, or one without that child, leaves
        the block's own part as it was. */
    template <typename Read>
    void readState (const void* data, int sizeInBytes, const char* childTag, Read&& read)
    {
        InternalPlugin::setStateInformation (data, sizeInBytes);
        const auto state = BlockStateFormat::parse (data, sizeInBytes);
        if (const auto* child = ownStateChild (state.get(), childTag))
            read (*child);
    }

private:
    const juce::XmlElement* ownStateChild (const juce::XmlElement* state, const char* childTag) const;
    void run (int numSamples, MidiBuffers& ports);

    const int midiInputs, midiOutputs;
};

} // namespace deduvave
