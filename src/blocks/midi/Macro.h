#pragma once

#include "engine/BlockType.h"

namespace deduvave
{

/** "Macro": stands on the canvas for the blocks whose node property "parentMacro" holds its
    node ID. The graph itself stays flat: the Macro block processes nothing, and its pins are
    those of the macro port blocks inside it (MacroPins writes its counts), while every wire
    to one of its pins really ends on the port block. A new macro has no pins. */
class Macro final : public BlockType<Macro, InternalPlugin>
{
public:
    static constexpr const char* typeName = "Macro";
    static constexpr const char* typeCategory = "Macro";

    Macro();

    struct PinCounts
    {
        int audioIns = 0, midiIns = 0, valueIns = 0, audioOuts = 0, midiOuts = 0, valueOuts = 0;
        bool operator== (const PinCounts& o) const noexcept
        {
            return audioIns == o.audioIns && midiIns == o.midiIns && valueIns == o.valueIns
                && audioOuts == o.audioOuts && midiOuts == o.midiOuts && valueOuts == o.valueOuts;
        }
    };

    /** Takes the pin counts of the ports inside. Message thread, processing suspended or the
        block outside a running graph. */
    void setPinCounts (const PinCounts& counts);
    PinCounts getPinCounts() const noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Macro)
};

} // namespace deduvave
