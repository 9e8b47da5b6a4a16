/*
 * Turns the bytes of a standard MIDI file into flat tables that a player can step through without
 * parsing. read fetches the bytes and hands them to parse, which drops zero tempos, converts ticks
 * to seconds, then copies each non-meta message into one shared byte array and records where it
 * lies. On failure both return null and leave a sentence in problem.
 */
#include "blocks/timing/LoadedMidiFile.h"

#include "formats/FileLimits.h"

#include <algorithm>

namespace deduvave
{

namespace
{
    bool isZeroTempo (const juce::MidiMessage& m)
    {
        return m.isTempoMetaEvent() && m.getTempoSecondsPerQuarterNote() <= 0.0;
    }
}

std::unique_ptr<const LoadedMidiFile> LoadedMidiFile::read (const juce::File& file, juce::String& problem)
{
    // A folder is called one by the read below.
    if (! file.exists())
    {
        problem = "The MIDI file \"" + file.getFullPathName() + "\" cannot be found.";
        return nullptr;
    }
    // A regular file of bounded size only: a pipe would block, a device never end.
    juce::MemoryBlock data;
    if (const auto read = FileLimits::read (file, FileLimits::Kind::midiFile, data); read.failed())
    {
        problem = read.getErrorMessage() + ".";
        return nullptr;
    }
    return parse (data, file.getFileName(), problem);
}

std::unique_ptr<const LoadedMidiFile> LoadedMidiFile::parse (const juce::MemoryBlock& data, const juce::String& name, juce::String& problem)
{
    juce::MidiFile midi;
    juce::MemoryInputStream stream (data, false);
    // No made-up note-offs: the file plays exactly as written.
    if (! midi.readFrom (stream, false))
    {
        problem = "The file \"" + name + "\" is not a complete standard MIDI file: it is damaged or cut off.";
        return nullptr;
    }

    // A tempo of 0 would stop the file's clock; such a change is ignored.
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        auto& track = const_cast<juce::MidiMessageSequence&> (*midi.getTrack (t));
        // Runs backwards so that a deletion does not shift the events still to be visited.
        for (int i = track.getNumEvents(); --i >= 0;)
            if (isZeroTempo (track.getEventPointer (i)->message))
                track.deleteEvent (i, false);
    }
    // Must follow the removal above, because the conversion reads the tempo events that are left.
    midi.convertTimestampTicksToSeconds();

    std::unique_ptr<LoadedMidiFile> loaded (new LoadedMidiFile());
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto& sequence = *midi.getTrack (t);
        Track track;
        for (const auto* holder : sequence)
        {
            const auto& m = holder->message;
            const double time = m.getTimeStamp();
            track.lastTime = std::max (track.lastTime, time);
            // The removal above keeps this from dividing by zero; 0.5 s per quarter note gives 120
            // bpm.
            if (m.isTempoMetaEvent())
                loaded->tempoChanges.push_back ({ time, 60.0 / m.getTempoSecondsPerQuarterNote() });
            if (m.isMetaEvent())
                continue;   // file bookkeeping, never sent: 0xFF on the wire is System Reset
            // The offset is taken before the bytes are appended: two 3-byte messages get 0 and 3.
            // Offsets stay valid when the array grows, as pointers would not.
            track.events.push_back ({ time, (int) loaded->bytes.size(), m.getRawDataSize() });
            loaded->bytes.insert (loaded->bytes.end(), m.getRawData(), m.getRawData() + m.getRawDataSize());
        }
        loaded->end = std::max (loaded->end, track.lastTime);
        loaded->tracks.push_back (std::move (track));
    }
    // Changes were gathered track by track; a stable sort keeps that order among changes at the
    // same time.
    std::stable_sort (loaded->tempoChanges.begin(), loaded->tempoChanges.end(),
                      [] (const TempoChange& a, const TempoChange& b) { return a.time < b.time; });
    return loaded;
}

// A binary search, so events must be in time order. With times 0.0, 0.5, 0.5 and 1.0, a time of
// 0.5 gives 1 and 1.2 gives 4.
size_t LoadedMidiFile::firstAtOrAfter (const Track& track, double time) noexcept
{
    const auto it = std::lower_bound (track.events.begin(), track.events.end(), time,
                                      [] (const Event& e, double t) { return e.time < t; });
    return (size_t) (it - track.events.begin());
}

} // namespace deduvave
