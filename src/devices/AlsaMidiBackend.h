#pragma once

#include "devices/MidiPortBackend.h"

namespace deduvave
{

/** MIDI ports of the ALSA sequencer, through juce::MidiInput and juce::MidiOutput
    (opened by identifier, looked up by name).

    Without a sequencer (no /dev/snd/seq, as in containers and on CI machines)
    it lists no ports and writes one line to the log the first time it is asked,
    never more. */
class AlsaMidiBackend : public MidiPortBackend
{
public:
    AlsaMidiBackend() = default;

    juce::String getBackendName() const override { return "ALSA"; }

    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;

    std::unique_ptr<MidiInputPort> openInput (const juce::String& name, MidiInputPort::Listener& listener) override;
    MidiOutputPort::Ptr openOutput (const juce::String& name) override;

    /** True when the ALSA sequencer device exists on this machine. */
    static bool isSequencerPresent();

private:
    bool checkSequencer() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaMidiBackend)
};

} // namespace deduvave
