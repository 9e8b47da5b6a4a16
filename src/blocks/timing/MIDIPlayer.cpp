/*
 * Plays a loaded file by moving a position through file time and, block by block, writing the
 * events between the last cut and the next. Transport calls become queued commands; process
 * applies them, then the control input's messages, and only then looks at the playing state.
 * Position and playing flag are copied to atomics at the end of a block for readers on other
 * threads. The file changes hands under a lock that process tries once per block, so it never
 * waits for a load.
 */
#include "blocks/timing/MIDIPlayer.h"

#include "engine/events/EventCapacity.h"
#include "engine/threads/ThreadChecks.h"

#include <cmath>

namespace deduvave
{

MIDIPlayer::MIDIPlayer()
    : BlockType (typeName, { 1, 1, 0, { "Transport control" }, { "MIDI messages being played" }, { "CtrlIn" }, { "Out" } })
{
    tempoFactor = addBlockParameter (std::make_unique<juce::AudioParameterFloat> ("TempoFactor", "Tempo factor", juce::NormalisableRange<float> (0.1f, 4.0f), 1.0f));
}

MIDIPlayer::~MIDIPlayer() = default;

void MIDIPlayer::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    TimingBlock::prepareToPlay (sampleRate, maximumBlockSize);
    // Negative means no block came before, so the next one takes its window from its own position
    // and not from lastCut.
    lastBlockEnd = -1.0;
}

void MIDIPlayer::post (Command c)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // The queue takes one producer at a time, and several threads may post.
    const juce::ScopedLock sl (producerLock);
    commands.tryPush (c);   // a refusal is counted; 255 commands between two blocks is no person
}

void MIDIPlayer::reset()         { post ({ Command::rewind, 0.0 }); }
void MIDIPlayer::play()          { post ({ Command::play, 0.0 }); }
void MIDIPlayer::pause()         { post ({ Command::pause, 0.0 }); }
void MIDIPlayer::resume()        { post ({ Command::resume, 0.0 }); }
void MIDIPlayer::seek (double s) { post ({ Command::seek, s }); }
void MIDIPlayer::setLooping (bool shouldLoop) { post ({ Command::loop, shouldLoop ? 1.0 : 0.0 }); }

// Keeps two copies of the choice: selectedTrack for readers at once, trackToPlay for the audio
// thread when the command is applied. With 3 tracks, 5 becomes 3 and -1 becomes 0, all tracks.
void MIDIPlayer::selectTrack (int track)
{
    if (numTracks.load() == 0)
        return;
    selectedTrack = juce::jlimit (0, numTracks.load(), track);
    post ({ Command::track, (double) selectedTrack.load() });
}

juce::Result MIDIPlayer::loadMIDIFile (const juce::File& f)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    juce::String why;
    // Read before any lock is taken, so blocks keep playing the old file during the slow part. On
    // failure loaded is null, and the swap below then removes the old file.
    auto loaded = LoadedMidiFile::read (f, why);
    const int tracks = loaded != nullptr ? (int) loaded->tracks.size() : 0;
    const double end = loaded != nullptr ? loaded->end : 0.0;
    {
        const juce::ScopedLock tl (textLock);
        midiFilePath = f.getFullPathName();
        problem = why;
    }
    {
        // The rewind goes in with the new file, so no block plays it from the old position.
        const juce::ScopedLock fl (fileLock);
        std::swap (file, loaded);
        numTracks = tracks;
        selectedTrack = 0;
        fileEnd = end;
        post ({ Command::load, 0.0 });
    }
    loaded.reset();   // the file before, freed here and not on the audio thread
    return why.isEmpty() ? juce::Result::ok() : juce::Result::fail (why);
}

juce::String MIDIPlayer::getMIDIFilePath() const
{
    const juce::ScopedLock tl (textLock);
    return midiFilePath;
}

juce::String MIDIPlayer::getProblem() const
{
    const juce::ScopedLock tl (textLock);
    return problem;
}

