#pragma once

#include "blocks/curve_monitor/MonitorFilters.h"
#include "blocks/curve_monitor/ZidAudioProcessor.h"
#include "engine/types/BlockType.h"
#include "engine/threads/RequestedValue.h"
#include "engine/threads/SpscQueue.h"

#include <array>
#include <atomic>
#include <vector>

namespace deduvave
{

/** "MIDI Monitor": passes its input through (Thru) and records the messages of the groups the
    user lets in, with their times: for the log its editor shows, and in a capture the user
    saves as a standard MIDI file at 960 ticks per quarter note. Fifteen numbered parameters (12
    stored), nine filter flags, the log's line limit and the editor's size are its settings.

    Threads: the audio thread never waits. It hands every message it lets in to the message
    thread through a bounded queue (long messages in pieces); a full queue refuses and counts.
    The message thread collects the queue (a timer of the block's own, the editor's timer, and
    every save) into the capture, which only it touches: saving copies it without any lock the
    audio thread takes. The capture is bounded too; what goes beyond counts as lost. CLEAR
    reaches the audio thread as a request that resets its time base; what was queued before the
    request took effect is dropped by its generation number. */
class MidiMonitorPlugin final : public BlockType<MidiMonitorPlugin, ZidAudioProcessor>,
                                private juce::Timer
{
public:
    static constexpr const char* typeName = "MIDI Monitor";
    static constexpr const char* typeCategory = "MIDI Monitor";
    static constexpr bool typeAcceptsMidi = true, typeProducesMidi = true;
    static constexpr const char* typeHelp = "Displays the incoming MIDI messages in a readable format";
    static constexpr const char* typeIcon = "monitor";
    static constexpr int typeListOrder = 350;

    enum Index
    {
        hue, saturation, brightness, contrast, power, thru, showBytes, wordWrap, showTime, timeMode,
        ticksPerBeat, framesPerSec, numStored, numParameters = 15
    };

    /** Most messages the capture keeps (beyond: lost, counted). */
    static constexpr int captureLimit = 1 << 20;
    /** Most lines waiting for the editor (beyond: lost, counted). */
    static constexpr int displayLimit = 1 << 16;

    MidiMonitorPlugin();
    ~MidiMonitorPlugin() override;

    juce::AudioProcessorEditor* createEditor() override;

    // Numbered parameters (message thread; the audio thread reads the stored values).
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    int getNumParameters() override { return numParameters; }
    float getParameter (int index) override;
    void setParameter (int index, float value) override;
    const juce::String getParameterName (int index) override;
    const juce::String getParameterText (int index) override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    // One program, named but not saved.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return programName; }
    void changeProgramName (int, const juce::String& name) override { programName = name; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Settings the editor reads and writes (message thread writes; the audio thread reads).
    bool isOn (MonitorFilters::Group g) const noexcept { return filterFlags[(size_t) g].load (std::memory_order_relaxed); }
    void setOn (MonitorFilters::Group g, bool on) noexcept { filterFlags[(size_t) g].store (on, std::memory_order_relaxed); }
    MonitorFilters getFilters() const noexcept;
    std::atomic<int> maxLines { 256 };
    int uiWidth = 392, uiHeight = 250;
    juce::String savedLogText;

    /** The transport as the audio thread last saw it, for the log's time columns. */
    std::atomic<int> timeSigNumerator { 4 }, timeSigDenominator { 4 };
    std::atomic<double> tempo { 120.0 };

    /** Announces parameter and state changes (message thread). */
    juce::ChangeBroadcaster parameterChanges;

    // ---- capture and log (message thread) ----
    struct Captured
    {
        juce::int64 tick;
        juce::MidiMessage message;
    };
    struct Shown
    {
        double stamp;
        juce::MidiMessage message;
    };

    /** Moves what the audio thread handed over into the capture and the editor's list. */
    void collect();

    /** The capture, oldest first, as collected so far. */
    const std::vector<Captured>& getCapture() const noexcept { return capture; }

    /** The messages waiting for the log, oldest first; the list is emptied. */
    std::vector<Shown> takeShown();

    /** CLEAR: empties the capture and starts the time base again at the next captured message. */
    void clearCapture();

    /** Messages the queue refused or the capture had no room for, since construction. */
    int getNumLost() const noexcept;

    /** Writes the capture as a standard MIDI file: into a temporary file beside the target,
        moved over it only once complete, so an earlier file survives a failed save. The capture
        itself is not changed. */
    juce::Result writeMidiFile (const juce::File& file);

    /** The editor tells the block it is open: only then does the audio thread queue for the log. */
    void setEditorOpen (bool open) noexcept { editorOpen.store (open, std::memory_order_relaxed); }

    /** Audio thread's counters (read anywhere, for tests and display). */
    juce::uint64 getBlockCount() const noexcept { return blockCount.load (std::memory_order_relaxed); }

private:
    /** A piece of a message handed to the message thread: messages longer than one piece come
        in consecutive pieces of the same message. */
    struct Piece
    {
        static constexpr int bytesPerPiece = 24;
        juce::int64 tick = 0;
        double stamp = 0.0;
        juce::uint32 generation = 0;
        juce::uint16 length = 0, offset = 0;
        bool shown = false;
        juce::uint8 bytes[bytesPerPiece] {};
    };
    static constexpr int queueCapacity = 1 << 14;

    void processMidi (int numSamples, MidiBuffers& ports) noexcept override;
    void refreshPosition() noexcept;
    bool hand (const juce::uint8* bytes, int numBytes, juce::int64 tick, double stamp, bool shown) noexcept;
    void timerCallback() override { collect(); }

    // settings
    std::array<std::atomic<float>, numStored> parameters;
    std::array<std::atomic<bool>, MonitorFilters::numGroups> filterFlags;
    juce::String programName { "midiMonitor" };
    std::atomic<bool> editorOpen { false };

    // audio thread
    juce::uint64 samplesSinceReset = 0;
    std::atomic<juce::uint64> blockCount { 0 };
    bool resetTimeBase = true;
    juce::uint32 audioGeneration = 0;
    double positionQuarters = 0.0, positionTempo = 120.0;
    std::atomic<int> lostInAudio { 0 };

    // audio thread -> message thread
    SpscQueue<Piece, queueCapacity> queue;
    // message thread -> audio thread: a CLEAR, by its generation
    RequestedValue clearRequest;

    // message thread
    juce::uint32 generation = 0;
    std::vector<Captured> capture;
    std::vector<Shown> shown;
    juce::MemoryBlock assembling;
    Piece assemblingHead;
    int assembled = 0;
    int lostInCollect = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitorPlugin)
};

} // namespace deduvave
