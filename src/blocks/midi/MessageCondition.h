#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

namespace deduvave
{

/** A control-message test of six integer parameters: a kind (the status byte's upper four
    bits, 8 Note Off .. 14 pitch bend), a channel (1..16) and an inclusive range for each data
    byte. Program change and channel pressure have one data byte, so their second range is
    not tested. System messages never match, and neither does a channel message cut shorter
    than its kind (no byte beyond a message is read).

    The parameters belong to the block; the condition reads their current values (atomics)
    afresh on every test, so it runs on the audio thread without a lock. */
class MessageCondition
{
public:
    static constexpr int numParameters = 6;
    using Parameters = std::array<std::unique_ptr<juce::AudioParameterInt>, numParameters>;

    /** "Status", "Channel", "Data1Min", "Data1Max", "Data2Min", "Data2Max", each followed by the
        suffix ("" for the gate, "A" or "B" for the switches), in the order the block adds them. */
    static Parameters makeParameters (const juce::String& suffix);

    /** Binds to the parameters in the order makeParameters gives them. */
    void bind (const std::array<juce::AudioParameterInt*, numParameters>& parameters) noexcept { p = parameters; }

    bool matches (const juce::uint8* data, int numBytes) const noexcept;

    /** Whether a kind has only one data byte (program change, channel pressure). */
    static bool hasSingleDataByte (int kind) noexcept { return kind == 12 || kind == 13; }

    juce::AudioParameterInt& status() const noexcept   { return *p[0]; }
    juce::AudioParameterInt& channel() const noexcept  { return *p[1]; }
    juce::AudioParameterInt& data1Min() const noexcept { return *p[2]; }
    juce::AudioParameterInt& data1Max() const noexcept { return *p[3]; }
    juce::AudioParameterInt& data2Min() const noexcept { return *p[4]; }
    juce::AudioParameterInt& data2Max() const noexcept { return *p[5]; }

private:
    std::array<juce::AudioParameterInt*, numParameters> p {};
};

} // namespace deduvave
