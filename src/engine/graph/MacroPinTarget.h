#pragma once

#include "engine/graph/SignalType.h"

namespace deduvave
{

/** A block whose pins are those of the port blocks inside it: the "Macro" block. The graph's
    macro pins (MacroPins) and the canvas reach it through this, so neither names the family
    that holds it. Message thread, processing suspended or the block outside a running graph. */
class MacroPinTarget
{
public:
    virtual ~MacroPinTarget() = default;

    struct PinCounts
    {
        int audioIns = 0, midiIns = 0, valueIns = 0, audioOuts = 0, midiOuts = 0, valueOuts = 0;
        bool operator== (const PinCounts& o) const noexcept
        {
            return audioIns == o.audioIns && midiIns == o.midiIns && valueIns == o.valueIns
                && audioOuts == o.audioOuts && midiOuts == o.midiOuts && valueOuts == o.valueOuts;
        }
    };

    /** Takes the pin counts of the ports inside. */
    virtual void setPinCounts (const PinCounts& counts) = 0;
    virtual PinCounts getPinCounts() const noexcept = 0;

    /** The type name of the port block of a kind and direction, "Macro Input (MIDI)" ..
        "Macro Output (Value)". */
    static constexpr const char* portTypeName (SignalType kind, bool isInput) noexcept
    {
        return kind == midiSignal  ? (isInput ? "Macro Input (MIDI)"  : "Macro Output (MIDI)")
             : kind == audioSignal ? (isInput ? "Macro Input (Audio)" : "Macro Output (Audio)")
                                   : (isInput ? "Macro Input (Value)" : "Macro Output (Value)");
    }
};

} // namespace deduvave
