/*
 * Does the work common to the graph's internal blocks: it runs the audio frame, shows activity on
 * pins, counts wires, and saves and restores state. The processBlock() forms lead to runFrame(),
 * which delivers owed zeros, measures the inputs, calls the block's processBlockInternal() and
 * measures the outputs. Other threads reach the frame through atomics: cached pin counts, keyed
 * pin positions and the pending-zero flags. Removing the last wire of a value input leaves a 0 and
 * a one-shot run for the next frame, so even an inactive block gets to see it.
 */
#include "engine/InternalPlugin.h"
#include "engine/BlockStateFormat.h"
#include "engine/AudioProcessorGraph.h"
#include "engine/GraphNode.h"
#include "engine/MidiBufferWriter.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <juce_audio_devices/juce_audio_devices.h>

#include "engine/ThreadChecks.h"

namespace deduvave
{

namespace
{
    int clampPinCount (int n) noexcept { return juce::jlimit (0, InternalPlugin::maxGlobalPins, n); }

    /** The first pin number after two runs of pins; out of range (never wrapped) when too large. */
    int pinAfter (int a, int b) noexcept
    {
        // Summed as long long, so two large counts cannot wrap to a small valid pin. With 2 audio
        // and 1 MIDI pins the result is 3, the first value pin; a sum past the limit comes out as
        // maxGlobalPins itself, one beyond the last pin.
        return (int) juce::jlimit ((long long) -1, (long long) InternalPlugin::maxGlobalPins, (long long) a + b);
    }
}

//==============================================================================
InternalPlugin::InternalPlugin (const juce::String& nameToUse,
                                juce::StringArray inNames, juce::StringArray outNames,
                                juce::StringArray inLabels, juce::StringArray outLabels,
                                const BusesProperties& buses)
    : juce::AudioPluginInstance (buses),
      PropertyComponentsExposer (nameToUse),
      name (nameToUse),
      inputPinNames (std::move (inNames)), outputPinNames (std::move (outNames)),
      inputPinLabels (std::move (inLabels)), outputPinLabels (std::move (outLabels))
{
    laterActivity = std::make_unique<Activity>();
    keyedPins = std::make_unique<KeyedPins>();
    connections = std::make_unique<ConnectionCounts>();

    // Zero is the resting state updateActivity() leaves alone, so a pin that has had no event
    // costs the frame no store.
    for (int pin = 0; pin < maxGlobalPins; ++pin)
        for (size_t direction = 0; direction < 2; ++direction)
            activitySlot (pin, direction).store (0.0f, std::memory_order_relaxed);

    // -1 means that no pin has this key; updateActivity() skips such an entry.
    for (auto& kind : *keyedPins)
        for (auto& k : kind)
            k.store (-1, std::memory_order_relaxed);

    singleMidiBuffer.ensureStorageAllocated (1);

    customActions = std::make_unique<CustomActions> (*this);
}

InternalPlugin::InternalPlugin (const juce::String& nameToUse, int midiIns, int /*midiOuts*/,
                                juce::StringArray inNames, juce::StringArray outNames,
                                juce::StringArray inLabels, juce::StringArray outLabels,
                                const BusesProperties& buses)
    : InternalPlugin (nameToUse, std::move (inNames), std::move (outNames), std::move (inLabels), std::move (outLabels), buses)
{
    // One buffer for each MIDI input, held by the block so that intake() can empty the graph's
    // buffers into them. The size is reserved here, away from the audio thread.
    for (int i = 0; i < clampPinCount (midiIns); ++i)
    {
        auto* buffer = internalMidiBuffers.add (new juce::MidiBuffer());
        buffer->ensureSize ((size_t) internalMidiBufferBytes);
    }
}

InternalPlugin::InternalPlugin (const juce::String& nameToUse, int midiIns, int midiOuts, int valueIns, int /*valueOuts*/,
                                juce::StringArray inNames, juce::StringArray outNames,
                                juce::StringArray inLabels, juce::StringArray outLabels,
                                const BusesProperties& buses)
    : InternalPlugin (nameToUse, midiIns, midiOuts, std::move (inNames), std::move (outNames), std::move (inLabels), std::move (outLabels), buses)
{
    // The same clamped count sizes the value buffers, the last values and the pending zeros, so
    // one value input index fits all three.
    const int n = clampPinCount (valueIns);
    for (int i = 0; i < n; ++i)
        internalValueBuffers.add (new ValueBuffer (internalValueBufferDoubles));

    lastValues.insertMultiple (0, 0.0, n);

    // Written by onPortDisconnected() and taken by the frame, hence atomics; numPendingZeroSlots
    // is the array's length, which both sides check before indexing.
    pendingZeroEvents = std::make_unique<std::atomic<bool>[]> ((size_t) n);
    numPendingZeroSlots = n;
    for (int i = 0; i < n; ++i)
        pendingZeroEvents[(size_t) i].store (false);
}

InternalPlugin::~InternalPlugin()
{
    // The custom actions go first: their flags point into them.
    customActions.reset();
}

//==============================================================================
bool InternalPlugin::isUniversal (int, bool)                         { return false; }
void InternalPlugin::mainHostWindowHandleStateChanged (MainHostWindow*) {}
void InternalPlugin::onLoad()                                         {}
bool InternalPlugin::isCompactViewDefault()                           { return false; }
// False means "no change": GraphWiringNotifier then stops its walk at this block and leaves the
// counts of a new wire as they were added.
bool InternalPlugin::refreshActive()                                  { return false; }

void InternalPlugin::setContext (juce::ApplicationProperties* settings, GVariables* globals) noexcept
{
    appProperties = settings;
    globalVariables = globals;
}

void InternalPlugin::replaceCustomActions (std::unique_ptr<CustomActions> newActions)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    jassert (newActions != nullptr && &newActions->owner == this);

