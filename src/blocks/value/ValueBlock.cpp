/*
 * Runs the pass and keeps the records that the value blocks share. processBlockInternal() takes
 * the inputs, calls the derived process() and then drops the staged events, so a reference from
 * stagedValues() is good for that pass only. Newest values are kept apart in lastValues; a reset
 * of one is asked for as a bit and carried out when a block calls applyLastValueResets(). Connect
 * and disconnect calls keep a wire count for wiresOn().
 */
#include "blocks/value/ValueBlock.h"

#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

ValueBlock::ValueBlock (const juce::String& typeName, int midiIns, int midiOuts, int valueIns, int valueOuts,
                        juce::StringArray inputNames, juce::StringArray outputNames,
                        juce::StringArray inputLabels, juce::StringArray outputLabels, const BusesProperties& buses)
    : InternalPlugin (typeName, midiIns, midiOuts, valueIns, valueOuts, std::move (inputNames), std::move (outputNames),
                      std::move (inputLabels), std::move (outputLabels), buses)
{
    numMidiIns = midiIns;
    numMidiOuts = midiOuts;
    numValueIns = valueIns;
    numValueOuts = valueOuts;
    numAudioIns = getTotalNumInputChannels();
    numAudioOuts = getTotalNumOutputChannels();

    // The family reads its staged values through stagedValues() alone and drops them after each pass.
    stageValueInputsInPlace();
}

// One past the last event, or 0 for an empty buffer, so events added at their step time land at 0,
// 1, 2 and so on.
double ValueBlock::stepTime (const ValueBuffer& buffer) noexcept
{
    const auto n = buffer.getNumEvents();
    return n > 0 ? buffer.getTime (n - 1) + 1.0 : 0.0;
}

void ValueBlock::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);
    process (audio, midi, values);

    // Staged events live for one pass.
    clearStagedValues();
}

// Made at start-up: a function-local static would be made on its first use, on the audio
// thread, and registering its destructor there can allocate.
namespace
{
    const ValueBuffer valueBlockNoStagedValues;
    const juce::MidiBuffer valueBlockNoStagedMidiEvents;
}

// Falls back to a shared empty buffer, so callers can loop over the result without a null test.
const ValueBuffer& ValueBlock::stagedValues (int valueInput) const noexcept
{
    if (const auto* inPlace = stagedInPlace (valueInput))
        return *inPlace;

    // An input nothing reached is not looked at.
    auto* b = mayHoldStagedValues (valueInput) ? internalValueBuffers[valueInput] : nullptr;
    return b != nullptr ? *b : valueBlockNoStagedValues;
}

const juce::MidiBuffer& ValueBlock::stagedMidiEvents (int midiInput) const noexcept
{
    auto* b = internalMidiBuffers[midiInput];
    return b != nullptr ? *b : valueBlockNoStagedMidiEvents;
}

// One writer serves the whole run, which works because a MidiBuffer is read in time order.
void ValueBlock::passMidi (const juce::MidiBuffer& staged, juce::MidiBuffer& out) noexcept
{
    MidiBufferWriter writer (out);
    for (const auto metadata : staged)
        writer.add (metadata);
}

void ValueBlock::setLastValue (int valueInput, double value) noexcept
{
    if (juce::isPositiveAndBelow (valueInput, lastValues.size()))
        lastValues.setUnchecked (valueInput, value);
}

// Each input has one bit of a 32-bit word: input 3 sets 8. Higher numbers are ignored, as the
// shift would be undefined, and repeated requests before the next pass merge into one.
void ValueBlock::requestLastValueReset (int valueInput) noexcept
{
    if (juce::isPositiveAndBelow (valueInput, 32))
        lastValueResets.fetch_or (1u << valueInput, std::memory_order_release);
}

void ValueBlock::applyLastValueResets() noexcept
{
    // Read first: the exchange would write the line every pass.
    if (lastValueResets.load (std::memory_order_relaxed) == 0)
        return;

    // Takes all the bits at once; a request that arrives after this stays for a later pass.
    auto bits = lastValueResets.exchange (0, std::memory_order_acquire);
    // Bits 101 zero inputs 0 and 2. An input with events in this pass keeps its newer value, and
    // its request is dropped rather than put off.
    for (int k = 0; bits != 0; ++k, bits >>= 1)
        if ((bits & 1u) != 0 && stagedValues (k).getNumEvents() == 0)
            setLastValue (k, 0.0);
}

// The lowest bit tells inputs (odd) from outputs (even). Type and index are simply added, so the
// type values must lie further apart than the pin numbers in use.
std::int64_t ValueBlock::wireKey (SignalType type, int index, bool isInput) noexcept
{
    // 64 bits: a wire from outside may name any int as its pin, and this must never overflow.
    return ((std::int64_t) type + index) * 2 + (isInput ? 1 : 0);
}

void ValueBlock::onPortConnected (int index, bool isInput, SignalType type)
{
    InternalPlugin::onPortConnected (index, isInput, type);
    ++wireCounts[wireKey (type, index, isInput)];
}

void ValueBlock::onPortDisconnected (int index, bool isInput, SignalType type)
{
    InternalPlugin::onPortDisconnected (index, isInput, type);
    auto& count = wireCounts[wireKey (type, index, isInput)];
    // A disconnect with no counted connect leaves 0 instead of going negative.
    count = juce::jmax (0, count - 1);
}

int ValueBlock::wiresOn (SignalType type, int index, bool isInput) const noexcept
{
    // Looks the key up with find(), so asking about an unused pin adds no entry.
    const auto found = wireCounts.find (wireKey (type, index, isInput));
    return found != wireCounts.end() ? found->second : 0;
}

// Returns true only on a real change, and only then asks for a label refresh.
bool ValueBlock::setActiveFlag (bool shouldBeActive) noexcept
{
    if (isActive() == shouldBeActive)
        return false;
    setActive (shouldBeActive);
    raiseLabelRefresh();
    return true;
}

// Replaces both lists whole, so the caller passes an entry for each input in pin order, as
// Selector does after rebuildPins().
void ValueBlock::setInputPinNames (const juce::StringArray& names, const juce::StringArray& labels)
{
    inputPinNames = names;
    inputPinLabels = labels;
}

void ValueBlock::setOutputPinNames (const juce::StringArray& names, const juce::StringArray& labels)
{
    outputPinNames = names;
    outputPinLabels = labels;
}

} // namespace deduvave
