/*
 * Sets up what the MIDI timing blocks share: their pins, room for the captured MIDI inputs, and
 * access to the play head. Two free functions find a parameter by identifier and write it in plain
 * units.
 */
#include "blocks/timing/TimingBlock.h"

#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

// The base is initialised before the member, so it reads pinsOfType before that is moved into
// pins.
TimingBlock::TimingBlock (const char* typeName, Pins pinsOfType)
    : InternalPlugin (typeName, pinsOfType.midiIns, pinsOfType.midiOuts, pinsOfType.valueIns, 0,
                      pinsOfType.inputNames, pinsOfType.outputNames,
                      pinsOfType.inputLabels, pinsOfType.outputLabels, BusesProperties()),
      pins (std::move (pinsOfType))
{
}

void TimingBlock::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    InternalPlugin::prepareToPlay (sampleRate, maximumBlockSize);
    // Reserved here so that capturing up to this many bytes needs no allocation on the audio
    // thread.
    for (auto* buffer : internalMidiBuffers)
        buffer->ensureSize (capturedBufferBytes);
}

std::optional<juce::AudioPlayHead::PositionInfo> TimingBlock::readPlayHead() const
{
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            return *position;
    return std::nullopt;
}

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& block, const juce::String& identifier)
{
    // Parameters that are not ranged are passed over, even when their identifier matches.
    for (auto* p : block.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == identifier)
            return ranged;
    return nullptr;
}

void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    // The comparison is made on the normalised value, after JUCE has snapped the plain value to a
    // legal one, so two plain values that snap alike count as equal.
    const auto normalised = parameter.convertTo0to1 (plainValue);
    if (normalised != parameter.getValue())
        parameter.setValueNotifyingHost (normalised);
}

} // namespace deduvave
