/*
 * Passes MIDI through the block and records what the filters admit. The audio thread cuts each
 * message into fixed-size pieces and pushes them into a queue; on the message thread collect puts
 * them together again, into the capture for the MIDI file and, when marked for it, the list for
 * the editor's log. Whatever reads or clears the capture calls collect first, so messages still
 * queued are included. A generation number carried by each piece keeps the two threads in
 * agreement about which side of a clear a message belongs to. Parameters and filter flags are
 * atomics that either thread may read.
 */
#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "blocks/curve_monitor/CaptureFile.h"
#include "blocks/curve_monitor/MidiMonitorEditor.h"

#include "engine/events/EventCapacity.h"
#include "engine/threads/ThreadChecks.h"

#include <cmath>
#include <limits>

namespace deduvave
{

namespace
{
    // Indexed by parameter number, like the two name lists below, so the three must keep the same
    // order and length.
    constexpr float parameterDefaults[] { 0.61f, 0.52f, 0.11f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    const char* const parameterNames[] { "Hue", "Saturation", "Brightness", "Contrast", "Power", "Thru", "ShowBytes",
                                         "WordWrap", "ShowTime", "TimeMode", "TicksPerBeat", "FramesPerSec" };
    // These are the attribute names in the saved state: after renaming one, a state saved before
    // would no longer be found under it and the current value would stay.
    const char* const stateNames[] { "Hue", "Sat", "Bri", "Contrast", "Power", "Thru", "ShowBytes",
                                     "WordWrap", "ShowTime", "TimeMode", "TicksPerBeat", "FramesPerSec" };
}

MidiMonitorPlugin::MidiMonitorPlugin()
    : BlockType (typeName, 1, 1, { "Input signal" }, { "Thru output" }, { "In" }, { "Thru" })
{
    for (int i = 0; i < numStored; ++i)
        parameters[(size_t) i].store (parameterDefaults[i]);
    for (auto& flag : filterFlags)
        flag.store (true);

    // Only spares the first reallocations; the capture may grow on to captureLimit.
    capture.reserve (4096);
    if (! loadDefaultFxb())
        loadDefaultProgramFile();

    // The audio thread's pieces are collected even while no editor is open.
    startTimer (100);
}

MidiMonitorPlugin::~MidiMonitorPlugin()
{
    stopTimer();
}

juce::AudioProcessorEditor* MidiMonitorPlugin::createEditor()
{
    return new MidiMonitorEditor (*this);
}

// A copy of the flags, so that a caller going through many messages judges them by the same set.
MonitorFilters MidiMonitorPlugin::getFilters() const noexcept
{
    MonitorFilters f;
    for (int g = 0; g < MonitorFilters::numGroups; ++g)
        f.on[(size_t) g] = filterFlags[(size_t) g].load (std::memory_order_relaxed);
    return f;
}

//==============================================================================
// Numbered parameters

float MidiMonitorPlugin::getParameter (int index)
{
    if (juce::isPositiveAndBelow (index, (int) numStored))
        return parameters[(size_t) index].load (std::memory_order_relaxed);
    // Numbers past the stored ones but below numParameters read as 1 and cannot be set; anything
    // else reads as 0.
    return juce::isPositiveAndBelow (index, (int) numParameters) ? 1.0f : 0.0f;
}

void MidiMonitorPlugin::setParameter (int index, float value)
{
    if (juce::isPositiveAndBelow (index, (int) numStored))
        parameters[(size_t) index].store (value, std::memory_order_relaxed);
    // Announced for any index. The listeners are called later on the message thread, not from
    // inside this call.
    parameterChanges.sendChangeMessage();
}

const juce::String MidiMonitorPlugin::getParameterName (int index)
{
    return juce::isPositiveAndBelow (index, (int) numStored) ? juce::String (parameterNames[index]) : juce::String();
}

const juce::String MidiMonitorPlugin::getParameterText (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) numStored))
        return {};
    const float v = getParameter (index);
    // Parameters up to contrast read as whole percent, 0.61 as "61"; the others as plain numbers.
    if (index <= contrast)
        return juce::String (juce::roundToInt (v * 100.0f));
    char text[32];
    std::snprintf (text, sizeof (text), "%g", (double) v);
    return text;
}

//==============================================================================
// State

void MidiMonitorPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml ("MIDIMONITORBLOCK");
    BlockStateFormat::write (*this, *this, xml);
    xml.setAttribute ("pluginVersion", 1);
    for (int i = 0; i < numStored; ++i)
        xml.setAttribute (stateNames[i], (double) getParameter (i));
    xml.setAttribute ("MaxLines", maxLines.load());
    for (int g : { MonitorFilters::notes, MonitorFilters::cc, MonitorFilters::pitchWheel, MonitorFilters::programChange,
                   MonitorFilters::channelPressure, MonitorFilters::polyAftertouch, MonitorFilters::clock,
                   MonitorFilters::sysEx, MonitorFilters::other })
        xml.setAttribute (MonitorFilters::stateNames[g], isOn ((MonitorFilters::Group) g) ? 1 : 0);
    xml.setAttribute ("uiWidth", uiWidth);
    xml.setAttribute ("uiHeight", uiHeight);
    copyXmlToBinary (xml, destData);
}

void MidiMonitorPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    ZidAudioProcessor::setStateInformation (data, sizeInBytes);

    const auto xml = BlockStateFormat::parse (data, sizeInBytes);
    // With another block's tag, or data that does not parse, the settings handled below stay as
    // they are.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("MIDIMONITORBLOCK"))
        return;

    for (int i = 0; i < numStored; ++i)
    {
        // A missing attribute keeps the current value.
        const double v = xml->getDoubleAttribute (stateNames[i], (double) getParameter (i));
        // A value that is no number at all would stick every comparison, and one beyond a
        // float's range becomes infinite (saved so, it would not read back): the current one stays.
        if (std::abs (v) <= (double) std::numeric_limits<float>::max())
            parameters[(size_t) i].store ((float) v);
    }
    // Not limited here; the editor moves it into its slider's range when it next reads the
    // settings.
    maxLines = xml->getIntAttribute ("MaxLines", maxLines.load());
    // Unlike the parameters, a filter missing from the state is switched on instead of keeping its
    // current setting.
    for (int g = 0; g < MonitorFilters::numGroups; ++g)
        setOn ((MonitorFilters::Group) g, xml->getBoolAttribute (MonitorFilters::stateNames[g], true));
    uiWidth = xml->getIntAttribute ("uiWidth", uiWidth);
    uiHeight = xml->getIntAttribute ("uiHeight", uiHeight);
    // The parameters were stored directly, without setParameter, so listeners have to be told
    // here.
    parameterChanges.sendChangeMessage();
}

//==============================================================================
// Audio thread

void MidiMonitorPlugin::refreshPosition() noexcept
{
    // Both the play head and its position can be absent; the function then falls through to 120
    // BPM, 4/4 and a position counted from samples.
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            positionTempo = position->getBpm().orFallback (120.0);
            // Without a position from the host, samples are converted at 120 BPM: 48000 samples at
            // 48 kHz are 2 quarter notes. The floor of 1 avoids a division by zero while no sample
            // rate is set.
            positionQuarters = position->getPpqPosition().orFallback ((double) samplesSinceReset * 120.0 / (juce::jmax (1.0, getSampleRate()) * 60.0));
            const auto signature = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
            timeSigNumerator.store (signature.numerator, std::memory_order_relaxed);
            timeSigDenominator.store (signature.denominator, std::memory_order_relaxed);
            // The negated comparison also catches a tempo that is not a number, which an ordinary
            // "<= 0" would let through.
            if (! (positionTempo > 0.0) || ! std::isfinite (positionTempo))
                positionTempo = 120.0;
            tempo.store (positionTempo, std::memory_order_relaxed);
            return;
        }
    }

    positionTempo = 120.0;
    positionQuarters = (double) samplesSinceReset * 120.0 / (juce::jmax (1.0, getSampleRate()) * 60.0);
    tempo.store (120.0, std::memory_order_relaxed);
    timeSigNumerator.store (4, std::memory_order_relaxed);
    timeSigDenominator.store (4, std::memory_order_relaxed);
}