    // Takes ownership and destroys the previous actions; null leaves the present ones in place.
    if (newActions != nullptr)
        customActions = std::move (newActions);
}

void InternalPlugin::setPinKeys (const juce::StringArray& inputKeys, const juce::StringArray& outputKeys)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // Both lists must be in place before the loop below, because mapPortNumOfTypeToGlobalPortNum()
    // searches them to find each position.
    inputPinKeys = inputKeys;
    outputPinKeys = outputKeys;

    // The frame never reads the key lists (they are replaced here while audio runs); it reads
    // these positions, each a single atomic, so a change shows at worst one block of stray activity.
    for (int direction = 0; direction < 2; ++direction)
    {
        const bool isInput = direction == 0;
        for (int kind = 0; kind < 2; ++kind)
            for (int i = 0; i < maxKeyedPinsPerKind; ++i)
            {
                // The rows are input MIDI, input values, output MIDI, output values: direction * 2
                // + kind, so output values are row 3. updateActivity() works out the row the same
                // way, and the two must stay in step.
                const auto pin = mapPortNumOfTypeToGlobalPortNum (i, kind == 0 ? midiSignal : valueSignal, isInput);
                (*keyedPins)[(size_t) (direction * 2 + kind)][(size_t) i].store ((short) (isValidPin (pin) ? pin : -1), std::memory_order_relaxed);
            }
    }

    // Set after the table is filled. An empty list turns the keyed lookup off for that direction,
    // and updateActivity() goes back to numbering the pins in one run.
    frame.inputsKeyed.store (! inputPinKeys.isEmpty(), std::memory_order_release);
    frame.outputsKeyed.store (! outputPinKeys.isEmpty(), std::memory_order_release);
}

int InternalPlugin::mapPortNumOfTypeToGlobalPortNum (int index, SignalType type, bool isInput) const
{
    // A negative index is no pin: added to the counts of the kinds before it, it would name
    // a pin of another kind.
    if (index < 0)
        return -1;

    // With keys, a pin's number is the position of its key in the list: MIDI pin 2 is looked up as
    // "m.2", and -1 comes back if it is not there. Without keys it is computed from the pin
    // counts, and may then lie past the last pin, so callers test the result with isValidPin().
    const auto& keys = isInput ? inputPinKeys : outputPinKeys;

    if (! keys.isEmpty())
    {
        // Built in a stack buffer: no allocation for a lookup.
        const char letter = type == audioSignal ? 'a' : type == midiSignal ? 'm' : type == valueSignal ? 'v' : 'u';
        // Room enough for the letter, the dot, the ten digits of the largest int and the
        // terminator; the index is not negative here.
        char key[24];
        std::snprintf (key, sizeof (key), "%c.%d", letter, index);

        for (int i = 0; i < keys.size(); ++i)
            if (keys.getReference (i) == juce::StringRef (key))
                return i;

        return -1;
    }

    const long long audioCount = isInput ? getNumAudioIns() : getNumAudioOuts();
    const long long midiCount  = isInput ? getNumMidiIns()  : getNumMidiOuts();

    // Summed wide: a huge index must not overflow into a valid number.
    long long global = index;
    // With 2 audio and 1 MIDI inputs, MIDI index 0 is pin 2 and value index 0 is pin 3; an audio
    // index is already the pin number.
    if (type == midiSignal)
        global += audioCount;
    else if (type == valueSignal)
        global += audioCount + midiCount;

    return global <= std::numeric_limits<int>::max() ? (int) global : -1;
}

