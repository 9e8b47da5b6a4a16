#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <memory>

#include "engine/events/EventBufferList.h"
#include "engine/block/InternalPluginPins.h"
#include "engine/graph/NodeHotFlags.h"
#include "engine/graph/SharedInputRoom.h"
#include "engine/graph/SignalType.h"
#include "engine/events/ValueBuffer.h"

namespace deduvave
{

class InternalPlugin;

/** The MIDI buffers handed to a block, one per port; pre-sized by the render sequence and never
    resized on the audio thread. Output port j is written in place into buffer j. */
using MidiBuffers  = EventBufferList<juce::MidiBuffer>;

/** The value buffers handed to a block, one per value pin, used the same way. */
using ValueBuffers = EventBufferList<ValueBuffer>;

/** A block's hook for one pass (InternalPlugin::processBlockInternal with value pins). A block
    type's own calls its hook by name (BlockType): the render then reads nothing of the block's
    vtable, one line more a block in every pass. Null where there is none: the call goes through
    the vtable. Audio thread. */
template <typename FloatType>
using BlockPass = void (*) (InternalPlugin&, juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers&);

/** The event buffers of a block's pins as the graph lays them out for one block: MIDI buffers in
    pin order, then value buffers, never null. The frame reads them for pin activity; the block's
    own hook gets the lists. */
struct FramePins
{
    juce::MidiBuffer* const* midi = nullptr;
    ValueBuffer* const* values = nullptr;
    std::int16_t numMidi = 0, numValues = 0;

    /** The counts as the frame's activity masks carry them (InternalPluginFrame::maskHeaderFor);
        0 when a buffer is missing. */
    std::uint32_t maskHeader = 0;
};

/** The processing frame of a block: what runs around the block type's hook every block. It
    keeps pin activity, skips inactive blocks, hands a value input the 0 it is owed when its last
    wire goes, takes the inputs into the block's own buffers and silences what an inactive or
    bypassed block must not pass on.

    Threads: the frame runs on the audio thread and never allocates or locks; the flags and the
    activity are atomics any thread may read, and the message thread sets. */
class InternalPluginFrame
{
public:
    /** How long a pin shows activity after its last event. */
    static constexpr double activityHoldMs = 100.0;

    /** The owner's hook runs inside the frame; it outlives its frame. */
    InternalPluginFrame (InternalPlugin& owner, const InternalPluginPins& pins);

    /** Makes the owed-zero slots, one per value input. Construction only. */
    void makePendingZeroSlots (int numValueIns);

    // The frame and its parts (audio thread). Null values: the block is run without value pins.
    template <typename FloatType> void run (juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers*);

    /** The graph's form of run(): the owner passed in, the pins' buffers read from the graph's
        list and the block's length in ms computed once per callback, so that an ordinary block
        reads nothing of the block but the frame's line (and the owner's vtable for its hook).
        It checks its caller as run() does. Inline (InternalPlugin.h) for the usual block: active,
        nothing to attend to, its pins carrying what they carried in a settled block.
        tradingMidiInputs: bit i when MIDI input i may trade storage with its internal buffer
        (State::tradingMidiInputs). */
    template <typename FloatType>
    void runInGraph (InternalPlugin& self, juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers&,
                     const FramePins&, float elapsedMs, std::uint16_t tradingMidiInputs);

    /** runInGraph() for a block the render found usual in its node-flags word (isUsual()): it
        skips the frame's own checks, which that word already answered.
        carriedIn: what the pins carry before the hook as carriedMask() would read it, when the
        render knows it already (the pins are the outputs of the block before, or were cleared
        since); 0 to have them read. Returns carriedMask() of the pins after the hook, or 0 when
        activity is not shown (nothing read). pass: the owner's hook (InternalPlugin::getPasses()). */
    template <typename FloatType>
    std::uint32_t runUsualInGraph (InternalPlugin& self, BlockPass<FloatType> pass, juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers&,
                                   const FramePins&, float elapsedMs, std::uint64_t flagsWord, std::uint16_t tradingMidiInputs,
                                   std::uint32_t carriedIn);

