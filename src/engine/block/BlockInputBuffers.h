#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/events/EventCapacity.h"
#include "engine/events/InputBufferList.h"
#include "engine/events/LastValueList.h"
#include "engine/events/ValueBuffer.h"

namespace deduvave
{

/** A block's internal input buffers: one MIDI buffer per MIDI input and, for blocks with
    values, one value buffer and the last value per value input. The frame moves each block's
    input events into them; block types read them in their processing hook.

    Threads: the frame owns the buffers while the graph runs, so touch them on the audio thread
    only (or with processing stopped); they are made and grown on the message thread. */
class BlockInputBuffers
{
public:
    int getNumInternalMidiBuffers() const noexcept                 { return internalMidiBuffers.size(); }
    int getNumInternalValueBuffers() const noexcept                { return internalValueBuffers.size(); }
    juce::MidiBuffer* getInternalMidiBuffer (int i) const noexcept { return internalMidiBuffers[i]; }
    ValueBuffer* getInternalValueBuffer (int i) const noexcept     { return internalValueBuffers[i]; }
    const LastValueList<2>& getLastValues() const noexcept         { return lastValues; }

    /** Where the last values and the bits a value block reads every pass lie, for the render
        to ask for ahead. */
    const void* getPassStateAddress() const noexcept               { return &lastValues; }

    /** The room of the internal input buffers: MIDI bytes and value doubles per input. The
        buffers hold it once the block is prepared (makeInputRoom()). */
    int getInputMidiRoom() const noexcept                          { return internalMidiBuffers.getRoom(); }
    int getInputValueRoom() const noexcept                         { return inputValueRoom; }

    /** Grows the internal input buffers to hold at least this much; never shrinks them. Message
        thread, with the block not running (the graph holds it first). */
    void reserveInputRoom (int midiBytes, int valueDoubles);

protected:
    BlockInputBuffers() noexcept                                   { internalMidiBuffers.setRoom (EventCapacity::midiBytes); }

    /** Adds the buffers of this many MIDI inputs, or value inputs (a last value of 0 each),
        without their room: makeInputRoom() makes it. Construction only. */
    void addMidiInputs (int count);
    void addValueInputs (int count);

    /** Makes the buffers that addMidiInputs() and addValueInputs() made hold the room reserved
        so far. The block's prepareToPlay() calls it, before the block is run. Made with the block
        instead, 4 KB of MIDI room and 12 KB of value room lay between one block and the next, and
        a large graph's blocks were spread over that many more pages: twice the realistic setup
        ran 7-10 % slower at rest and 2-6 % slower with events. Message thread. */
    void makeInputRoom()   { reserveInputRoom (getInputMidiRoom(), inputValueRoom); }

    /** Whether internal value buffer i may hold events: the frame staged some there and the
        block has not emptied it since (clearStagedValues). Inputs from maskedValueInputs on
        always may. Audio thread. */
    bool mayHoldStagedValues (int input) const noexcept
    {
        return input >= maskedValueInputs || (input >= 0 && ((stagedValueInputs >> input) & 1u) != 0);
    }

    /** Empties the internal value buffers that may hold events, and the graph's buffers of the
        inputs staged in place, for a block whose staged events live for one pass. The others
        are not looked at: most inputs of most blocks get nothing, and their buffers are lines
        of their own; a pass that staged nothing reads one line and writes none. Audio thread. */
    void clearStagedValues() noexcept
    {
        if ((stagedValueInputs | inPlaceValueInputs) != 0 || stagedBeyondMask)
            clearStagedValuesNow();
    }

    /** Lets the frame stage a value input in place: an input that shares its graph buffer with
        no output, whose events all fall inside the block and fit the room, is left where it
        arrived instead of being copied into the internal buffer (whose lines a graph of
        hundreds of blocks then never touches). For block types that read their staged values
        only through stagedInPlace() and empty them with clearStagedValues() after each pass.
        Construction only. */
    void stageValueInputsInPlace() noexcept                        { stagesInPlace = true; }

    /** The graph's buffer of value input `input` when the frame staged it in place this pass,
        else null. Audio thread. */
    const ValueBuffer* stagedInPlace (int input) const noexcept
    {
        return input >= 0 && input < maskedValueInputs && ((inPlaceValueInputs >> input) & 1u) != 0
                 ? inPlaceSources[input] : nullptr;
    }

    InputBufferList<juce::MidiBuffer, 2> internalMidiBuffers;
    InputBufferList<ValueBuffer, 2> internalValueBuffers;
    LastValueList<2> lastValues;   // first in the line of the scalars below, which value blocks read every pass

private:
    friend class InternalPluginFrame;   // the frame moves the events in, up to the room

    static constexpr int maskedValueInputs = 32;
    void markStagedValues (int input) noexcept
    {
        if (input >= 0 && input < maskedValueInputs)
            stagedValueInputs |= 1u << input;
        else if (input >= maskedValueInputs)
            stagedBeyondMask = true;
    }

    /** True when value input `input` may be staged in place with these events (see
        stageValueInputsInPlace()): the block allows it, nothing is staged in its internal buffer,
        and the events are in time order inside [0, numSamples) and fit the input's room. */
    bool mayStageInPlace (int input, const ValueBuffer& source, int numSamples) const noexcept
    {
        if (! stagesInPlace || input >= maskedValueInputs || mayHoldStagedValues (input) || source.getUsed() > inputValueRoom)
            return false;

        const auto* events = source.getData();
        double earliest = 0.0;

        for (int k = 0, n = source.getNumEvents(); k < n; ++k)
        {
            const double t = events[2 * k];
            if (! (t >= earliest && t < numSamples))
                return false;
            earliest = t;
        }

        return true;
    }

    void clearStagedValuesNow() noexcept;

    void stageInPlace (int input, ValueBuffer* const* sources) noexcept
    {
        inPlaceSources = sources;
        inPlaceValueInputs |= 1u << input;
    }

    ValueBuffer* const* inPlaceSources = nullptr;   // the list of the pass whose inputs are staged in place
    int inputValueRoom = EventCapacity::valueDoubles;   // the MIDI inputs' room is their list's
    std::uint32_t stagedValueInputs = 0;    // bit i: see mayHoldStagedValues()
    std::uint32_t inPlaceValueInputs = 0;   // bit i: input i is staged in place (stagedInPlace())
    bool stagesInPlace = false;
    bool stagedBeyondMask = false;          // an input from maskedValueInputs on was staged since the last clear

    JUCE_DECLARE_NON_COPYABLE (BlockInputBuffers)
};

// One line for each list with its first buffers, and one that the last values share with the
// bits and rooms the frame and the block read each pass.
static_assert (sizeof (InputBufferList<juce::MidiBuffer, 2>) == 64 && sizeof (InputBufferList<ValueBuffer, 2>) == 64);
static_assert (sizeof (BlockInputBuffers) == 3 * 64);

} // namespace deduvave