//==============================================================================
// Activity

double InternalPlugin::getPinActivity (int globalPin, bool isInput) const noexcept
{
    // The value is the display time left in milliseconds: an event sets it to the full hold and
    // each quiet frame takes off its own length. A pin out of range reads as 0.
    if (! isValidPin (globalPin))
        return 0.0;

    return activitySlot (globalPin, isInput ? 0 : 1).load (std::memory_order_relaxed);
}

void InternalPlugin::setPinActivity (int globalPin, bool isInput, double ms) noexcept
{
    if (isValidPin (globalPin))
        activitySlot (globalPin, isInput ? 0 : 1).store ((float) ms, std::memory_order_relaxed);
}

int InternalPlugin::firstPinOfKind (SignalType type, bool isInput) const noexcept
{
    // Unkeyed pins number audio, then MIDI, then values; -1 when that is out of range.
    const int audio = isInput ? getNumAudioIns() : getNumAudioOuts();
    // Types other than MIDI get the answer for values. With 2 audio and 1 MIDI pins, MIDI starts
    // at 2 and values at 3. This asks the block for its counts, where runFrame() uses the cached
    // ones.
    if (type == midiSignal)
        return pinAfter (audio, 0);

    return pinAfter (audio, isInput ? getNumMidiIns() : getNumMidiOuts());
}

// Inlined into the frame: four calls per block add up over a graph of hundreds of blocks.
template <typename Buffers>
forcedinline void InternalPlugin::updateActivity (const Buffers& buffers, int count, SignalType type, int firstPin,
                                                  float elapsedMs, bool isInput) noexcept
{
    const size_t direction = isInput ? 0 : 1;

    // With pin keys every pin has the position its key was given; without, a kind's pins are
    // numbered in one run from firstPin (-1: not numbered, so no pin of the kind shows activity).
    const bool keyed = (isInput ? frame.inputsKeyed : frame.outputsKeyed).load (std::memory_order_relaxed);
    // The pin count may be larger than the list handed in; the smaller of the two keeps list[i]
    // below within bounds.
    count = juce::jmin (count, buffers.size());

    if (! keyed)
    {
        if (! isValidPin (firstPin))
            return;
        // Keeps firstPin + i below maxGlobalPins for every i in the loop, so the unkeyed path
        // needs no test for each pin.
        count = juce::jmin (count, maxGlobalPins - firstPin);
    }

    const auto* keys = keyed ? (*keyedPins)[direction * 2 + (type == valueSignal ? 1 : 0)].data() : nullptr;
    const auto* list = buffers.begin();
    constexpr auto hold = (float) activityHoldMs;

    for (int i = 0; i < count; ++i)
    {
        // A keyed pin whose index is beyond the table has no stored position and shows no
        // activity.
        const int pin = keys == nullptr ? firstPin + i
                      : i < maxKeyedPinsPerKind ? keys[i].load (std::memory_order_relaxed) : -1;
        if (pin < 0)
            continue;

        const auto* buffer = list[i];
        bool hasEvent = false;
        // The byte size answers in one read whether there is any event; counting MIDI events would
        // walk through the buffer.
        if constexpr (std::is_same_v<Buffers, MidiBuffers>)
            hasEvent = buffer != nullptr && buffer->data.size() > 0;
        else
            hasEvent = buffer != nullptr && buffer->getUsed() > 0;

        // A quiet pin whose display has run out stays untouched: no store, no dirtied line.
        auto& slot = activitySlot (pin, direction);
        const float before = slot.load (std::memory_order_relaxed);
        if (hasEvent)
        {
            // A pin that gets events in every frame already holds the full time, so it is not
            // written again.
            if (before != hold)
                slot.store (hold, std::memory_order_relaxed);
        }
        else if (before != 0.0f)
        {
            // Counts down and stops at 0. In frames of 512 samples at 48000 Hz, about 10.67 ms
            // each, 25 ms left becomes 14.33, then 3.67, then 0.
            slot.store (juce::jmax (before - elapsedMs, 0.0f), std::memory_order_relaxed);
        }
    }
}