    /** runUsualInGraph() for a block whose hook does nothing in this pass (PassesDataThrough, or
        RestsWithoutEvents with empty pins): only its pins' activity, without a call into the
        block type, whose line the render then never reads.
        carriedIn and the result as for runUsualInGraph(). */
    std::uint32_t runUsualPassingThrough (const FramePins& buffers, float elapsedMs, std::uint64_t flagsWord,
                                          std::uint32_t carriedIn) noexcept
    {
        if ((NodeHotFlags::ownerBitsOf (flagsWord) & activityShownBit) == 0)
            return 0;

        // Nothing runs between the two directions: what the pins carry is read once for both.
        jassert (carriedIn == 0 || carriedIn == carriedMask (buffers));
        const auto carried = carriedIn != 0 ? carriedIn : carriedMask (buffers);
        settleSide (buffers, 0, elapsedMs, carried);
        settleSide (buffers, 1, elapsedMs, carried);
        return carried;
    }

    /** True when a block whose node-flags word (getNodeFlags().load()) is `flagsWord` may run the
        usual way in a sequence built for pin layout `layout`: the node's flags as usual, the
        frame active and nothing to attend to (a granted run, owed events, a layout to read,
        activity written elsewhere). One mask and one comparison. */
    static constexpr bool isUsual (std::uint64_t flagsWord, std::uint16_t layout) noexcept
    {
        return (flagsWord & usualMask) == (NodeHotFlags::usualFor (layout) | NodeHotFlags::ownerWord (activeBit));
    }

    /** isUsual(), and the owner not suspended: a block the render may call the usual way. */
    static constexpr bool isUsualAndRunning (std::uint64_t flagsWord, std::uint16_t layout) noexcept
    {
        return (flagsWord & (usualMask | NodeHotFlags::ownerWord (suspendedBit)))
               == (NodeHotFlags::usualFor (layout) | NodeHotFlags::ownerWord (activeBit));
    }

    /** The bits of a mask of carried pins (carriedMask()) that stand for pins, below its header. */
    static constexpr std::uint32_t carriedPinBits = (1u << 23) - 1;

    /** The first word of a mask of carried pins for blocks with these event pins; 0 for more
        pins than a mask has room for. */
    static constexpr std::uint32_t maskHeaderFor (int numMidi, int numValues) noexcept
    {
        return numMidi >= 0 && numValues >= 0 && numMidi <= maxSettledPinsOfKind && numValues <= maxSettledPinsOfKind
                   && numMidi + numValues <= maxSettledPins
                 ? settledBit | ((std::uint32_t) numMidi << settledMidiShift) | ((std::uint32_t) numValues << settledValueShift)
                 : 0u;
    }
    template <typename FloatType> void runBypassed (juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers*);
    template <typename FloatType> void clearAll (juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers*);
    /** self: the owner, handed in; read through the frame's reference it was one more line a block. */
    template <typename FloatType> void intake (InternalPlugin& self, juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers&);

    /** One MIDI input of the intake: moves the events of `source` at [0, numSamples) into the
        owner's internal buffer `index` (handed over where the render made the storages tradable,
        copied up to the owner's input room otherwise); events outside stay in `source`. */
    void takeMidiInput (InternalPlugin& self, int index, juce::MidiBuffer& source, int numSamples);

    /** After the hook: takes back the storage the room lent the inputs for the pass
        (SharedInputRoom), with what it holds. The render's paths leave it to the render, which
        asks its own room without a thread-local read for every block. */
    void takeBackLentInputs (SharedInputRoom& room) noexcept
    {
        state.heldMidiInputs = (std::uint16_t) (state.heldMidiInputs & ~room.takeBack (&owner));
    }

    void processStatuses (const MidiBuffers& buffers, int numSamples, bool isInput) noexcept;
    void processStatuses (const ValueBuffers& buffers, int numSamples, bool isInput) noexcept;

    /** Wraps the library's single-buffer calls; without allocating once the room for it is made. */
    MidiBuffers& wrapSingle (juce::MidiBuffer&) noexcept;

    /** Makes the room wrapSingle() needs, for a block that is run on its own (the graph runs its
        blocks with lists of its own: a block in a graph keeps no room for it). Message thread. */
    void makeSingleBufferRoom();

    /** Reads the owner's pin counts again. Any thread; never allocates. */
    void refreshPinLayout() noexcept;

    /** Makes room for the activity of every pin the owner has now (by its counts or its keys).
        The room only grows; pins beyond it show no activity until it is made. Never on the audio
        thread: it may allocate. */
    void sizeActivityTable();

    // Flags.
    bool isActive() const noexcept                  { return (ownerBits (std::memory_order_acquire) & activeBit) != 0; }
    void setActive (bool shouldBeActive) noexcept   { setOwnerBit (activeBit, shouldBeActive); }
    bool isProcessOncePending() const noexcept      { return (ownerBits (std::memory_order_acquire) & processOnceBit) != 0; }

