/*
 * Implements both switches in one template, with oneToTwo choosing the pin names and which side
 * the position selects. Each pass captures the inputs, lets the last control message move the
 * position, then copies the selected signal to its output. The position is settled before any
 * signal is copied, so a control message late in a block also governs the events ahead of it.
 * switchState carries the result to the next pass.
 */
#include "blocks/midi/MidiSwitch.h"

#include "blocks/midi/MidiSwitchEditor.h"
#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

namespace
{
    juce::StringArray inputNames (bool oneToTwo)
    {
        return oneToTwo ? juce::StringArray { "Input signal", "Switching signal" }
                        : juce::StringArray { "Input 1", "Input 2", "Switching signal" };
    }

    juce::StringArray inputLabels (bool oneToTwo)
    {
        return oneToTwo ? juce::StringArray { "In", "Control" } : juce::StringArray { "In1", "In2", "Control" };
    }

    // add() takes over each parameter and returns the plain pointer that the condition keeps. The
    // array order must hold, since MessageCondition finds its parameters by index.
    void bindCondition (MessageCondition& condition, MessageCondition::Parameters made,
                        const std::function<juce::AudioParameterInt* (std::unique_ptr<juce::AudioParameterInt>)>& add)
    {
        std::array<juce::AudioParameterInt*, MessageCondition::numParameters> bound {};
        for (size_t i = 0; i < made.size(); ++i)
            bound[i] = add (std::move (made[i]));
        condition.bind (bound);
    }
}

template <int SignalInputs>
MidiSwitch<SignalInputs>::MidiSwitch()
    : BlockType<MidiSwitch, MidiOnlyBlock<SignalInputs + 1, 3 - SignalInputs>> (typeName,
          inputNames (oneToTwo), oneToTwo ? juce::StringArray { "Output 1", "Output 2" } : juce::StringArray { "Output" },
          inputLabels (oneToTwo), oneToTwo ? juce::StringArray { "Out1", "Out2" } : juce::StringArray { "Out" })
{
    const auto add = [this] (std::unique_ptr<juce::AudioParameterInt> p) { return this->addBlockParameter (std::move (p)); };
    bindCondition (conditionA, MessageCondition::makeParameters ("A"), add);
    bindCondition (conditionB, MessageCondition::makeParameters ("B"), add);
}

template <int SignalInputs>
void MidiSwitch<SignalInputs>::processMidi (int numSamples, MidiBuffers& ports)
{
    // Input i and output i share a port buffer, so events left there would leave by that output
    // whatever the position. In "Switch 1->2" the control input shares its buffer with output 2.
    for (int i = 0; i < SignalInputs; ++i)
        this->captureInput (i, numSamples, ports);

    // Only the block's last control message counts; the control messages go no further.
    const auto& control = this->captureInput (controlInput, numSamples, ports);
    // Points into the captured control buffer, which stays untouched until both conditions have
    // been tested.
    const juce::uint8* last = nullptr;
    int lastSize = 0;
    for (const auto event : control)
    {
        last = event.data;
        lastSize = event.numBytes;
    }

    auto position = switchState.load (std::memory_order_relaxed);
    if (last != nullptr)
    {
        const bool a = conditionA.matches (last, lastSize);
        const bool b = conditionB.matches (last, lastSize);
        // From position 1, a message matching both gives 0, one matching only B keeps 1, and one
        // matching neither changes nothing.
        position = a && b ? 1 - position : a ? 0 : b ? 1 : position;
        switchState.store (position, std::memory_order_relaxed);
    }

    // The writer merges the signal by time with events outside the block, which captureInput()
    // leaves in the port buffer.
    const auto& signal = *this->getInternalMidiBuffer (oneToTwo ? 0 : position);
    MidiBufferWriter output (*ports.getUnchecked (oneToTwo ? position : 0));
    for (const auto event : signal)
        output.add (event);
}

template <int SignalInputs>
juce::AudioProcessorEditor* MidiSwitch<SignalInputs>::createEditor()
{
    return new MidiSwitchEditor (*this, conditionA, conditionB, headings());
}

// The member definitions are in this source file, so these two sizes must be instantiated here for
// other files to link.
template class MidiSwitch<1>;
template class MidiSwitch<2>;

} // namespace deduvave