bool MidiMonitorPlugin::hand (const juce::uint8* bytes, int numBytes, juce::int64 tick, double stamp, bool forLog) noexcept
{
    // All pieces of a message, or none: a message is never cut short.
    const int pieces = (numBytes + Piece::bytesPerPiece - 1) / Piece::bytesPerPiece;
    // Rounded up above: one byte more than a piece holds takes two pieces. The message thread only
    // removes pieces, so the room found here cannot shrink before the pushes below.
    if (queue.getCapacity() - queue.getNumReady() < pieces)
    {
        lostInAudio.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    Piece piece;
    piece.tick = tick;
    piece.stamp = stamp;
    piece.generation = audioGeneration;
    // Repeated in each piece, so collect can check that a later piece belongs to the message it is
    // putting together.
    piece.length = (juce::uint16) numBytes;
    piece.shown = forLog;
    for (int offset = 0; offset < numBytes; offset += Piece::bytesPerPiece)
    {
        const int n = juce::jmin (Piece::bytesPerPiece, numBytes - offset);
        piece.offset = (juce::uint16) offset;
        std::memcpy (piece.bytes, bytes + offset, (size_t) n);
        queue.tryPush (piece);
    }
    return true;
}

void MidiMonitorPlugin::processMidi (int numSamples, MidiBuffers& ports) noexcept
{
    if (ports.isEmpty())
        return;

    auto& port = *ports.getUnchecked (0);
    blockCount.fetch_add (1, std::memory_order_relaxed);
    // Counts blocks for the third time mode's stamps.
    const auto blockNumber = blockCount.load (std::memory_order_relaxed);

    double cleared = 0.0;
    // Taken at the start of a block, so the messages of one block share one generation. The number
    // travels as a double, which holds 32-bit integers exactly.
    if (clearRequest.take (cleared))
    {
        audioGeneration = (juce::uint32) cleared;
        samplesSinceReset = 0;
        resetTimeBase = true;
    }

    const bool powered = getParameter (power) >= 0.5f;
    const bool passing = powered && getParameter (thru) >= 0.5f;

    if (powered)
    {
        refreshPosition();
        const double perSample = positionTempo / (juce::jmax (1.0, getSampleRate()) * 60.0);
        const bool blockStamps = getParameter (timeMode) == 1.0f;
        const bool forLog = editorOpen.load (std::memory_order_relaxed);
        const auto filters = getFilters();

        for (const auto metadata : port)
        {
            const int p = metadata.samplePosition;
            if (p < 0 || p >= numSamples || metadata.numBytes <= 0)
                continue;
            // Filters affect only the recording: a message left out here stays in the port and can
            // still leave through Thru.
            if (filters.admits (metadata.data, metadata.numBytes) < 0)
                continue;

            // After a clear, time starts with the block holding the first admitted message, so the
            // silence before it is not recorded. The position is read again because its fallback
            // depends on the sample count just reset.
            if (resetTimeBase)
            {
                samplesSinceReset = 0;
                refreshPosition();
                resetTimeBase = false;
            }

            // Sample 120 of block 7 gives 7.00012; the other modes get the position in quarter
            // notes.
            const double stamp = blockStamps ? (double) blockNumber + p * 0.000001 : positionQuarters + p * perSample;
            // 960 ticks to the quarter note: at 120 BPM and 48 kHz, sample 240 of the first block
            // is 0.01 quarter, 9.6 ticks, rounded to 10.
            const double ticks = std::round ((double) (samplesSinceReset + (juce::uint64) p) * perSample * 960.0);
            // Limited while still a double, since converting one beyond the integer's range is
            // undefined.
            hand (metadata.data, metadata.numBytes, (juce::int64) juce::jlimit (0.0, 1.0e15, ticks), stamp, forLog);
        }
    }

    // What lies inside the block leaves only through Thru; the rest stays where it is.
    if (! passing)
        port.clear (0, numSamples);

    // Counted with the power off too, so a pause keeps its length in the capture.
    samplesSinceReset += (juce::uint64) numSamples;
}

//==============================================================================
// Message thread

void MidiMonitorPlugin::collect()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    queue.popAll ([this] (const Piece& piece)
    {
        if (piece.offset == 0)
        {
            // The partly built message is kept in members, so it can be finished by a later call
            // if its pieces arrive across two passes.
            assemblingHead = piece;
            assembled = 0;
            assembling.setSize (piece.length, false);
        }
        else if (piece.offset != assembled || piece.length != assemblingHead.length)
        {
            return;   // cannot happen: pieces come whole and in order
        }

        // The last piece is usually only partly filled; this takes just the bytes that belong to
        // the message.
        const int n = juce::jmin (Piece::bytesPerPiece, (int) piece.length - piece.offset);
        assembling.copyFrom (piece.bytes, piece.offset, (size_t) n);
        assembled += n;
        if (assembled < (int) piece.length)
            return;

        // Queued before a CLEAR took effect: not part of the new capture.
        if (assemblingHead.generation != generation)
            return;

        // The message makes its own copy of the bytes, so the buffer can be reused for the next
        // one.
        const juce::MidiMessage message (assembling.getData(), (int) piece.length, 0.0);
        // When the capture is full, new messages are dropped and the old ones kept. The log has
        // its own limit and can still receive the message.
        if ((int) capture.size() < captureLimit)
            capture.push_back ({ assemblingHead.tick, message });
        else
            ++lostInCollect;

        if (assemblingHead.shown)
        {
            if ((int) shown.size() < displayLimit)
                shown.push_back ({ assemblingHead.stamp, message });
            else
                ++lostInCollect;
        }
    });
}

// Hands over the waiting log entries and leaves the list empty; the swap moves them without
// copying.
std::vector<MidiMonitorPlugin::Shown> MidiMonitorPlugin::takeShown()
{
    collect();
    std::vector<Shown> taken;
    taken.swap (shown);
    return taken;
}

void MidiMonitorPlugin::clearCapture()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    collect();
    capture.clear();
    // Messages queued from now on still carry the old number until the audio thread takes the
    // request, and collect drops them by it.
    ++generation;
    clearRequest.request ((double) generation);
}

int MidiMonitorPlugin::getNumLost() const noexcept
{
    // The audio thread counts in an atomic; the other count changes only in collect, on the
    // message thread.
    return lostInAudio.load (std::memory_order_relaxed) + lostInCollect;
}

juce::Result MidiMonitorPlugin::writeMidiFile (const juce::File& file)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    collect();

    // The written copy gets the track's name; the capture stays as it is.
    juce::MidiMessageSequence track;
    // Ticks are capped at the largest int, so very late events share one time instead of
    // overflowing.
    for (const auto& c : capture)
        track.addEvent (CaptureFile::storable (c.message), (double) juce::jmin<juce::int64> (c.tick, std::numeric_limits<int>::max()));
    // Added last, but the sequence sorts by time, so it goes in at tick 0, ahead of later events.
    track.addEvent (juce::MidiMessage::textMetaEvent (3, "midiMonitor"), 0.0);
    return CaptureFile::writeMidi (track, file);
}

} // namespace deduvave
