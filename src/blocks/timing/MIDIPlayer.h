#pragma once

#include "blocks/timing/LoadedMidiFile.h"
#include "blocks/timing/TimingBlock.h"
#include "engine/types/BlockType.h"
#include "engine/threads/SpscQueue.h"

#include <atomic>

namespace deduvave
{

/** "MIDI Player": plays a standard MIDI file. Every block writes the file events of the
    stretch of file time it covers, each at the sample where it falls and always inside the
    block; meta events are never sent. The editor and the control input (Start, Continue, Stop,
    System Reset) drive it; with a play head that reports a tempo the file follows that tempo
    once playback has passed one of the file's tempo changes. Every stop, pause, jump or track
    change silences the receivers with All Notes Off, All Sound Off and Reset All Controllers
    on every channel.

    Threads: loadMIDIFile, the commands and the state calls run on the message thread (any
    thread but the audio thread serves; they serialise among themselves). Commands reach the
    audio thread through a queue it drains at the start of each block, so a seek or a Play made
    during a block is never overwritten by that block. The loaded file is swapped under a lock
    the audio thread only tries: while a load swaps it, the block plays nothing. */
class MIDIPlayer final : public BlockType<MIDIPlayer, TimingBlock>
{
public:
    static constexpr const char* typeName = "MIDI Player";
    static constexpr const char* typeCategory = "MIDI Generator";
    static constexpr bool typeAcceptsMidi = true, typeProducesMidi = true;
    static constexpr const char* typeHelp = "A MIDI file player with browser, transport buttons and position slider. Transport functions can be also controlled externally";
    static constexpr const char* typeIcon = "player";
    static constexpr int typeListOrder = 260;

    MIDIPlayer();
    ~MIDIPlayer() override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Stops and rewinds, as the editor's "Reset" button does. */
    void reset() override;

    /** Loads a file, replacing the one before, and stops at 0. A file that is missing or not a
        complete standard MIDI file leaves no tracks and a problem to show. */
    juce::Result loadMIDIFile (const juce::File& file);

    // The editor's commands.
    void play();                     // from 0
    void pause();
    void resume();                   // "Continue"
    void seek (double seconds);
    void setLooping (bool shouldLoop);
    void selectTrack (int track);    // 0: all tracks

    juce::String getMIDIFilePath() const;
    juce::String getProblem() const;
    int getNumTracks() const noexcept      { return numTracks.load(); }
    int getSelectedTrack() const noexcept  { return selectedTrack.load(); }
    double getFileEnd() const noexcept     { return fileEnd.load(); }
    double getPlayPosition() const noexcept { return shownPosition.load(); }
    bool isPlaying() const noexcept        { return shownPlaying.load(); }
    int getNumRefusedCommands() const noexcept { return commands.getNumDropped(); }

    void addStateAttributes (const StateAttributeAdder& add) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Appends the silencing burst: controllers 123, 120 and 121 (value 0) on channels 1 to 16,
        at sample 0. */
    static void sendAllNotesOff (juce::MidiBuffer& out);

    juce::AudioParameterFloat* tempoFactor = nullptr;

    class MIDIPlayerEditor;

private:
    struct Command
    {
        enum Kind { play, pause, resume, rewind, seek, loop, track, load } kind = play;
        double value = 0.0;
    };

    void post (Command c);
    void process (int numSamples, MidiBuffers& ports) override;
    void apply (const Command& c) noexcept;
    void followHostTempo (double p, double e) noexcept;
    struct Window
    {
        double start, from, to;   // file times: the block's first sample; events in [from, to)
        double samplesPerSecond;
        int numSamples;
    };
    void writeWindow (const LoadedMidiFile::Track& track, const Window& w, juce::MidiBuffer& out) noexcept;
    void silence (juce::MidiBuffer& out) noexcept;

    // Message thread side.
    juce::CriticalSection producerLock;
    mutable juce::CriticalSection textLock;
    juce::String midiFilePath, problem;

    // Swapped under fileLock; the audio thread only tries it.
    juce::CriticalSection fileLock;
    std::unique_ptr<const LoadedMidiFile> file;

    SpscQueue<Command, 256> commands;
    std::atomic<int> numTracks { 0 }, selectedTrack { 0 };
    std::atomic<double> fileEnd { 0.0 }, shownPosition { 0.0 };
    std::atomic<bool> shownPlaying { false };

    // Audio thread only.
    double playPosition = 0.0;
    bool playing = false, looping = false, notesOffPending = false, notesSounding = false, trackChanged = false;
    int trackToPlay = 0;
    double lastBlockEnd = -1.0, lastCut = 0.0, hostTempoRatio = 1.0, fileTempoBpm = -1.0;
};

} // namespace deduvave
