#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <vector>

namespace deduvave
{

/** A standard MIDI file read whole, ready to play: per track, the events that go out on the
    wire (channel and system-exclusive messages, never meta events) with their times in seconds
    from the start of the file, and the file's tempo changes.

    Built on a thread other than the audio thread, then only read: the player's audio thread
    reads it without allocating. */
class LoadedMidiFile
{
public:
    struct Event
    {
        double time = 0.0;   // seconds
        int offset = 0;      // into bytes
        int size = 0;
    };

    struct Track
    {
        std::vector<Event> events;
        double lastTime = 0.0;   // the last event of the track, meta events included
    };

    struct TempoChange
    {
        double time = 0.0;
        double bpm = 120.0;
    };

    /** Reads a file; null with a sentence for the user when it is missing, unreadable, not a
        standard MIDI file or cut off. */
    static std::unique_ptr<const LoadedMidiFile> read (const juce::File& file, juce::String& problem);

    /** The same from bytes already in memory; `name` is how the sentence calls the file. */
    static std::unique_ptr<const LoadedMidiFile> parse (const juce::MemoryBlock& data, const juce::String& name, juce::String& problem);

    /** Index of the first event of a track at or after `time` (the track's size when none). */
    static size_t firstAtOrAfter (const Track& track, double time) noexcept;

    const juce::uint8* bytesOf (const Event& e) const noexcept { return bytes.data() + e.offset; }

    std::vector<Track> tracks;
    std::vector<TempoChange> tempoChanges;   // time order; a tempo of 0 is left out
    std::vector<juce::uint8> bytes;
    double end = 0.0;                        // the latest last event of any track

private:
    LoadedMidiFile() = default;
};

} // namespace deduvave
