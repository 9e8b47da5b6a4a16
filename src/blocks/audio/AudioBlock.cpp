/*
 * Frames every pass of an audio block and gives its subclasses small helpers for timing, silence,
 * activity and custom actions. The audio thread enters at processBlockInternal, which takes in the
 * value events, hands over to the subclass's process and then drops the staged events. Wiring
 * changes go through setActiveFlag, so that a change of the active flag also refreshes the label.
 */
#include "blocks/audio/AudioBlock.h"

namespace deduvave
{

AudioBlock::AudioBlock (const juce::String& typeName, Pins pins,
                        juce::StringArray inputNames, juce::StringArray outputNames,
                        juce::StringArray inputLabels, juce::StringArray outputLabels,
                        const BusesProperties& buses)
    : InternalPlugin (typeName, 0, 0, pins.valueIns, pins.valueOuts,
                      std::move (inputNames), std::move (outputNames),
                      std::move (inputLabels), std::move (outputLabels), buses)
{
    numAudioIns = pins.audioIns;
    numAudioOuts = pins.audioOuts;
    numValueIns = pins.valueIns;
    numValueOuts = pins.valueOuts;

    // Audio blocks start inactive and follow their wiring.
    setActive (false);
}

double AudioBlock::stepTime (const ValueBuffer& buffer) noexcept
{
    // Values emitted one after another into an empty buffer land at 0, 1, 2 and so on, so their
    // times keep rising.
    const int n = buffer.getNumEvents();
    return n > 0 ? buffer.getTime (n - 1) + 1.0 : 0.0;
}

void AudioBlock::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    // The intake comes first because process reads the staged events and last values; dropping the
    // events afterwards keeps them from counting again in the next pass.
    takeInputs (audio, midi, values);
    process (audio, values);
    clearStagedValues();
}

void AudioBlock::silence (juce::AudioBuffer<float>& audio) noexcept
{
    if (! audio.hasBeenCleared())
        audio.clear();
}

bool AudioBlock::setActiveFlag (bool shouldBeActive) noexcept
{
    if (isActive() == shouldBeActive)
        return false;

    setActive (shouldBeActive);
    raiseLabelRefresh();
    return true;
}

void AudioBlock::installActions (std::function<juce::String()> label, bool showNameInLabel,
                                 CustomActions::GestureHook altPress,
                                 CustomActions::GestureHook altDrag)
{
    // Into the block's own actions, made with it (not a second object made and dropped).
    auto& actions = getCustomActions();
    actions.labelWithName = showNameInLabel;
    actions.labelHook = std::move (label);
    actions.mouseDownHook = std::move (altPress);
    actions.dragHook = std::move (altDrag);
}

} // namespace deduvave