void InternalPlugin::refreshPinLayout() noexcept
{
    // Clamped before the narrowing to short, so a negative or huge count cannot turn into a
    // different valid one.
    auto store = [] (std::atomic<short>& count, int n) { count.store ((short) clampPinCount (n), std::memory_order_relaxed); };
    store (frame.audioIns, getNumAudioIns());
    store (frame.audioOuts, getNumAudioOuts());
    store (frame.midiIns, getNumMidiIns());
    store (frame.midiOuts, getNumMidiOuts());
    store (frame.valueIns, getNumValueIns());
    store (frame.valueOuts, getNumValueOuts());
    // Stored last, with release: a frame that reads it as true with acquire also sees the six
    // counts above.
    frame.layoutKnown.store (true, std::memory_order_release);
}

// Remembers the last result, as block size and sample rate seldom change between frames, and
// divides again only when one of them does. 512 samples at 48000 Hz give about 10.67 ms; a rate of
// 0 gives 0, so displays hold still rather than divide by zero.
forcedinline float InternalPlugin::elapsedMsFor (int numSamples) noexcept
{
    const auto sampleRate = (float) getSampleRate();

    if (numSamples != frame.elapsedSamples || sampleRate != frame.elapsedRate)
    {
        frame.elapsedSamples = numSamples;
        frame.elapsedRate = sampleRate;
        frame.elapsedMs = sampleRate > 0.0f ? (float) (numSamples * 1000.0 / sampleRate) : 0.0f;
    }

    return frame.elapsedMs;
}

void InternalPlugin::processStatuses (const MidiBuffers& buffers, int numSamples, bool isInput) noexcept
{
    // The bypassed path's way into updateActivity(). It does nothing while the activity display is
    // off.
    if (isPortsActivityEnabled())
        updateActivity (buffers, isInput ? getNumMidiIns() : getNumMidiOuts(), midiSignal,
                        firstPinOfKind (midiSignal, isInput), elapsedMsFor (numSamples), isInput);
}

void InternalPlugin::processStatuses (const ValueBuffers& buffers, int numSamples, bool isInput) noexcept
{
    if (isPortsActivityEnabled())
        updateActivity (buffers, isInput ? getNumValueIns() : getNumValueOuts(), valueSignal,
                        firstPinOfKind (valueSignal, isInput), elapsedMsFor (numSamples), isInput);
}

//==============================================================================
// The frame

void InternalPlugin::drainPendingZeroEvents() noexcept
{
    // Nearly every block owes nothing: one relaxed load tells, and the exchange runs only then.
    if (! frame.anyPendingZero.load (std::memory_order_relaxed)
        || ! frame.anyPendingZero.exchange (false, std::memory_order_acq_rel))
        return;

    // The overall flag was taken before this scan. A disconnect arriving meanwhile raises it again
    // after setting its slot, so a slot already passed is picked up by the next frame.
    const int n = juce::jmin (numPendingZeroSlots, internalValueBuffers.size());
    for (int i = 0; i < n; ++i)
    {
        // Pairs with the release store in onPortDisconnected().
        if (! pendingZeroEvents[(size_t) i].load (std::memory_order_relaxed)
            || ! pendingZeroEvents[(size_t) i].exchange (false, std::memory_order_acq_rel))
            continue;

        auto* buffer = internalValueBuffers.getUnchecked (i);
        const int numEvents = buffer->getNumEvents();
        // Places the 0 after what is already waiting: after a last event at 12.0 it goes to 13.0,
        // and in an empty buffer to 0.0. If the sum is not finite, the next line uses 0.0.
        const double time = numEvents > 0 ? buffer->getTime (numEvents - 1) + 1.0 : 0.0;
        buffer->addEvent (0.0, std::isfinite (time) ? time : 0.0);
    }
}