void MIDIPlayer::sendAllNotesOff (juce::MidiBuffer& out)
{
    for (int channel = 0; channel < 16; ++channel)
        for (const juce::uint8 controller : { 123, 120, 121 })
        {
            const juce::uint8 bytes[] { (juce::uint8) (0xb0 + channel), controller, 0 };
            EventCapacity::add (out, bytes, 3, 0);
        }
}

void MIDIPlayer::silence (juce::MidiBuffer& out) noexcept
{
    sendAllNotesOff (out);
    notesSounding = false;
}

// Changes state and writes no MIDI: several commands in one block share the single burst that
// notesOffPending asks for. A seek sets no flag, as process notices the jump by comparing
// positions.
void MIDIPlayer::apply (const Command& c) noexcept
{
    switch (c.kind)
    {
        case Command::play:   playPosition = 0.0; playing = true; notesOffPending = true; break;
        case Command::pause:  playing = false; notesOffPending = true; break;
        case Command::resume: playing = true; break;
        case Command::rewind: playing = false; playPosition = 0.0; notesOffPending = true; break;
        case Command::seek:   playPosition = juce::jmax (0.0, c.value); break;
        case Command::loop:   looping = c.value > 0.5; break;
        case Command::track:  trackToPlay = (int) c.value; trackChanged = true; break;
        case Command::load:   trackToPlay = 0; trackChanged = false; apply ({ Command::rewind, 0.0 }); break;
    }
}

void MIDIPlayer::followHostTempo (double p, double e) noexcept
{
    const auto position = readPlayHead();
    if (! position.has_value() || ! position->getBpm().hasValue())
        return;

    const auto& changes = file->tempoChanges;
    // The first change at or after p counts only if it falls before e; without one the file tempo
    // found earlier stays.
    const auto next = std::lower_bound (changes.begin(), changes.end(), p,
                                        [] (const LoadedMidiFile::TempoChange& c, double t) { return c.time < t; });
    if (next != changes.end() && next->time < e)
        fileTempoBpm = next->bpm;

    // With a host at 120 and a file tempo of 100 the ratio is 1.2, so the file runs a fifth
    // faster.
    const double hostBpm = *position->getBpm();
    // Takes effect from the next block; a host reporting no usable tempo leaves the file's own.
    hostTempoRatio = (fileTempoBpm > 0.0 && hostBpm > 0.0) ? hostBpm / fileTempoBpm : 1.0;
}

void MIDIPlayer::writeWindow (const LoadedMidiFile::Track& track, const Window& w, juce::MidiBuffer& out) noexcept
{
    for (auto i = LoadedMidiFile::firstAtOrAfter (track, w.from); i < track.events.size(); ++i)
    {
        const auto& event = track.events[i];
        if (event.time >= w.to)
            break;
        // With 512 samples, an event 511.4 samples after the start goes to sample 511; one at
        // 511.6 lies past the cut, and the next block finds it at -0.4, which rounds to 0.
        const auto at = (int) std::floor ((event.time - w.start) * w.samplesPerSecond + 0.5);
        EventCapacity::add (out, file->bytesOf (event), event.size, juce::jlimit (0, w.numSamples - 1, at));
        notesSounding = true;
    }
}

