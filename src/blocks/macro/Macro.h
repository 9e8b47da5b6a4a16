#pragma once

#include "engine/types/BlockType.h"
#include "engine/graph/MacroPinTarget.h"

namespace deduvave
{

/** "Macro": stands on the canvas for the blocks whose node property "parentMacro" holds its
    node ID. The graph itself stays flat: the Macro block processes nothing, and its pins are
    those of the macro port blocks inside it (MacroPins writes its counts), while every wire
    to one of its pins really ends on the port block. A new macro has no pins. */
class Macro final : public BlockType<Macro, InternalPlugin>,
                    public MacroPinTarget
{
public:
    static constexpr const char* typeName = "Macro";
    static constexpr const char* typeCategory = "Macro";
    static constexpr GraphRole typeRole = GraphRole::macro;
    static constexpr const char* typeHelp = "A macro block";
    static constexpr const char* typeIcon = "macro";
    static constexpr int typeListOrder = 430;

    Macro();

    /** Takes the pin counts of the ports inside. Message thread, processing suspended or the
        block outside a running graph. */
    void setPinCounts (const PinCounts& counts) override;
    PinCounts getPinCounts() const noexcept override;

    /** Its pins are the ports': a macro of thousands of ports costs the audio thread nothing
        of its own, nor a buffer a pin. */
    bool standsInForOtherPins() const noexcept override   { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Macro)
};

} // namespace deduvave