// One frame of the block; values is null for the forms without value buffers. The order matters:
// the same buffers carry the inputs in and the outputs out, so the input pins are measured before
// processBlockInternal() and the output pins after it.
template <typename FloatType>
void InternalPlugin::runFrame (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers* values)
{
    DEDUVAVE_ASSERT_AUDIO_THREAD;
    const int numSamples = audio.getNumSamples();

    // Take the one-shot flag before the owed events: a hook publishes the event first, so a
    // run this flag grants always finds its event.
    const bool runOnce = frame.processOnce.load (std::memory_order_relaxed)
                         && frame.processOnce.exchange (false, std::memory_order_acq_rel);
    drainPendingZeroEvents();

    // prepareToPlay() normally fills the counts; this covers a frame that comes before it.
    if (! frame.layoutKnown.load (std::memory_order_acquire))
        refreshPinLayout();

    // Read once for the whole frame. Read again further down, it could have been switched on in
    // between, and the outputs would be measured with an elapsed time of 0.
    const bool showActivity = frame.portsActivityEnabled.load (std::memory_order_relaxed);
    const float elapsedMs = showActivity ? elapsedMsFor (numSamples) : 0.0f;

    // Unkeyed pins number audio, then MIDI, then values.
    const int midiIns = frame.midiIns.load (std::memory_order_relaxed);
    // Without value buffers the count is taken as 0, which also keeps the null pointer from being
    // dereferenced below.
    const int valueIns = values != nullptr ? frame.valueIns.load (std::memory_order_relaxed) : 0;

    if (showActivity && (midiIns > 0 || valueIns > 0))
    {
        const int audioIns = frame.audioIns.load (std::memory_order_relaxed);
        if (midiIns > 0)
            updateActivity (midi, midiIns, midiSignal, audioIns, elapsedMs, true);
        if (valueIns > 0)
            updateActivity (*values, valueIns, valueSignal, pinAfter (audioIns, midiIns), elapsedMs, true);
    }

    // The one-shot lets an inactive block run a single frame, so that the 0 owed by a removed
    // value wire gets to processBlockInternal(). Without it an inactive block gives out silence
    // and no events.
    if (! runOnce && ! isActive())
    {
        clearAll (audio, midi, values);
        return;
    }

    if (values != nullptr)
        processBlockInternal (audio, midi, *values);
    else
        processBlockInternal (audio, midi);

    if (showActivity)
    {
        const int midiOuts = frame.midiOuts.load (std::memory_order_relaxed);
        const int valueOuts = values != nullptr ? frame.valueOuts.load (std::memory_order_relaxed) : 0;

        if (midiOuts > 0 || valueOuts > 0)
        {
            const int audioOuts = frame.audioOuts.load (std::memory_order_relaxed);
            if (midiOuts > 0)
                updateActivity (midi, midiOuts, midiSignal, audioOuts, elapsedMs, false);
            if (valueOuts > 0)
                updateActivity (*values, valueOuts, valueSignal, pinAfter (audioOuts, midiOuts), elapsedMs, false);
        }
    }
}

template <typename FloatType>
void InternalPlugin::clearAll (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers* values)
{
    // clearBuffers() comes here without the test made in runFrame(), so an active block's buffers
    // must be left as they are.
    if (isActive())
        return;

    const int numSamples = audio.getNumSamples();

    // clear() zeroes only when the buffer is not already flagged clear, then flags it.
    audio.clear();
    clearEventBuffers (midi, values, numSamples);
}

void InternalPlugin::clearEventBuffers (MidiBuffers& midi, ValueBuffers* values, int numSamples) noexcept
{
    // Removes the events of this block's window rather than emptying the buffers outright. Null
    // entries are skipped in both lists.
    for (auto* m : midi)
        if (m != nullptr)
            MidiBufferWriter::removeWindow (*m, 0, numSamples);   // keeps the storage

    if (values != nullptr)
        for (auto* v : *values)
            if (v != nullptr)
                v->removeWindow (0.0, numSamples);   // the whole block window, n - 1 < t < n included
}

template <typename FloatType>
void InternalPlugin::runBypassed (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers* values)
{
    DEDUVAVE_ASSERT_AUDIO_THREAD;
    const int numSamples = audio.getNumSamples();

    // Activity is taken before the events are removed below, so input pins still light up on a
    // bypassed block. Owed zeros and the one-shot run are not consumed here; they wait for the
    // next runFrame().
    if (values != nullptr && getNumValueIns() > 0)
        processStatuses (*values, numSamples, true);
    if (getNumMidiIns() > 0)
        processStatuses (midi, numSamples, true);

    // The audio is left alone: it passes through in place.
    clearEventBuffers (midi, values, numSamples);
}

