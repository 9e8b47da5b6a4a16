/*
 * Evaluates the script for triggers, data events and requests, with sends open from beginSends to
 * endSends. runTriggeredPasses decides when to evaluate and calls back with a time; the callback
 * sets the send positions from it, and the result goes only to the display.
 */
#include "blocks/expression/Script.h"

namespace deduvave
{

Script::Script()
    : BlockType (typeName, 0, 1, 9, 1,
                 { "Trigger", "In1", "In2", "In3", "In4", "In5", "In6", "In7", "In8" }, { "MIDI Output", "Value Output" },
                 { "Trig", "In1", "In2", "In3", "In4", "In5", "In6", "In7", "In8" }, { "MIDIOut", "ValueOut" }, false)
{
    // Nothing can compile this early; the text is kept, and compilerReady runs it later.
    setScriptText (defaultText);
}

Script::~Script() = default;

void Script::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);
    run (midi, values);
}

void Script::processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);
    run (midi, values);
}

void Script::run (MidiBuffers& midi, ValueBuffers& values) noexcept
{
    applyLastValueResets();
    beginSends (midi.isEmpty() ? nullptr : midi.getUnchecked (0), values.isEmpty() ? nullptr : values.getUnchecked (0));
    readHostPosition();

    if (auto* script = compileErrorFlag.load (std::memory_order_acquire) ? nullptr : slot.current())
    {
        // Requests with no event before them in this block send from position 0.
        sendTime = valueSendTime = 0.0;
        runTriggeredPasses (inputs.data(), triggered.evaluatesDataEvents(), triggered.pending.takeAll(), [&] (double at)
        {
            // An event's sends start at its time; requests go on from where the events left them.
            if (at >= 0.0)
                sendTime = valueSendTime = at;
            // A halted script leaves the last published result on show, but what it sent before
            // halting stays in the outputs.
            const auto result = evaluate (*script);
            if (! script->isHalted())
                triggered.shown.publish (result);
        });
    }

    publishPanel();
    dropStagedEvents();
    endSends();
}

} // namespace deduvave
