/*
 * Gives blocks with changeable pins a common way to rebuild themselves. A derived block installs
 * its refreshPorts as the pin-change action, and that action can hand new counts to rebuildPins,
 * which replaces the counts, buses and staging buffers together. Processing must not run
 * meanwhile, since nothing here takes a lock.
 */
#include "blocks/value/PinChangingBlock.h"

namespace deduvave
{

// The base is given the maximum number of value inputs, not a current one; rebuildPins sets the
// real count later.
PinChangingBlock::PinChangingBlock (const juce::String& typeName,
                                    juce::StringArray inputNames, juce::StringArray outputNames,
                                    juce::StringArray inputLabels, juce::StringArray outputLabels)
    : ValueBlock (typeName, 0, 0, maxValueInputs, 0, std::move (inputNames), std::move (outputNames),
                  std::move (inputLabels), std::move (outputLabels), BusesProperties())
{
}

// An empty property converts to 0 and therefore reads as audio.
SignalType PinChangingBlock::kindOf (const juce::var& value) noexcept
{
    const auto kind = (int) value;
    return kind == valueSignal ? valueSignal : kind == midiSignal ? midiSignal : audioSignal;
}

PinChangingBlock::PinCounts PinChangingBlock::getCounts() const noexcept
{
    return { numMidiIns, numMidiOuts, numAudioIns, numAudioOuts, numValueIns, numValueOuts };
}

// Replaces whatever refreshPorts hook the caller set. The call is virtual, so the derived block's
// version runs.
void PinChangingBlock::installPinChangeActions (ValueBlockActions::Hooks hooks)
{
    hooks.refreshPorts = [this] (const juce::String& key) { return refreshPorts (key); };
    ValueBlockActions::install (*this, std::move (hooks));
}

void PinChangingBlock::rebuildPins (const PinCounts& c)
{
    numMidiIns = c.midiIns;
    numMidiOuts = c.midiOuts;
    numAudioIns = c.audioIns;
    numAudioOuts = c.audioOuts;
    numValueIns = juce::jmin (c.valueIns, maxValueInputs);
    numValueOuts = c.valueOuts;

    // All old buses go first, so the new ones are numbered from zero whatever the block had
    // before.
    while (getBusCount (false) > 0)
        removeBus (false);
    while (getBusCount (true) > 0)
        removeBus (true);
    for (int i = 0; i < c.audioIns; ++i)
        addBus (true);
    for (int i = 0; i < c.audioOuts; ++i)
        addBus (false);

    BusesLayout layout;
    layout.inputBuses.insertMultiple (0, juce::AudioChannelSet::mono(), c.audioIns);
    layout.outputBuses.insertMultiple (0, juce::AudioChannelSet::mono(), c.audioOuts);
    setBusesLayout (layout);

    // Fresh staging buffers for the inputs of the kind built; the storage is reused.
    while (internalValueBuffers.size() < numValueIns)
        internalValueBuffers.addNew (internalValueBufferDoubles);
    // The buffer lists grow but never shrink here: going from 5 value inputs to 2 keeps five
    // buffers. All are emptied so that no event of the old pins is left over.
    for (auto* b : internalValueBuffers)
        b->clearQuick();

    while (internalMidiBuffers.size() < numMidiIns)
    {
        auto* b = internalMidiBuffers.addNew();
        b->ensureSize ((size_t) internalMidiBufferBytes);
    }
    for (auto* b : internalMidiBuffers)
        b->clear();

    // Only added inputs start at 0.0; existing entries keep their last value.
    while (lastValues.size() < numValueIns)
        lastValues.add (0.0);

    reserveInputRoom (getInputMidiRoom(), getInputValueRoom());   // new buffers get the room the others have

    // Comes last, once the counts and buses agree with each other.
    refreshPinLayout();
}

} // namespace deduvave