MidiBuffers& InternalPlugin::wrapSingle (juce::MidiBuffer& buffer) noexcept
{
    // The list is a member used again by each call, so the returned reference holds only until the
    // next one. It borrows the caller's buffer, and clearQuick() keeps the reserved storage, so
    // the audio thread does not allocate.
    singleMidiBuffer.clearQuick();
    singleMidiBuffer.add (&buffer);   // storage for one entry is reserved at construction
    return singleMidiBuffer;
}

void InternalPlugin::processBlock (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)   { runFrame (a, m, &v); }
void InternalPlugin::processBlock (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v)  { runFrame (a, m, &v); }
// With null for the values, runFrame() leaves the value pins out and calls the
// processBlockInternal() form that has no value buffers.
void InternalPlugin::processBlock (juce::AudioBuffer<float>& a, MidiBuffers& m)                    { runFrame (a, m, nullptr); }
void InternalPlugin::processBlock (juce::AudioBuffer<double>& a, MidiBuffers& m)                   { runFrame (a, m, nullptr); }
void InternalPlugin::processBlock (juce::AudioBuffer<float>& a, juce::MidiBuffer& m)               { runFrame (a, wrapSingle (m), nullptr); }
void InternalPlugin::processBlock (juce::AudioBuffer<double>& a, juce::MidiBuffer& m)              { runFrame (a, wrapSingle (m), nullptr); }

void InternalPlugin::processBlockBypassed (juce::AudioBuffer<float>& a, MidiBuffers& m)                   { runBypassed (a, m, nullptr); }
void InternalPlugin::processBlockBypassed (juce::AudioBuffer<double>& a, MidiBuffers& m)                  { runBypassed (a, m, nullptr); }
void InternalPlugin::processBlockBypassed (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)  { runBypassed (a, m, &v); }
void InternalPlugin::processBlockBypassed (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) { runBypassed (a, m, &v); }
void InternalPlugin::processBlockBypassed (juce::AudioBuffer<float>& a, juce::MidiBuffer& m)              { runBypassed (a, wrapSingle (m), nullptr); }
void InternalPlugin::processBlockBypassed (juce::AudioBuffer<double>& a, juce::MidiBuffer& m)             { runBypassed (a, wrapSingle (m), nullptr); }

// A block that handles no values need override only the shorter form: the longer one drops the
// value buffers and passes on to it.
void InternalPlugin::processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers&)  { processBlockInternal (a, m); }
void InternalPlugin::processBlockInternal (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers&) { processBlockInternal (a, m); }
// The default leaves the buffers untouched, so an active block that overrides nothing passes its
// input through.
void InternalPlugin::processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&)                     {}
void InternalPlugin::processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&)                    {}

void InternalPlugin::clearBuffers (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)  { clearAll (a, m, &v); }
void InternalPlugin::clearBuffers (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) { clearAll (a, m, &v); }

// Moves the events of each input pin into the block's own buffer of the same index. The shared
// buffers are emptied on the way, so the block can write its outputs there without mixing them
// with its inputs. Inputs without a shared buffer are skipped, and those without an internal one
// still have their events removed.
template <typename FloatType>
void InternalPlugin::intake (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    const int numSamples = audio.getNumSamples();

    for (int i = 0; i < getNumMidiIns(); ++i)
    {
        auto* source = midi[i];
        auto* internal = internalMidiBuffers[i];
        if (source == nullptr)
            continue;

        if (internal != nullptr)
            MidiBufferWriter::moveWindow (*source, *internal, numSamples, inputMidiRoom);
        else
            MidiBufferWriter::removeWindow (*source, 0, numSamples);
    }

    for (int i = 0; i < getNumValueIns(); ++i)
    {
        auto* source = values[i];
        auto* internal = internalValueBuffers[i];
        if (source == nullptr)
            continue;

        if (internal != nullptr)
        {
            for (int k = 0; k < source->getNumEvents(); ++k)
            {
                const double t = source->getTime (k);
                // Only events inside this block are kept: with 64 samples, one at 63.5 is taken
                // and one at 64.0 is not. A time that is NaN fails both tests. The clearQuick()
                // below then drops whatever was not taken.
                if (t >= 0.0 && t < numSamples)
                    internal->addEvent (source->getData() + 2 * k + 1, t);
            }

            // Looks at the last event in the internal buffer, not just at those taken now, so a 0
            // put there by drainPendingZeroEvents() counts as well. If the buffer is empty, the
            // earlier last value stays.
            if (const int n = internal->getNumEvents(); n > 0)
            {
                // One entry per value input, made with the pins: never grown here.
                if (i < lastValues.size())
                    lastValues.setUnchecked (i, internal->getValue (n - 1));
            }
        }

        source->clearQuick();
    }
}