    /** The owner's copy of its processor's suspended flag (InternalPlugin::suspendProcessing),
        where the render reads it with the other flags. The frame itself never acts on it. */
    void setSuspended (bool isSuspended) noexcept   { setOwnerBit (suspendedBit, isSuspended); }
    void setKeyed (bool inputs, bool outputs) noexcept;

    /** Asks for the hook in the next pass though the pins carry nothing, for a block that rests
        without events and must act on something set from elsewhere (a click, a value typed).
        Unlike a granted run, it does not call an inactive block: the wake waits until the block
        is active again. Any thread; never blocks. */
    void wake() noexcept                            { state.flags.raiseOwnerBits (wakeBit, std::memory_order_release); }

    /** Owes value input `index` a 0-valued event and the block one run. Message thread. */
    void oweZero (int index) noexcept;
    int getNumPendingZeroSlots() const noexcept     { return numPendingZeroSlots; }

    // Activity.
    double getPinActivity (int globalPin, bool isInput) const noexcept;
    void setPinActivity (int globalPin, bool isInput, double ms) noexcept;
    void setPortsActivityEnabled (bool enabled) noexcept { setOwnerBit (activityShownBit, enabled); }
    bool isPortsActivityEnabled() const noexcept         { return (ownerBits (std::memory_order_acquire) & activityShownBit) != 0; }

    /** The owning node's flags, kept in the frame's line; the frame's own flags share their word. */
    NodeHotFlags& getNodeFlags() noexcept           { return state.flags; }

    /** Where the state the frame reads every block lives (for prefetching). It is the owner's
        last line: a block type's own first members follow in the next one. */
    const void* getStateAddress() const noexcept    { return &state; }

private:
    static constexpr int maxGlobalPins = InternalPluginPins::maxGlobalPins;

    /*  The frame's flags, in the upper half of the node-flags word (NodeHotFlags' owner bits).
        The attention bits: a run is granted, a 0 is owed to a value input (set after its slot,
        so a frame that sees the bit sees the slot), the pin counts have not been read yet,
        another thread wrote activity or changed the numbering (so the settled masks no longer
        hold), the hook is asked for though the pins be empty (wake()). Then: the block is
        active, its pin activity is shown, its inputs and its outputs have pin keys, it is
        suspended. */
    static constexpr std::uint32_t processOnceBit = 1, pendingZeroBit = 2, layoutUnknownBit = 4, activityTouchedBit = 8;
    static constexpr std::uint32_t wakeBit = 512;
    static constexpr std::uint32_t attentionBits = processOnceBit | pendingZeroBit | layoutUnknownBit | activityTouchedBit | wakeBit;
    static constexpr std::uint32_t activeBit = 16, activityShownBit = 32, inputsKeyedBit = 64, outputsKeyedBit = 128;
    static constexpr std::uint32_t suspendedBit = 256;
    static constexpr std::uint64_t usualMask = NodeHotFlags::nodeMask | NodeHotFlags::ownerWord (attentionBits | activeBit);

    std::uint32_t ownerBits (std::memory_order order) const noexcept   { return state.flags.getOwnerBits (order); }
    void setOwnerBit (std::uint32_t bit, bool on) noexcept
    {
        if (on) state.flags.raiseOwnerBits (bit, std::memory_order_release);
        else    state.flags.lowerOwnerBits (bit, std::memory_order_release);
    }
    /** Lowers an attention bit; true when this call took it (it was up). */
    bool takeBit (std::uint32_t bit) noexcept
    {
        return (ownerBits (std::memory_order_relaxed) & bit) != 0
               && (state.flags.lowerOwnerBits (bit, std::memory_order_acq_rel) & bit) != 0;
    }
    static constexpr int maxKeyedPinsPerKind = InternalPluginPins::maxKeyedPinsPerKind;

    /** A pin's input and output activity side by side: the frame touches both for the same
        numbers. Float is plenty for a display time. */
    using PinActivity = std::array<std::atomic<float>, 2>;   // [0 = input, 1 = output]

    /** The activity of pins from inlineActivityPins on, as many as the block has. A table that a
        larger one replaces stays alive, owned by its successor, until the frame goes: the audio
        thread may still be writing into it. Tables grow at least twofold, so all of them together
        hold less than twice the last one. */
    struct LaterActivity
    {
        explicit LaterActivity (int numPins);

