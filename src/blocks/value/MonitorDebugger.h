#pragma once

#include "blocks/value/ValueBlock.h"
#include "blocks/value/MonitorLog.h"
#include "engine/threads/SpscQueue.h"

namespace deduvave
{

/** "Monitor\Debugger": shows the value events arriving on its eight inputs as lines of
    text, one per pass and sample position, with the wall-clock time of the pass.
    The audio thread records into a bounded lock-free queue; a message-thread timer moves
    the records into a bounded log, whether or not the editor is open, so memory stays
    bounded (the oldest records are dropped). */
class MonitorDebugger final : public BlockType<MonitorDebugger, ValueBlock>, private juce::Timer
{
public:
    static constexpr const char* typeName = "Monitor\\Debugger";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 900;
    MonitorDebugger();
    ~MonitorDebugger() override;

    void prepareToPlay (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Message thread: moves what the audio thread recorded into the log. */
    void collect();

    /** Message thread: the log (the editor turns its entries into lines). */
    MonitorLog& getLog() noexcept { return log; }
    int getBlockCounter() const noexcept { return blockCounter.load(); }

    class MonitorDebuggerEditor;

private:
    void timerCallback() override { collect(); }

    using Record = MonitorLog::Entry;
    SpscQueue<Record, 4096> records;
    std::atomic<int> blockCounter { 0 };
    std::atomic<int> numPositions { 0 };
    MonitorLog log;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorDebugger)
};

} // namespace deduvave