void InternalPlugin::reserveInputRoom (int bytes, int doubles)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // Room only grows: asking for 1024 after 4096 keeps 4096. Buffers are enlarged here, ahead of
    // time, because intake() fills them in the frame, where an allocation could hold up the audio.
    inputMidiRoom = std::max (inputMidiRoom, bytes);
    inputValueRoom = std::max (inputValueRoom, doubles);

    for (auto* buffer : internalMidiBuffers)
        buffer->ensureSize ((size_t) inputMidiRoom);

    for (auto* buffer : internalValueBuffers)
        buffer->ensureCapacity (inputValueRoom);
}

void InternalPlugin::takeInputs (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)  { intake (a, m, v); }
void InternalPlugin::takeInputs (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) { intake (a, m, v); }

void InternalPlugin::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    // The frame works from cached counts, so a change in the number of pins since the last prepare
    // is taken over here.
    refreshPinLayout();

    // Some blocks are MIDI collectors as well; JUCE requires a collector to be reset with the
    // sample rate before it is used.
    if (auto* collector = dynamic_cast<juce::MidiMessageCollector*> (this))
        collector->reset (sampleRate);
}

//==============================================================================
// Connections

int InternalPlugin::getConnectionCount (int globalPin, bool isInput) const noexcept
{
    // Counts every wire reported through onPortConnected(), whatever the state of the block at its
    // other end; a pin out of range has 0.
    return isValidPin (globalPin) ? (isInput ? connections->inputs : connections->outputs)[(size_t) globalPin] : 0;
}

int InternalPlugin::getActiveConnectionCount (int globalPin, bool isInput) const noexcept
{
    // Counts the wires that updatePortConnectionStatus() was told lead to an active block, so it
    // can differ from the plain wire count.
    return isValidPin (globalPin) ? (isInput ? connections->activeInputs : connections->activeOutputs)[(size_t) globalPin] : 0;
}

void InternalPlugin::onPortConnected (int index, bool isInput, SignalType type)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    const int key = mapPortNumOfTypeToGlobalPortNum (index, type, isInput);
    // A pin that does not exist, such as one whose key is missing from the list, is left uncounted
    // instead of writing outside the arrays.
    if (isValidPin (key))
        ++(isInput ? connections->inputs : connections->outputs)[(size_t) key];
}

void InternalPlugin::onPortDisconnected (int index, bool isInput, SignalType type)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    const int key = mapPortNumOfTypeToGlobalPortNum (index, type, isInput);
    if (! isValidPin (key))
        return;

    auto& count = (isInput ? connections->inputs : connections->outputs)[(size_t) key];
    // Kept from before the decrement, since a count of 0 afterwards could mean either that the
    // last wire went (1 to 0) or that there was none (0 stays 0).
    const int before = count;
    count = juce::jmax (before - 1, 0);

    // Only the removal of the last counted wire owes the input a 0; a disconnect reported
    // again for a pin with no wires left changes nothing.
    if (isInput && type == valueSignal && before == 1 && index >= 0
        && index < juce::jmin (numPendingZeroSlots, internalValueBuffers.size()))
    {
        // The slot goes first, then the overall flag, then the one-shot; runFrame() reads them in
        // reverse order. With the one-shot stored first, an inactive block could use up its single
        // run before the 0 was there. The slot is indexed by the value input's own number, not by
        // the global pin in key.
        pendingZeroEvents[(size_t) index].store (true, std::memory_order_release);
        frame.anyPendingZero.store (true, std::memory_order_release);
        frame.processOnce.store (true, std::memory_order_release);
    }
}

void InternalPlugin::updatePortConnectionStatus (int index, bool isInput, SignalType type, bool connected, bool peerActive)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // An inactive peer is left out both when adding and when removing, so a caller taking a count
    // back must pass the peer state it was added with.
    if (! peerActive)
        return;

    const int key = mapPortNumOfTypeToGlobalPortNum (index, type, isInput);
    if (! isValidPin (key))
        return;

    auto& count = (isInput ? connections->activeInputs : connections->activeOutputs)[(size_t) key];
    // A removal that was not matched by an earlier count stops at 0 instead of going negative.
    count = connected ? count + 1 : juce::jmax (count - 1, 0);
}

//==============================================================================
// Descriptions and buses