        const int size;
        std::unique_ptr<PinActivity[]> pins;
        std::unique_ptr<LaterActivity> replaced;
    };

    /** Pins whose activity lives in the frame's own line; the others' in `laterActivity`. */
    static constexpr int inlineActivityPins = 4;

    /** Everything the frame reads for an ordinary block sits in one cache line: the flags, the
        block-length cache and the activity of the first pins. A graph of hundreds of blocks then
        costs the frame one line per block. The large per-pin tables live in allocations of their
        own, which also keeps the block object small: equal strides of big objects would map every
        block's line onto the same few cache sets. */
    struct alignas (64) State
    {
        /*  The owning node's flags below, the frame's above (activeBit, activityShownBit, the
            keyed bits and the attention bits: what an ordinary run need not look at): the
            render tells an ordinary block by this one word. */
        NodeHotFlags flags;

        // Pin counts per direction ([0 = input, 1 = output]) as last read by refreshPinLayout():
        // the frame's numbering without six virtual calls a block.
        std::array<std::atomic<short>, 2> audioPins {}, midiPins {}, valuePins {};

        /*  Per direction, carriedMask() of the last block when that block left every pin
            settled: a pin that carried events at the hold time, every other pin at 0. A block
            whose pins carry the same then has nothing to write, and is told so by one
            comparison. notSettled when not known. Audio thread only; other threads raise
            activityTouchedBit. */
        std::array<std::uint32_t, 2> settled { notSettled, notSettled };

        std::array<PinActivity, (size_t) inlineActivityPins> firstPins;

        /*  Bit i: internal MIDI buffer i may hold events (the intake put some there and has not
            seen it emptied since). An input that got nothing and holds nothing is not looked at:
            its buffers live elsewhere, one more page a block. Inputs from 16 on always count as
            holding. Audio thread only. */
        std::uint16_t heldMidiInputs = 0xffff;

        /*  Bit i: MIDI input i and its internal buffer may trade storage in the block being run
            (the render sequence made both storages hold either's room). Set before
            every run of the hook; 0 outside a render sequence. Audio thread only. */
        std::uint16_t tradingMidiInputs = 0;
    };

    /*  A mask of the pins that carried events: bit i for MIDI buffer i, then the value buffers,
        and the counts of both above them (so that a sequence that hands other pins never
        matches). 0 for more pins than it has room for: such a block never counts as settled. */
    static constexpr int maxSettledPins = 23, maxSettledPinsOfKind = 15;
    static constexpr int settledMidiShift = 27, settledValueShift = 23;
    static constexpr std::uint32_t settledBit = 1u << 31, notSettled = 1u;
    static_assert (carriedPinBits == (1u << settledValueShift) - 1 && maxSettledPins == settledValueShift);

    static_assert (sizeof (State) == 64, "the frame state is meant to fill one cache line");

    /** Writes a member of the state only when it changes: a line left clean costs nothing when
        it leaves the cache, and most passes change nothing. Audio thread. */
    template <typename T>
    static void storeIfChanged (T& member, T value) noexcept
    {
        if (member != value)
            member = value;
    }

    /** A valid pin's activity; null when the table has no room for it yet. */
    std::atomic<float>* activitySlot (int globalPin, size_t direction) const noexcept
    {
        if (globalPin < inlineActivityPins)
            return &state.firstPins[(size_t) globalPin][direction];

        const auto* later = laterActivity.load (std::memory_order_acquire);
        const int index = globalPin - inlineActivityPins;
        return later != nullptr && index < later->size ? &later->pins[(size_t) index][direction] : nullptr;
    }

    /** Returns true when every pin it shows is left settled (see State::settled). */
    template <typename Buffer> bool updateActivity (Buffer* const* list, int count, int firstPin, const std::atomic<short>* keys,
                                                    size_t direction, float elapsedMs) noexcept;
    /** Returns true when every pin it numbers is left settled (see State::settled). */
    bool updateActivity (const FramePins&, size_t direction, float elapsedMs) noexcept;
    /** One direction's activity, skipped when its pins carry what they carried in a settled block. */
    void updateSettlingActivity (const FramePins& buffers, size_t direction, float elapsedMs) noexcept
    {
        settleSide (buffers, direction, elapsedMs, carriedMask (buffers));
    }
    /** The same for pins known to carry `carried` (carriedMask() of them). */
    void settleSide (const FramePins& buffers, size_t direction, float elapsedMs, std::uint32_t carried) noexcept
    {
        if (carried != state.settled[direction])
            settleActivity (buffers, direction, elapsedMs, carried);
    }
    void settleActivity (const FramePins&, size_t direction, float elapsedMs, std::uint32_t carried) noexcept;
    /** The hook between the two directions' activity; returns the pins' carriedMask() after the
        hook, or 0 when activity is not shown. carriedIn as for runUsualInGraph(). */
    template <typename FloatType>
    std::uint32_t runSettling (InternalPlugin& self, BlockPass<FloatType> pass, juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers&,
                               const FramePins&, float elapsedMs, bool showActivity, std::uint16_t tradingMidiInputs,
                               std::uint32_t carriedIn);
    template <typename FloatType>
    void runInGraphUnusual (InternalPlugin& self, juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers&,
                            const FramePins&, float elapsedMs, std::uint16_t tradingMidiInputs);

