#pragma once

#include "blocks/midi/MessageCondition.h"
#include "blocks/midi/MidiOnlyBlock.h"

#include <atomic>

namespace deduvave
{

/** The two switches: a position, 0 or 1, that the last message of each audio block on the
    "Switching signal" input moves (condition A selects 0, B selects 1, a message matching
    both toggles). The position holds for whole audio blocks and persists between them; it is
    0 in every new or restored block. Control messages are never passed on.

    - "Switch 1->2" (SignalInputs 1): input 0 goes to output `position`.
    - "Switch 2->1" (SignalInputs 2): input `position` goes to output 0; the other input's
      events are dropped. */
template <int SignalInputs>
class MidiSwitch final : public BlockType<MidiSwitch<SignalInputs>, MidiOnlyBlock<SignalInputs + 1, 3 - SignalInputs>>
{
public:
    static constexpr bool oneToTwo = SignalInputs == 1;
    static constexpr const char* typeName = oneToTwo ? "Switch 1->2" : "Switch 2->1";
    static constexpr const char* typeCategory = "MIDI Logic";
    static constexpr const char* typeHelp = "";
    static constexpr const char* typeIcon = oneToTwo ? "switch 1->2" : "switch 2->1";
    static constexpr int typeListOrder = oneToTwo ? 460 : 470;
    static constexpr int controlInput = SignalInputs;

    MidiSwitch();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The switch position (0 or 1). Written only by the audio thread; readable anywhere. */
    int getPosition() const noexcept { return switchState.load (std::memory_order_relaxed); }

    /** The editor's column headings, A then B. */
    static juce::StringArray headings() { return oneToTwo ? juce::StringArray { "Out 1 switch", "Out 2 switch" }
                                                          : juce::StringArray { "In 1 switch", "In 2 switch" }; }

    MessageCondition conditionA, conditionB;

    void processMidi (int numSamples, MidiBuffers& ports) override;

private:
    std::atomic<int> switchState { 0 };
};

using Switch1_2 = MidiSwitch<1>;
using Switch2_1 = MidiSwitch<2>;

} // namespace deduvave
