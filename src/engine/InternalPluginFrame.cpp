/*
 * Runs each block of an InternalPlugin and keeps, for every pin, a remaining time in milliseconds
 * during which it shows activity. run() takes the one-shot flag, adds owed zero events, marks
 * input activity, then either clears the buffers or lets the owner process them and marks output
 * activity. runBypassed() marks inputs and empties the event buffers, while intake() moves
 * incoming events into the owner's internal buffers. oweZero() passes work to run() through
 * atomics that are read in the reverse order of their writing. makePendingZeroSlots() has to come
 * before oweZero(), which indexes its array unchecked.
 */
#include "engine/InternalPluginFrame.h"
#include "engine/InternalPlugin.h"
#include "engine/MidiBufferWriter.h"
#include "engine/ThreadChecks.h"

#include <cmath>

namespace deduvave
{

namespace
{
    int clampFramePinCount (int n) noexcept { return juce::jlimit (0, InternalPluginPins::maxGlobalPins, n); }

    /** The first pin number after two runs of pins; out of range (never wrapped) when too large. */
    int framePinAfter (int a, int b) noexcept
    {
        // The sum is made in 64 bits, so two large counts cannot overflow: INT_MAX and 1 give
        // maxGlobalPins, not a negative number. Any negative sum becomes -1.
        return (int) juce::jlimit ((long long) -1, (long long) InternalPluginPins::maxGlobalPins, (long long) a + b);
    }
}

InternalPluginFrame::InternalPluginFrame (InternalPlugin& o, const InternalPluginPins& p)
    : owner (o), pins (p)
{
    laterActivity = std::make_unique<Activity>();

    // Direction 0 is inputs and 1 is outputs, as in getPinActivity(). The slots need a defined
    // start because updateActivity() reads the old value before it decides whether to store.
    for (int pin = 0; pin < maxGlobalPins; ++pin)
        for (size_t direction = 0; direction < 2; ++direction)
            activitySlot (pin, direction).store (0.0f, std::memory_order_relaxed);

    // clearQuick() keeps this storage, so wrapSingle() can refill the list without allocating.
    singleMidiBuffer.ensureStorageAllocated (1);
}

// Replaces the array and its plain count, so it must not overlap oweZero() or a running block.
// Zeros owed in the old array are dropped; a summary flag still set from them costs only one walk
// that finds nothing.
void InternalPluginFrame::makePendingZeroSlots (int n)
{
    pendingZeroEvents = std::make_unique<std::atomic<bool>[]> ((size_t) n);
    numPendingZeroSlots = n;
    for (int i = 0; i < n; ++i)
        pendingZeroEvents[(size_t) i].store (false);
}

// Chooses for each direction how updateActivity() finds a pin. The stores are separate, so a block
// may see one direction changed before the other.
void InternalPluginFrame::setKeyed (bool inputs, bool outputs) noexcept
{
    state.inputsKeyed.store (inputs, std::memory_order_release);
    state.outputsKeyed.store (outputs, std::memory_order_release);
}

// The index must lie below the count given to makePendingZeroSlots(). Several calls for one index
// before the next block merge into a single zero event.
void InternalPluginFrame::oweZero (int index) noexcept
{
    pendingZeroEvents[(size_t) index].store (true, std::memory_order_release);
    // Set after the slot: the other way round, a block could take this flag, find the slot still
    // empty, and leave the zero waiting until another call raised the flag again.
    state.anyPendingZero.store (true, std::memory_order_release);
    state.processOnce.store (true, std::memory_order_release);
}

//==============================================================================
// Activity

double InternalPluginFrame::getPinActivity (int globalPin, bool isInput) const noexcept
{
    if (! isValidPin (globalPin))
        return 0.0;

    return activitySlot (globalPin, isInput ? 0 : 1).load (std::memory_order_relaxed);
}

void InternalPluginFrame::setPinActivity (int globalPin, bool isInput, double ms) noexcept
{
    if (isValidPin (globalPin))
        activitySlot (globalPin, isInput ? 0 : 1).store ((float) ms, std::memory_order_relaxed);
}

// With 2 audio and 1 MIDI inputs, MIDI starts at pin 2 and values at pin 3. Every type but
// midiSignal gets the answer for values, so audio must not be asked for here.
int InternalPluginFrame::firstPinOfKind (SignalType type, bool isInput) const noexcept
{
    // Unkeyed pins number audio, then MIDI, then values; -1 when that is out of range.
    const int audio = isInput ? owner.getNumAudioIns() : owner.getNumAudioOuts();
    // Adding zero changes nothing in the number; the call is made for its range limit.
    if (type == midiSignal)
        return framePinAfter (audio, 0);

    return framePinAfter (audio, isInput ? owner.getNumMidiIns() : owner.getNumMidiOuts());
}

// Inlined into the frame: four calls per block add up over a graph of hundreds of blocks.
template <typename Buffers>
forcedinline void InternalPluginFrame::updateActivity (const Buffers& buffers, int count, SignalType type, int firstPin,
                                                       float elapsedMs, bool isInput) noexcept
{
    const size_t direction = isInput ? 0 : 1;

    // With pin keys every pin has the position its key was given; without, a kind's pins are
    // numbered in one run from firstPin (-1: not numbered, so no pin of the kind shows activity).
    const bool keyed = (isInput ? state.inputsKeyed : state.outputsKeyed).load (std::memory_order_relaxed);
    // The list may hold fewer buffers than the plugin has pins, so the shorter of the two bounds
    // the loop.
    count = juce::jmin (count, buffers.size());

    if (! keyed)
    {
        if (! isValidPin (firstPin))
            return;
        // Keeps firstPin + i below maxGlobalPins: starting two pins before the limit, a count of 5
        // is cut to 2. Keyed pins need no such cut, as their numbers do not follow from i.
        count = juce::jmin (count, maxGlobalPins - firstPin);
    }

    const auto* keys = keyed ? pins.keyedPositions (isInput, type) : nullptr;
    const auto* list = buffers.begin();
    constexpr auto hold = (float) activityHoldMs;

    for (int i = 0; i < count; ++i)
    {
        // The bound is tested before the key is read, so a pin past the key table is skipped as -1
        // instead of reading beyond it.
        const int pin = keys == nullptr ? firstPin + i
                      : i < maxKeyedPinsPerKind ? keys[i].load (std::memory_order_relaxed) : -1;
        if (pin < 0)
            continue;

        // A null buffer counts as quiet and lets its pin run down. Any stored event counts as
        // activity, whatever its time.
        const auto* buffer = list[i];
        bool hasEvent = false;
        if constexpr (std::is_same_v<Buffers, MidiBuffers>)
            hasEvent = buffer != nullptr && buffer->data.size() > 0;
        else
            hasEvent = buffer != nullptr && buffer->getUsed() > 0;

        // A quiet pin whose display has run out stays untouched: no store, no dirtied line.
        auto& slot = activitySlot (pin, direction);
        const float before = slot.load (std::memory_order_relaxed);
        if (hasEvent)
        {
            if (before != hold)
                slot.store (hold, std::memory_order_relaxed);
        }
        else if (before != 0.0f)
        {
            // Counts down by one block and stops at zero: 15 ms with 10 ms blocks goes to 5, then
            // 0, after which the pin is no longer written.
            slot.store (juce::jmax (before - elapsedMs, 0.0f), std::memory_order_relaxed);
        }
    }
}

// Copies the owner's pin counts for run(), which calls this itself only while layoutKnown is
// false. After that the copies stay as they are until the next call, so a change of pins has to
// lead to one.
void InternalPluginFrame::refreshPinLayout() noexcept
{
    // Limited before the cast, so that a negative count becomes 0.
    auto store = [] (std::atomic<short>& count, int n) { count.store ((short) clampFramePinCount (n), std::memory_order_relaxed); };
    store (state.audioIns, owner.getNumAudioIns());
    store (state.audioOuts, owner.getNumAudioOuts());
    store (state.midiIns, owner.getNumMidiIns());
    store (state.midiOuts, owner.getNumMidiOuts());
    store (state.valueIns, owner.getNumValueIns());
    store (state.valueOuts, owner.getNumValueOuts());
    // Stored last with release: a block that sees it through the acquire load in run() also sees
    // the six counts.
    state.layoutKnown.store (true, std::memory_order_release);
}

// Divides only when the block size or the rate differs from the last call. 480 samples at 48000 Hz
// give 10 ms; a rate of zero gives 0, so displays do not run down.
forcedinline float InternalPluginFrame::elapsedMsFor (int numSamples) noexcept
{
    const auto sampleRate = (float) owner.getSampleRate();

    if (numSamples != state.elapsedSamples || sampleRate != state.elapsedRate)
    {
        state.elapsedSamples = numSamples;
        state.elapsedRate = sampleRate;
        state.elapsedMs = sampleRate > 0.0f ? (float) (numSamples * 1000.0 / sampleRate) : 0.0f;
    }

    return state.elapsedMs;
}

// Asks the owner for its current pin counts, where run() uses the copies in state.
void InternalPluginFrame::processStatuses (const MidiBuffers& buffers, int numSamples, bool isInput) noexcept
{
    if (isPortsActivityEnabled())
        updateActivity (buffers, isInput ? owner.getNumMidiIns() : owner.getNumMidiOuts(), midiSignal,
                        firstPinOfKind (midiSignal, isInput), elapsedMsFor (numSamples), isInput);
}

void InternalPluginFrame::processStatuses (const ValueBuffers& buffers, int numSamples, bool isInput) noexcept
{
    if (isPortsActivityEnabled())
        updateActivity (buffers, isInput ? owner.getNumValueIns() : owner.getNumValueOuts(), valueSignal,
                        firstPinOfKind (valueSignal, isInput), elapsedMsFor (numSamples), isInput);
}

//==============================================================================
// The frame

void InternalPluginFrame::drainPendingZeroEvents() noexcept
{
    // Nearly every block owes nothing: one relaxed load tells, and the exchange runs only then.
    if (! state.anyPendingZero.load (std::memory_order_relaxed)
        || ! state.anyPendingZero.exchange (false, std::memory_order_acq_rel))
        return;

    // Slots and buffers are counted separately; the lower number keeps both unchecked accesses in
    // range.
    const int n = juce::jmin (numPendingZeroSlots, owner.internalValueBuffers.size());
    for (int i = 0; i < n; ++i)
    {
        // Pairs with the release store in oweZero().
        if (! pendingZeroEvents[(size_t) i].load (std::memory_order_relaxed)
            || ! pendingZeroEvents[(size_t) i].exchange (false, std::memory_order_acq_rel))
            continue;

        auto* buffer = owner.internalValueBuffers.getUnchecked (i);
        const int numEvents = buffer->getNumEvents();
        // One sample after the last event, so the zero is the final value: after an event at 12.0
        // it goes to 13.0. An empty buffer gets it at 0.0, as does one whose last time is infinite
        // or NaN.
        const double time = numEvents > 0 ? buffer->getTime (numEvents - 1) + 1.0 : 0.0;
        buffer->addEvent (0.0, std::isfinite (time) ? time : 0.0);
    }
}

// A null values pointer selects the owner's overload without value buffers.
template <typename FloatType>
void InternalPluginFrame::run (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers* values)
{
    DEDUVAVE_ASSERT_AUDIO_THREAD;
    const int numSamples = audio.getNumSamples();

    // Take the one-shot flag before the owed events: a hook publishes the event first, so a
    // run this flag grants always finds its event.
    const bool runOnce = state.processOnce.load (std::memory_order_relaxed)
                         && state.processOnce.exchange (false, std::memory_order_acq_rel);
    // Done before processing, so an owed zero is in the owner's buffer when this same call reaches
    // processBlockInternal().
    drainPendingZeroEvents();

    if (! state.layoutKnown.load (std::memory_order_acquire))
        refreshPinLayout();

    // Read once, so inputs and outputs of this block agree even if the switch changes meanwhile.
    const bool showActivity = state.portsActivityEnabled.load (std::memory_order_relaxed);
    const float elapsedMs = showActivity ? elapsedMsFor (numSamples) : 0.0f;

    // Unkeyed pins number audio, then MIDI, then values.
    const int midiIns = state.midiIns.load (std::memory_order_relaxed);
    // Zero without value buffers, which is what keeps *values below from being dereferenced when
    // null.
    const int valueIns = values != nullptr ? state.valueIns.load (std::memory_order_relaxed) : 0;

    // Inputs are looked at before processing because the same buffers carry the outputs
    // afterwards.
    if (showActivity && (midiIns > 0 || valueIns > 0))
    {
        const int audioIns = state.audioIns.load (std::memory_order_relaxed);
        if (midiIns > 0)
            updateActivity (midi, midiIns, midiSignal, audioIns, elapsedMs, true);
        if (valueIns > 0)
            updateActivity (*values, valueIns, valueSignal, framePinAfter (audioIns, midiIns), elapsedMs, true);
    }

    // The one-shot flag lets an inactive frame process a single block, for instance to deliver an
    // owed zero.
    if (! runOnce && ! isActive())
    {
        clearAll (audio, midi, values);
        return;
    }

    if (values != nullptr)
        owner.processBlockInternal (audio, midi, *values);
    else
        owner.processBlockInternal (audio, midi);

    if (showActivity)
    {
        const int midiOuts = state.midiOuts.load (std::memory_order_relaxed);
        const int valueOuts = values != nullptr ? state.valueOuts.load (std::memory_order_relaxed) : 0;

        if (midiOuts > 0 || valueOuts > 0)
        {
            const int audioOuts = state.audioOuts.load (std::memory_order_relaxed);
            if (midiOuts > 0)
                updateActivity (midi, midiOuts, midiSignal, audioOuts, elapsedMs, false);
            if (valueOuts > 0)
                updateActivity (*values, valueOuts, valueSignal, framePinAfter (audioOuts, midiOuts), elapsedMs, false);
        }
    }
}

// Leaves everything untouched while the frame is active, so the buffers are emptied only for an
// inactive one.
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

// Removes events from 0 up to, but not including, numSamples; those outside that window stay. Null
// entries are skipped.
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

// Input activity is marked first, since the clearing below removes the events it looks for.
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

// The list is a member holding a borrowed pointer: it is valid until the next call, and the buffer
// has to outlive its use.
MidiBuffers& InternalPluginFrame::wrapSingle (juce::MidiBuffer& buffer) noexcept
{
    singleMidiBuffer.clearQuick();
    singleMidiBuffer.add (&buffer);   // storage for one entry is reserved at construction
    return singleMidiBuffer;
}

// Events are moved, not copied, so what was taken in does not also remain in the outer buffers as
// output.
template <typename FloatType>
void InternalPluginFrame::intake (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    const int numSamples = audio.getNumSamples();

    for (int i = 0; i < owner.getNumMidiIns(); ++i)
    {
        auto* source = midi[i];
        auto* internal = owner.internalMidiBuffers[i];
        if (source == nullptr)
            continue;

        // With no internal buffer to receive them, the block's events are still removed from the
        // source.
        if (internal != nullptr)
            MidiBufferWriter::moveWindow (*source, *internal, numSamples, owner.inputMidiRoom);
        else
            MidiBufferWriter::removeWindow (*source, 0, numSamples);
    }

    for (int i = 0; i < owner.getNumValueIns(); ++i)
    {
        auto* source = values[i];
        auto* internal = owner.internalValueBuffers[i];
        if (source == nullptr)
            continue;

        if (internal != nullptr)
        {
            for (int k = 0; k < source->getNumEvents(); ++k)
            {
                const double t = source->getTime (k);
                // Takes times from 0 up to the block's end: with 512 samples, 511.5 is kept and
                // 512.0 is not. NaN fails the test too. The value of event k sits at index 2k + 1,
                // so event 3 is read from index 7.
                if (t >= 0.0 && t < numSamples)
                    internal->addEvent (source->getData() + 2 * k + 1, t);
            }

            // The internal buffer is not emptied here, so the last event may be one that was there
            // before this call.
            if (const int n = internal->getNumEvents(); n > 0)
            {
                // One entry per value input, made with the pins: never grown here.
                if (i < owner.lastValues.size())
                    owner.lastValues.setUnchecked (i, internal->getValue (n - 1));
            }
        }

        // Empties the source entirely, so events outside the block are dropped, not kept for
        // later.
        source->clearQuick();
    }
}

// The template bodies are in this source file, so callers elsewhere link only against the sample
// types named here; another type needs its own line for each of the four.
template void InternalPluginFrame::run (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::run (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::runBypassed (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::runBypassed (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::clearAll (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::clearAll (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers*);
template void InternalPluginFrame::intake (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&);
template void InternalPluginFrame::intake (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&);

} // namespace deduvave