    /** Bit i for MIDI buffer i that carries events, then the value buffers, over the header. 0
        when the header is (a header is never given to pins with a missing buffer). The render
        hands a block's result on to the block after it, whose inputs are those buffers. */
    static std::uint32_t carriedMask (const FramePins& buffers) noexcept
    {
        auto mask = buffers.maskHeader;

        if (mask == 0)
            return 0;

        // The commonest block has one pin of each kind: one comparison, then a straight line.
        if (mask == maskHeaderFor (1, 1))
            return mask | (std::uint32_t) (buffers.midi[0]->data.size() > 0) | (std::uint32_t) (buffers.values[0]->getUsed() > 0) << 1;

        // Most others have at most one event pin of a kind: those are tested in a straight line.
        const int numMidi = buffers.numMidi, numValues = buffers.numValues;

        if (numMidi > 0)
        {
            mask |= (std::uint32_t) (buffers.midi[0]->data.size() > 0);

            for (int i = 1; i < numMidi; ++i)
                mask |= (std::uint32_t) (buffers.midi[i]->data.size() > 0) << i;
        }

        if (numValues > 0)
        {
            mask |= (std::uint32_t) (buffers.values[0]->getUsed() > 0) << numMidi;

            for (int i = 1; i < numValues; ++i)
                mask |= (std::uint32_t) (buffers.values[i]->getUsed() > 0) << (numMidi + i);
        }

        return mask;
    }
    /** Another thread wrote activity or the numbering changed: the next block looks at every pin. */
    void touchActivity() noexcept   { state.flags.raiseOwnerBits (activityTouchedBit, std::memory_order_release); }
    static FramePins pinsOf (const MidiBuffers&, const ValueBuffers*) noexcept;
    const std::atomic<short>* keysOf (bool isInput, SignalType) const noexcept;
    bool takeAttention() noexcept;
    float elapsedMsFor (int numSamples) noexcept;
    int firstPinOfKind (SignalType, bool isInput) const noexcept;
    static void clearEventBuffers (MidiBuffers&, ValueBuffers*, int numSamples) noexcept;
    void drainPendingZeroEvents() noexcept;
    static bool isValidPin (int globalPin) noexcept   { return InternalPluginPins::isValidPin (globalPin); }

    InternalPlugin& owner;
    const InternalPluginPins& pins;

    std::unique_ptr<LaterActivity> laterActivityTable;   // pins from inlineActivityPins on; message thread
    std::atomic<LaterActivity*> laterActivity { nullptr };   // the same table, for the frame
    juce::SpinLock sizingLock;                            // two threads off the audio thread may size it

    /** Per value input: a 0-valued event is owed (set on the message thread, taken by the frame). */
    std::unique_ptr<std::atomic<bool>[]> pendingZeroEvents;
    int numPendingZeroSlots = 0;

    MidiBuffers singleMidiBuffer;

    // The last block's length in ms (for run(), which is not told it), kept so the frame divides
    // only when length or rate change.
    int elapsedSamples = -1;
    float elapsedRate = 0.0f, elapsedMs = 0.0f;

    // Last, and the frame last in its block: the members a block type adds begin in the next line.
    mutable State state;

    JUCE_DECLARE_NON_COPYABLE (InternalPluginFrame)
};

extern template void InternalPluginFrame::run (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers*);
extern template void InternalPluginFrame::run (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers*);
extern template void InternalPluginFrame::runInGraphUnusual (InternalPlugin&, juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&, const FramePins&, float, std::uint16_t);
extern template void InternalPluginFrame::runInGraphUnusual (InternalPlugin&, juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&, const FramePins&, float, std::uint16_t);

} // namespace deduvave