void MIDIPlayer::process (int numSamples, MidiBuffers& ports)
{
    auto& out = *ports.getUnchecked (0);
    // Tried before the queue is drained: a load finishing between the two could otherwise bring in
    // the new file with its rewind still queued.
    const juce::ScopedTryLock fl (fileLock);

    EventCapacity::refuseHandOvers (commands.takeNewDrops());   // with the block's refusals
    commands.popAll ([this] (const Command& c) { apply (c); });

    for (const auto m : captured (0))
    {
        switch (m.data[0])
        {
            case 0xfa: apply ({ Command::play, 0.0 }); break;
            case 0xfb: apply ({ Command::resume, 0.0 }); break;
            case 0xfc: apply ({ Command::pause, 0.0 }); break;
            case 0xff: apply ({ Command::rewind, 0.0 }); break;
            default:   break;   // everything else on the control input is ignored
        }
    }

    if (notesOffPending)
    {
        sendAllNotesOff (out);
        notesOffPending = false;
        notesSounding = false;
    }

    const auto publish = [this]
    {
        shownPosition = playPosition;
        shownPlaying = playing;
    };

    if (! fl.isLocked() || file == nullptr || file->tracks.empty() || ! playing || numSamples <= 0)
    {
        if (notesSounding && (! fl.isLocked() || ! playing))
            silence (out);
        publish();
        return;
    }

    const double speed = (double) tempoFactor->get() * hostTempoRatio;
    // File seconds covered: 512 samples at 48000 and speed 2 advance the position by about 0.0213
    // s.
    const double p = playPosition, e = p + numSamples * speed / rate();

    followHostTempo (p, e);

    // An untouched position equals the last end; a difference of up to one sample still counts as
    // following on.
    const bool continues = lastBlockEnd >= 0.0 && std::abs (p - lastBlockEnd) <= 1.0 / rate();
    if (lastBlockEnd > 0.0 && ! continues && notesSounding)
        silence (out);   // moved, rewound or wrapped while notes sounded
    lastBlockEnd = e;

    // An event goes to the sample nearest its time. The window is cut at half samples, so
    // rounding never carries an event to the block's length, and a block that follows on
    // starts exactly where the one before stopped, also across a change of speed.
    const double samplesPerSecond = rate() / speed;
    const Window window { p, continues ? lastCut : p - 0.5 / samplesPerSecond, e - 0.5 / samplesPerSecond, samplesPerSecond, numSamples };
    lastCut = window.to;

    const auto& tracks = file->tracks;
    const int numFileTracks = (int) tracks.size();
    // 0 plays all tracks, but a file with one track takes the single-track path, which silences at
    // the track's end.
    const int single = trackToPlay != 0 ? trackToPlay : (numFileTracks == 1 ? 1 : 0);

    if (single != 0)
    {
        if (single <= numFileTracks)
        {
            const auto& track = tracks[(size_t) single - 1];
            if (notesSounding && p >= track.lastTime)
            {
                silence (out);   // the track has ended
            }
            else
            {
                if (trackChanged)
                {
                    trackChanged = false;
                    silence (out);
                }
                writeWindow (track, window, out);
            }
        }
    }
    else
    {
        for (const auto& track : tracks)
        {
            // Cleared on the first track, so the burst goes out once and before the new events.
            if (trackChanged)
            {
                trackChanged = false;
                silence (out);
            }
            writeWindow (track, window, out);
        }
    }

    // The end is reached once the file's last moment has been written.
    playPosition = e;
    // Strictly greater, because the window excludes its end: an event exactly at the file's end is
    // then already written.
    if (window.to > file->end)
    {
        if (looping)
        {
            // The rest of this block stays empty; the next starts at 0, sees the jump and silences
            // notes still sounding.
            playPosition = 0.0;
        }
        else
        {
            playPosition = file->end;
            playing = false;
            notesOffPending = true;
        }
    }
    publish();
}

void MIDIPlayer::addStateAttributes (const StateAttributeAdder& add)
{
    add ("MIDIFile", getMIDIFilePath());
}

void MIDIPlayer::setStateInformation (const void* data, int sizeInBytes)
{
    InternalPlugin::setStateInformation (data, sizeInBytes);

    if (auto xml = BlockStateFormat::parse (data, sizeInBytes))
    {
        const auto tag = xml->getTagName();
        const bool ours = tag.equalsIgnoreCase (getStateTag()) || tag.equalsIgnoreCase ("CUSTOM" + getStateTag());
        const auto path = xml->getStringAttribute ("MIDIFile");
        if (ours && path.isNotEmpty())
        {
            // A relative path would depend on the working directory, so it is kept for display
            // with a problem and not loaded. A failed load needs no handling here, as loadMIDIFile
            // stores its problem.
            if (juce::File::isAbsolutePath (path))
                loadMIDIFile (juce::File (path));
            else
            {
                const juce::ScopedLock tl (textLock);
                midiFilePath = path;
                problem = "The MIDI file path " + path + " is not a full path.";
            }
        }
    }
}

} // namespace deduvave
