#include "engine/block/InternalPluginFrame.h"
#include "engine/block/InternalPlugin.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/threads/ThreadChecks.h"

#include <cmath>

namespace deduvave
{

namespace
{
    int clampFramePinCount (int n) noexcept { return juce::jlimit (0, InternalPluginPins::maxGlobalPins, n); }

    /** The first pin number after two runs of pins; out of range (never wrapped) when too large. */
    int framePinAfter (int a, int b) noexcept
    {
        return (int) juce::jlimit ((long long) -1, (long long) InternalPluginPins::maxGlobalPins, (long long) a + b);
    }
}

InternalPluginFrame::InternalPluginFrame (InternalPlugin& o, const InternalPluginPins& p)
    : owner (o), pins (p)
{
    for (auto& pin : state.firstPins)
        for (auto& slot : pin)
            slot.store (0.0f, std::memory_order_relaxed);

    // Active, activity shown, the pin counts not read yet.
    state.flags.raiseOwnerBits (activeBit | activityShownBit | layoutUnknownBit, std::memory_order_relaxed);
}

void InternalPluginFrame::makeSingleBufferRoom()
{
    singleMidiBuffer.ensureStorageAllocated (1);
}

InternalPluginFrame::LaterActivity::LaterActivity (int numPins)
    : size (numPins), pins (std::make_unique<PinActivity[]> ((size_t) numPins))
{
    for (int pin = 0; pin < numPins; ++pin)
        for (auto& slot : pins[(size_t) pin])
            slot.store (0.0f, std::memory_order_relaxed);
}

void InternalPluginFrame::sizeActivityTable()
{
    // The highest pin number of a direction: its key count, or its pins in one run.
    auto pinsOf = [this] (bool isInput)
    {
        const auto& keys = isInput ? pins.getInputKeys() : pins.getOutputKeys();
        if (! keys.isEmpty())
            return (long long) keys.size();

        return isInput ? (long long) owner.getNumAudioIns() + owner.getNumMidiIns() + owner.getNumValueIns()
                       : (long long) owner.getNumAudioOuts() + owner.getNumMidiOuts() + owner.getNumValueOuts();
    };

    const auto needed = (int) juce::jlimit (0LL, (long long) (maxGlobalPins - inlineActivityPins),
                                            juce::jmax (pinsOf (true), pinsOf (false)) - inlineActivityPins);

    const juce::SpinLock::ScopedLockType sl (sizingLock);
    const int had = laterActivityTable != nullptr ? laterActivityTable->size : 0;

    if (needed <= had)
        return;

    auto table = std::make_unique<LaterActivity> (juce::jmin (juce::jmax (needed, 2 * had), maxGlobalPins - inlineActivityPins));

    for (int pin = 0; pin < had; ++pin)
        for (size_t direction = 0; direction < 2; ++direction)
            table->pins[(size_t) pin][direction].store (laterActivityTable->pins[(size_t) pin][direction].load (std::memory_order_relaxed),
                                                       std::memory_order_relaxed);

    table->replaced = std::move (laterActivityTable);
    laterActivityTable = std::move (table);
    laterActivity.store (laterActivityTable.get(), std::memory_order_release);

    // Pins that had no room show activity now, and a write into the old table after the copy is
    // made good: the next block looks at every pin again rather than trusting its settled masks.
    touchActivity();
}

void InternalPluginFrame::makePendingZeroSlots (int n)
{
    if (n <= 0)
        return;   // a block without value inputs owes none: no piece of its own

    pendingZeroEvents = std::make_unique<std::atomic<bool>[]> ((size_t) n);
    numPendingZeroSlots = n;
    for (int i = 0; i < n; ++i)
        pendingZeroEvents[(size_t) i].store (false);
}

void InternalPluginFrame::setKeyed (bool inputs, bool outputs) noexcept
{
    setOwnerBit (inputsKeyedBit, inputs);
    setOwnerBit (outputsKeyedBit, outputs);
    touchActivity();
}

void InternalPluginFrame::oweZero (int index) noexcept
{
    pendingZeroEvents[(size_t) index].store (true, std::memory_order_release);
    state.flags.raiseOwnerBits (pendingZeroBit | processOnceBit, std::memory_order_release);
}

//==============================================================================
// Activity

double InternalPluginFrame::getPinActivity (int globalPin, bool isInput) const noexcept
{
    if (! isValidPin (globalPin))
        return 0.0;

    const auto* slot = activitySlot (globalPin, isInput ? 0 : 1);
    return slot != nullptr ? slot->load (std::memory_order_relaxed) : 0.0;
}

void InternalPluginFrame::setPinActivity (int globalPin, bool isInput, double ms) noexcept
{
    if (! isValidPin (globalPin))
        return;

    if (auto* slot = activitySlot (globalPin, isInput ? 0 : 1))
    {
        slot->store ((float) ms, std::memory_order_relaxed);
        touchActivity();
    }
}

int InternalPluginFrame::firstPinOfKind (SignalType type, bool isInput) const noexcept
{
    // Unkeyed pins number audio, then MIDI, then values; -1 when that is out of range.
    const int audio = isInput ? owner.getNumAudioIns() : owner.getNumAudioOuts();
    if (type == midiSignal)
        return framePinAfter (audio, 0);

    return framePinAfter (audio, isInput ? owner.getNumMidiIns() : owner.getNumMidiOuts());
}

forcedinline const std::atomic<short>* InternalPluginFrame::keysOf (bool isInput, SignalType type) const noexcept
{
    const auto bit = isInput ? inputsKeyedBit : outputsKeyedBit;
    return (ownerBits (std::memory_order_relaxed) & bit) != 0 ? pins.keyedPositions (isInput, type) : nullptr;
}

namespace
{
    bool frameCarriesEvents (const juce::MidiBuffer* buffer) noexcept  { return buffer != nullptr && buffer->data.size() > 0; }
    bool frameCarriesEvents (const ValueBuffer* buffer) noexcept       { return buffer != nullptr && buffer->getUsed() > 0; }

