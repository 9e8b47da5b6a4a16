#pragma once

#include "blocks/mapping/MappingFamilyBlock.h"
#include "blocks/mapping/PresetLibrary.h"
#include "blocks/mapping/RecallTuple.h"
#include "engine/threads/SpscQueue.h"
#include "engine/threads/TripleBuffer.h"

#include <array>
#include <atomic>

namespace deduvave
{

/** "MIDI Store\Recall": learns control changes, program changes and SysEx from "Learn Input"
    while "Learn" is on (a CC or PC already in the list only takes the new value), and sends
    the whole active list on "Output" for every message on "Trigger Input" and for the editor's
    "Send". Messages of a burst are spaced: 90 samples after a CC, 60 after a PC, 30 per SysEx
    byte. A trigger starts its burst its own position after the end of the burst before it; a
    burst longer than a block goes on in the next blocks at the right positions.

    Named lists (presets) live in the settings under "SAVEDMIDIRECALLPRESETS", as for the MIDI
    Map: read when the editor opens and again before each save or delete.

    Threads: the list belongs to the message thread and reaches the audio thread as a whole
    published copy; a burst finishes with the list it began with. Learned messages cross back
    through a bounded queue, which the block's own 200 ms timer empties into the list; a full
    queue refuses and counts. "Send" is an atomic flag. */
class MIDIRecall final : public BlockType<MIDIRecall, MappingFamilyBlock>,
                         private juce::Timer
{
public:
    static constexpr const char* typeName = "MIDI Store\\Recall";
    static constexpr const char* typeCategory = "MIDI Generator";
    static constexpr const char* typeHelp = "";
    static constexpr const char* typeIcon = "store and recall";
    static constexpr int typeListOrder = 320;
    static constexpr const char* libraryKey = "SAVEDMIDIRECALLPRESETS";

    /** Samples after a control change, a program change and each SysEx byte. */
    static constexpr int ccSpacing = 90, pcSpacing = 60, sysExByteSpacing = 30;
    /** What a list sent at once may hold; the longest SysEx learned in one piece. */
    static constexpr int maxEntries = 512, maxBytes = 16384, maxLearnedBytes = 256;
    /** Bursts waiting for the one before them to finish. */
    static constexpr int maxWaitingBursts = 64;

    using RecallTuple = deduvave::RecallTuple;
    using RecallsModel = deduvave::RecallsModel;
    using PresetsModel = PresetLibrary<RecallsModel>;

    MIDIRecall();
    ~MIDIRecall() override;

    juce::AudioProcessorEditor* createEditor() override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    //==============================================================================
    // The current list (message thread); every change reaches the audio thread at once.
    const RecallsModel& getList() const noexcept { return list; }
    void setList (const RecallsModel& newList);
    void removeEntry (int index);
    void flipActive (int index);

    /** The editor's "Send": the list goes out at the start of the next block. Any thread. */
    void requestSend() noexcept { sendRequested.store (true); }

    juce::AudioParameterBool& getLearnParameter() noexcept { return *learn; }

    /** Tells of learned entries merged into the list (asynchronously). */
    juce::ChangeBroadcaster listChanged;

    /** Moves what was learned into the list now (the block's timer does it every 200 ms). */
    void mergeLearned();

    /** What went wrong, in words for the user; empty when nothing did. */
    juce::String getProblem() const;
    /** Learned messages refused because the queue to the message thread was full or a SysEx
        message too long. Any thread. */
    int getNumLearnedRefused() const noexcept { return learnedRefused.load(); }

    //==============================================================================
    // Presets (message thread).
    juce::StringArray getPresetNames() const { return presets.getNames(); }
    void reloadPresets()                     { presets.reload (getAppProperties()); }
    /** Reads the library again and makes a copy of the preset the current list. */
    bool loadPreset (const juce::String& name);
    void savePreset (const juce::String& name) { presets.save (name, list, getAppProperties()); }
    bool deletePreset (const juce::String& name) { return presets.remove (name, getAppProperties()); }
    const PresetsModel::Map& getPresets() const noexcept { return presets.getPresets(); }

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Replaces the list with the saved one (a state without a list leaves it as it was). */
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    /** The list as the audio thread sends it: only what goes out, each message's time within
        its burst, and the burst's length. */
    struct Burst
    {
        struct Message { int offset = 0, size = 0, time = 0; };
        int numMessages = 0, length = 0, usedBytes = 0;
        std::array<Message, (size_t) maxEntries> messages {};
        std::array<juce::uint8, (size_t) maxBytes> bytes {};
    };

    struct Learned
    {
        int size = 0;
        std::array<juce::uint8, (size_t) maxLearnedBytes> bytes {};
    };

    /** A burst under way or waiting: where it starts relative to this block, and its next message. */
    struct Running { juce::int64 start = 0; int next = 0; };

    void processMidi (int numSamples, MidiBuffers& ports) override;
    void timerCallback() override { mergeLearned(); }
    void publish();
    void schedule (juce::int64 start) noexcept;

    RecallsModel list;
    PresetsModel presets { PresetsModel::rowsFormat<RecallTuple> (libraryKey, "MIDIRECALLPRESETS") };
    juce::AudioParameterBool* learn = nullptr;
    juce::String listProblem;

    TripleBuffer<Burst> forAudio;
    SpscQueue<Learned, 128> learned;
    std::atomic<bool> sendRequested { false };
    std::atomic<int> burstsRefused { 0 }, learnedRefused { 0 };

    // Audio thread only.
    const Burst* sending = nullptr;
    std::array<Running, (size_t) maxWaitingBursts> running {};
    int firstRunning = 0, numRunning = 0;
    juce::int64 carried = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIRecall)
};

} // namespace deduvave