juce::PluginDescription InternalPlugin::getPluginDescription (const juce::String& typeName, bool hasMidiIn,
                                                              bool hasMidiOut, const juce::String& category)
{
    juce::PluginDescription d;
    d.name = typeName;
    d.descriptiveName = typeName;
    d.fileOrIdentifier = typeName;
    d.pluginFormatName = "Internal";

    // A category passed in wins; the MIDI flags decide only when it is empty.
    if (category.isNotEmpty())
        d.category = category;
    else if (hasMidiIn && hasMidiOut)
        d.category = "MIDI Transformer";
    else if (hasMidiIn)
        d.category = "MIDI Monitor";
    else if (hasMidiOut)
        d.category = "MIDI Generator";
    else
        d.category = "Core";

    d.manufacturerName = "Deduvave";
    d.version = "1.5.3";
    // Hashes the category as passed in, not the one derived above. With an empty category the id
    // depends on the name alone, so a change in MIDI pins alters the category shown but not the
    // id.
    d.uniqueId = d.deprecatedUid = (typeName + category).hashCode();
    d.isInstrument = hasMidiIn && hasMidiOut;
    d.numInputChannels = 0;
    d.numOutputChannels = 0;
    // A default Time is the epoch, so the description comes out the same on every run.
    d.lastFileModTime = juce::Time();
    d.lastInfoUpdateTime = juce::Time();
    d.hasSharedContainer = false;
    return d;
}

juce::PluginDescription InternalPlugin::getPluginDescriptionX() const
{
    // The empty category makes the present MIDI pins decide it.
    return getPluginDescription (name, getNumMidiIns() > 0, getNumMidiOuts() > 0, {});
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description = getPluginDescriptionX();
}

bool InternalPlugin::canApplyBusCountChange (bool isInput, bool isAdding, BusProperties& outProperties)
{
    // Removing a bus needs no properties, so outProperties is left as it was.
    if (! isAdding)
        return true;

    // Named by the number it will have: with two input buses present, the new one is "Input 3".
    outProperties.busName = juce::String (isInput ? "Input " : "Output ") + juce::String (getBusCount (isInput) + 1);
    outProperties.defaultLayout = juce::AudioChannelSet::mono();
    outProperties.isActivatedByDefault = true;
    return true;
}

//==============================================================================
// State

juce::String InternalPlugin::stateTagFor (const juce::String& blockName)
{
    return BlockStateFormat::tagFor (blockName);
}

juce::String InternalPlugin::getStateTag() const
{
    return stateTagFor (name);
}

void InternalPlugin::addStateInformation (juce::XmlElement& element)
{
    BlockStateFormat::write (*this, *this, element);
}

std::unique_ptr<juce::XmlElement> InternalPlugin::parseStateBlob (const void* data, int sizeInBytes)
{
    return BlockStateFormat::parse (data, sizeInBytes);
}

void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // The root tag carries the block type; setStateInformation() compares it, ignoring case,
    // before it reads anything.
    juce::XmlElement element (getStateTag());
    addStateInformation (element);
    copyXmlToBinary (element, destData);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // Null when the data does not parse, so it is tested before the tag is looked at.
    const auto element = parseStateBlob (data, sizeInBytes);

    // A blob that does not parse, or that another block type wrote, changes nothing.
    if (element != nullptr && element->getTagName().equalsIgnoreCase (getStateTag()))
        BlockStateFormat::read (*this, *this, *element);

    // Blocks whose pins follow their properties rebuild them now, whatever was read.
    changePins ({});
}

juce::String InternalPlugin::changePins (const juce::String& removedPinKey)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;

    // A block without a ports hook has fixed pins as far as this call goes: no hold, no rebuild,
    // and an empty result.
    if (customActions == nullptr || ! customActions->portsHook)
        return {};

    // Comes before the hook, which may alter pins the graph is still rendering with. A block that
    // is in no node skips this and just runs its hook.
    if (owningNode != nullptr)
        owningNode->holdForPinChange();

    const auto result = customActions->portsHook (removedPinKey);

    // On the message thread the graph rebuilds at once: the block is silent for no callback.
    if (owningNode != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        if (auto* graph = owningNode->getRenderingGraph(); graph != nullptr && graph->isPreparedToRender())
            graph->rebuildNow();

    // The hook's text is returned whether or not a rebuild took place; off the message thread, or
    // with a graph not prepared to render, none is made here.
    return result;
}

} // namespace deduvave