    /** A pin's display time after a block: the hold time if it carried events, else what was left
        less the block's length. A quiet pin whose display has run out stays untouched: no store,
        no dirtied line. Returns true when the pin is left settled (held, or run out). */
    forcedinline bool updateFramePinActivity (std::atomic<float>& slot, bool hasEvent, float elapsedMs) noexcept
    {
        constexpr auto hold = (float) InternalPluginFrame::activityHoldMs;
        const float before = slot.load (std::memory_order_relaxed);

        if (hasEvent)
        {
            if (before != hold)
                slot.store (hold, std::memory_order_relaxed);
            return true;
        }

        if (before == 0.0f)
            return true;

        const auto after = juce::jmax (before - elapsedMs, 0.0f);
        slot.store (after, std::memory_order_relaxed);
        return after == 0.0f;
    }
}

/*  One run of a kind's pins. With pin keys every pin has the position its key was given; without,
    the run is numbered from firstPin (-1 or too large: not numbered, so no pin of it shows activity). */
template <typename Buffer>
bool InternalPluginFrame::updateActivity (Buffer* const* list, int count, int firstPin, const std::atomic<short>* keys,
                                          size_t direction, float elapsedMs) noexcept
{
    bool settled = true;

    if (keys != nullptr)
    {
        count = juce::jmin (count, maxKeyedPinsPerKind);
        for (int i = 0; i < count; ++i)
            if (const int pin = keys[i].load (std::memory_order_relaxed); pin >= 0)
                if (auto* slot = activitySlot (pin, direction))
                    settled &= updateFramePinActivity (*slot, frameCarriesEvents (list[i]), elapsedMs);
        return settled;
    }

    if (! isValidPin (firstPin))
        return true;   // no pin of the run is shown

    count = juce::jmin (count, maxGlobalPins - firstPin);

    if (firstPin + count <= inlineActivityPins)
    {
        for (int i = 0; i < count; ++i)
            settled &= updateFramePinActivity (state.firstPins[(size_t) (firstPin + i)][direction], frameCarriesEvents (list[i]), elapsedMs);
        return settled;
    }

    // Pins past the inline ones go as far as the table has room.
    const auto* later = laterActivity.load (std::memory_order_acquire);
    count = juce::jmin (count, inlineActivityPins + (later != nullptr ? later->size : 0) - firstPin);

    for (int i = 0; i < count; ++i)
    {
        const int pin = firstPin + i;
        auto& slot = pin < inlineActivityPins ? state.firstPins[(size_t) pin] : later->pins[(size_t) (pin - inlineActivityPins)];
        settled &= updateFramePinActivity (slot[direction], frameCarriesEvents (list[i]), elapsedMs);
    }

    return settled;
}

/*  One direction of the frame's pins, by the layout it last read. The usual block (no keys, its
    MIDI and value pins among the first four, which live in the frame's own line) gets one
    straight path: pins numbered audio, then MIDI, then values, so its event pins are one run. */
bool InternalPluginFrame::updateActivity (const FramePins& buffers, size_t direction, float elapsedMs) noexcept
{
    // The pins are numbered by the block's counts; the graph may hand fewer buffers (never more are read).
    const int midiPins = state.midiPins[direction].load (std::memory_order_relaxed);
    const int valuePins = state.valuePins[direction].load (std::memory_order_relaxed);
    const int audioPins = state.audioPins[direction].load (std::memory_order_relaxed);
    const int midiCount = juce::jmin (midiPins, (int) buffers.numMidi);
    const int valueCount = juce::jmin (valuePins, (int) buffers.numValues);
    const auto keyedBit = direction == 0 ? inputsKeyedBit : outputsKeyedBit;
    const bool keyed = (ownerBits (std::memory_order_relaxed) & keyedBit) != 0;

    if (! keyed && audioPins + midiPins + valueCount <= inlineActivityPins)
    {
        auto* slot = state.firstPins.data() + audioPins;
        bool settled = true;

        for (int i = 0; i < midiCount; ++i)
            settled &= updateFramePinActivity (slot[i][direction], frameCarriesEvents (buffers.midi[i]), elapsedMs);

        slot += midiPins;
        for (int i = 0; i < valueCount; ++i)
            settled &= updateFramePinActivity (slot[i][direction], frameCarriesEvents (buffers.values[i]), elapsedMs);
        return settled;
    }

    // Blocks with keys or many pins (splitters, mergers, fans) settle as well: once every pin
    // they show is held or run out, a block that carries the same again writes nothing.
    const bool isInput = direction == 0;
    bool settled = true;

    if (midiCount > 0)
        settled &= updateActivity (buffers.midi, midiCount, audioPins, keyed ? pins.keyedPositions (isInput, midiSignal) : nullptr,
                                   direction, elapsedMs);
    if (valueCount > 0)
        settled &= updateActivity (buffers.values, valueCount, framePinAfter (audioPins, midiPins),
                                   keyed ? pins.keyedPositions (isInput, valueSignal) : nullptr, direction, elapsedMs);
    return settled;
}

/*  Most blocks, most of the time, carry the same as in the last block with every display
    settled (updateSettlingActivity): then nothing changes and nothing is written. Else this. */
void InternalPluginFrame::settleActivity (const FramePins& buffers, size_t direction, float elapsedMs, std::uint32_t carried) noexcept
{
    const bool settled = updateActivity (buffers, direction, elapsedMs);
    state.settled[direction] = settled && carried != 0 ? carried : notSettled;
}

FramePins InternalPluginFrame::pinsOf (const MidiBuffers& midi, const ValueBuffers* values) noexcept
{
    const auto numMidi = juce::jmin (midi.size(), maxGlobalPins);
    const auto numValues = values != nullptr ? juce::jmin (values->size(), maxGlobalPins) : 0;
    const bool complete = ! midi.contains (nullptr) && (values == nullptr || ! values->contains (nullptr));
    return { midi.begin(), values != nullptr ? values->begin() : nullptr, (std::int16_t) numMidi, (std::int16_t) numValues,
             complete ? maskHeaderFor (numMidi, numValues) : 0u };
}

void InternalPluginFrame::refreshPinLayout() noexcept
{
    auto store = [] (std::atomic<short>& count, int n) { count.store ((short) clampFramePinCount (n), std::memory_order_relaxed); };
    store (state.audioPins[0], owner.getNumAudioIns());
    store (state.audioPins[1], owner.getNumAudioOuts());
    store (state.midiPins[0], owner.getNumMidiIns());
    store (state.midiPins[1], owner.getNumMidiOuts());
    store (state.valuePins[0], owner.getNumValueIns());
    store (state.valuePins[1], owner.getNumValueOuts());

    // The numbering may have moved: the next block looks at every pin again.
    state.flags.raiseOwnerBits (activityTouchedBit, std::memory_order_release);
    state.flags.lowerOwnerBits (layoutUnknownBit, std::memory_order_release);
}

forcedinline float InternalPluginFrame::elapsedMsFor (int numSamples) noexcept
{
    const auto sampleRate = (float) owner.getSampleRate();

    if (numSamples != elapsedSamples || sampleRate != elapsedRate)
    {
        elapsedSamples = numSamples;
        elapsedRate = sampleRate;
        elapsedMs = sampleRate > 0.0f ? (float) (numSamples * 1000.0 / sampleRate) : 0.0f;
    }

    return elapsedMs;
}

void InternalPluginFrame::processStatuses (const MidiBuffers& buffers, int numSamples, bool isInput) noexcept
{
    state.settled[isInput ? 0 : 1] = notSettled;   // written here, not followed by the settled masks

    if (isPortsActivityEnabled())
        updateActivity (buffers.begin(), juce::jmin (buffers.size(), isInput ? owner.getNumMidiIns() : owner.getNumMidiOuts()), firstPinOfKind (midiSignal, isInput),
                        keysOf (isInput, midiSignal), isInput ? 0 : 1, elapsedMsFor (numSamples));
}

void InternalPluginFrame::processStatuses (const ValueBuffers& buffers, int numSamples, bool isInput) noexcept
{
    state.settled[isInput ? 0 : 1] = notSettled;

    if (isPortsActivityEnabled())
        updateActivity (buffers.begin(), juce::jmin (buffers.size(), isInput ? owner.getNumValueIns() : owner.getNumValueOuts()), firstPinOfKind (valueSignal, isInput),
                        keysOf (isInput, valueSignal), isInput ? 0 : 1, elapsedMsFor (numSamples));
}

//==============================================================================
// The frame

void InternalPluginFrame::drainPendingZeroEvents() noexcept
{
    if (! takeBit (pendingZeroBit))
        return;

    const int n = juce::jmin (numPendingZeroSlots, owner.internalValueBuffers.size());
    for (int i = 0; i < n; ++i)
    {
        // Pairs with the release store in oweZero().
        if (! pendingZeroEvents[(size_t) i].load (std::memory_order_relaxed)
            || ! pendingZeroEvents[(size_t) i].exchange (false, std::memory_order_acq_rel))
            continue;

        auto* buffer = owner.internalValueBuffers.getUnchecked (i);
        const int numEvents = buffer->getNumEvents();
        const double time = numEvents > 0 ? buffer->getTime (numEvents - 1) + 1.0 : 0.0;
        buffer->addEvent (0.0, std::isfinite (time) ? time : 0.0);
        owner.markStagedValues (i);

        // The input's last value now (the intake looks only at inputs that carry events).
        if (i < owner.lastValues.size() && buffer->getNumEvents() > 0)
            owner.lastValues.setUnchecked (i, buffer->getValue (buffer->getNumEvents() - 1));
    }
}

/*  What an ordinary run skips: a granted run, owed events, a layout not read yet, activity
    written elsewhere. Kept out of the frame's line of code, which tests one mask for all four. */
bool InternalPluginFrame::takeAttention() noexcept
{
    // Take the one-shot flag before the owed events: a hook publishes the event first, so a
    // run this flag grants always finds its event.
    const bool runOnce = takeBit (processOnceBit);
    drainPendingZeroEvents();

    // A wake only keeps the render from resting the block: this pass calls its hook anyway. An
    // inactive block keeps it until it is active again, so what woke it is not lost.
    if ((ownerBits (std::memory_order_relaxed) & activeBit) != 0)
        takeBit (wakeBit);

    if ((ownerBits (std::memory_order_acquire) & layoutUnknownBit) != 0)
        refreshPinLayout();

    // Taken before the pins are looked at, so a write after this is seen the next block.
    if (takeBit (activityTouchedBit))
        state.settled = { notSettled, notSettled };

    return runOnce;
}

template <typename FloatType>
void InternalPluginFrame::run (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers* values)
{
    DEDUVAVE_ASSERT_AUDIO_THREAD;

    const auto bits = ownerBits (std::memory_order_relaxed);
    const bool runOnce = (bits & attentionBits) != 0 && takeAttention();
    const bool showActivity = (bits & activityShownBit) != 0;
    const float elapsedMs = showActivity ? elapsedMsFor (audio.getNumSamples()) : 0.0f;
    const auto buffers = pinsOf (midi, values);

    if (showActivity)
        updateSettlingActivity (buffers, 0, elapsedMs);

    if (! runOnce && ! isActive())
    {
        clearAll (audio, midi, values);
        return;
    }

    state.tradingMidiInputs = 0;   // the buffers are not the graph's: copied

    if (values != nullptr)
        owner.processBlockInternal (audio, midi, *values);
    else
        owner.processBlockInternal (audio, midi);

    // Run inside a render (a block running another), it may have borrowed from the render's room.
    if (auto* room = SharedInputRoom::current())
        takeBackLentInputs (*room);

    if (showActivity)
        updateSettlingActivity (buffers, 1, elapsedMs);
}

template <typename FloatType>
void InternalPluginFrame::runInGraphUnusual (InternalPlugin& self, juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi,
                                             ValueBuffers& values, const FramePins& buffers, float elapsedMs,
                                             std::uint16_t tradingMidiInputs)
{
    const auto bits = ownerBits (std::memory_order_relaxed);
    const bool runOnce = (bits & attentionBits) != 0 && takeAttention();
    const bool showActivity = (bits & activityShownBit) != 0;

    if (showActivity)
        updateSettlingActivity (buffers, 0, elapsedMs);

    if (! runOnce && ! isActive())
    {
        clearAll (audio, midi, &values);
        return;
    }

    state.tradingMidiInputs = tradingMidiInputs;
    self.processBlockInternal (audio, midi, values);

    if (showActivity)
        updateSettlingActivity (buffers, 1, elapsedMs);
}

template <typename FloatType>
void InternalPluginFrame::clearAll (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers* values)
{
    if (isActive())
        return;

    const int numSamples = audio.getNumSamples();

    // clear() zeroes only when the buffer is not already flagged clear, then flags it.
    audio.clear();
    clearEventBuffers (midi, values, numSamples);
}

void InternalPluginFrame::clearEventBuffers (MidiBuffers& midi, ValueBuffers* values, int numSamples) noexcept
{
    for (auto* m : midi)
        if (m != nullptr)
            MidiBufferWriter::removeWindow (*m, 0, numSamples);   // keeps the storage

    if (values != nullptr)
        for (auto* v : *values)
            if (v != nullptr)
                v->removeWindow (0.0, numSamples);   // the whole block window, n - 1 < t < n included
}

template <typename FloatType>
void InternalPluginFrame::runBypassed (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers* values)
{
    DEDUVAVE_ASSERT_AUDIO_THREAD;
    const int numSamples = audio.getNumSamples();

    if (values != nullptr && owner.getNumValueIns() > 0)
        processStatuses (*values, numSamples, true);
    if (owner.getNumMidiIns() > 0)
        processStatuses (midi, numSamples, true);

    // The audio is left alone: it passes through in place.
    clearEventBuffers (midi, values, numSamples);
}

MidiBuffers& InternalPluginFrame::wrapSingle (juce::MidiBuffer& buffer) noexcept
{
    // A block run on its own is prepared first (which makes the room), or run off the audio thread.
    jassert (singleMidiBuffer.data() != nullptr || ! ScopedAudioThread::isAudioThread());
    singleMidiBuffer.clearQuick();
    singleMidiBuffer.add (&buffer);
    return singleMidiBuffer;
}

void InternalPluginFrame::takeMidiInput (InternalPlugin& self, int index, juce::MidiBuffer& source, int numSamples)
{
    const auto bit = (std::uint16_t) (index < 16 ? 1u << index : 0u);

    // Nothing arrived and nothing held (most inputs, most blocks): the block's own buffer is
    // not looked at.
    if (source.data.isEmpty() && bit != 0 && (state.heldMidiInputs & bit) == 0)
        return;

    if (auto* internal = self.internalMidiBuffers[index])
    {
        // A whole window is handed over where the render made the storages tradable. Else, in a
        // render, the events are copied into the storage every block shares, not the block's own.
        if ((state.tradingMidiInputs & bit) == 0
            || ! MidiBufferWriter::tradeWholeWindow (source, *internal, numSamples, self.internalMidiBuffers.getRoom()))
        {
            if (const int bytes = source.data.size(); bytes > 0 && bytes <= self.internalMidiBuffers.getRoom())
                if (auto* room = SharedInputRoom::current())
                    room->lendMidi (&self, index, *internal, bytes);

            MidiBufferWriter::moveWindow (source, *internal, numSamples, self.internalMidiBuffers.getRoom());
        }

        storeIfChanged (state.heldMidiInputs, (std::uint16_t) (internal->data.isEmpty() ? state.heldMidiInputs & ~bit
                                                                                       : state.heldMidiInputs | bit));
    }
    else if (! source.data.isEmpty())
    {
        MidiBufferWriter::removeWindow (source, 0, numSamples);
    }
}

template <typename FloatType>
void InternalPluginFrame::intake (InternalPlugin& self, juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    // The counts the frame numbers the pins by: the owner's own would be one more line a block.
    const int numSamples = audio.getNumSamples();
    const int numMidiIns = state.midiPins[0].load (std::memory_order_relaxed);

    for (int i = 0; i < numMidiIns; ++i)
        if (auto* source = midi[i])
            takeMidiInput (self, i, *source, numSamples);

    const int numValueIns = state.valuePins[0].load (std::memory_order_relaxed);
    const int numValueOuts = state.valuePins[1].load (std::memory_order_relaxed);

    for (int i = 0; i < numValueIns; ++i)
    {
        // Most value wires carry nothing in most blocks: their input costs one load.
        auto* source = values[i];
        if (source == nullptr || source->getUsed() == 0)
            continue;

        const ValueBuffer* staged = nullptr;

        // Input j and output j share a graph buffer: only an input beyond the outputs stays where
        // it arrived, for the block to read and empty after its pass.
        if (i >= numValueOuts && self.mayStageInPlace (i, *source, numSamples))
        {
            self.stageInPlace (i, values.begin());
            staged = source;
        }
        else
        {
            if (auto* internal = self.internalValueBuffers[i])
            {
                if (const int doubles = source->getUsed(); doubles <= self.inputValueRoom)
                    if (auto* room = SharedInputRoom::current())
                        room->lendValues (&self, i, *internal, doubles);

                const auto* events = source->getData();

                for (int k = 0, n = source->getNumEvents(); k < n; ++k)
                {
                    const double t = events[2 * k];
                    if (t >= 0.0 && t < numSamples)
                        internal->addEvent (events + 2 * k + 1, t);
                }

                if (internal->getNumEvents() > 0)
                {
                    self.markStagedValues (i);
                    staged = internal;
                }
            }

            source->clearQuick();
        }

        // One entry per value input, made with the pins: never grown here.
        if (staged != nullptr && i < self.lastValues.size())
            self.lastValues.setUnchecked (i, staged->getValue (staged->getNumEvents() - 1));
    }
}

template void InternalPluginFrame::run (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::run (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::runInGraphUnusual (InternalPlugin&, juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&, const FramePins&, float, std::uint16_t);
template void InternalPluginFrame::runInGraphUnusual (InternalPlugin&, juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&, const FramePins&, float, std::uint16_t);
template void InternalPluginFrame::runBypassed (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::runBypassed (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::clearAll (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::clearAll (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::intake (InternalPlugin&, juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&);
template void InternalPluginFrame::intake (InternalPlugin&, juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&);

} // namespace deduvave
