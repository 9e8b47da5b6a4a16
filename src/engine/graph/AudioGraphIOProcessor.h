#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>

#include "engine/events/MidiIntake.h"
#include "engine/graph/MidiOutputSink.h"
#include "engine/events/ValueBuffer.h"

namespace deduvave
{

class AudioProcessorGraph;

/** The processor of a device node: where audio from the audio device, MIDI from a MIDI input, or
    MIDI to a MIDI output enters or leaves the graph.

    Each has a message queue of its own (MidiIntake): MIDI input kinds queue what the device manager
    delivers, stamped on arrival, until the next block, which takes all of it however long the
    audio stalled; MIDI output kinds queue what the panic command sends and pass it on before the
    block's own messages. A full queue refuses messages, counts them and says so in the log.

    Threads: made and configured on the message thread; the render sequence calls
    processBlockInGraph() on the audio thread; handleIncomingMidiMessage() runs on the MIDI input
    thread. Output sinks are swapped on the message thread under a spin lock that the audio thread
    holds only while it sends, and released there, so a disabled port is never freed under a send. */
class AudioGraphIOProcessor : public juce::AudioPluginInstance,
                              public juce::MidiInputCallback
{
public:
    enum IODeviceType
    {
        audioInputNode = 0,
        audioOutputNode,
        midiInputNode,
        midiOutputNode,
        midiInputHostNode,
        midiOutputHostNode,
        parametersInputHostNode,
        parametersOutputHostNode,
        midiAggregatedInputNode,
        midiAggregatedOutputNode,
        numIODeviceTypes
    };

    /** deviceName is the MIDI device's name for the device kinds, else the kind's own name. */
    explicit AudioGraphIOProcessor (int kind, const juce::String& deviceName = {});
    ~AudioGraphIOProcessor() override;

    int getType() const noexcept                          { return kind; }
    const juce::String& getDeviceName() const noexcept    { return deviceName; }
    bool isInput() const noexcept;
    bool isOutput() const noexcept;

    static juce::String getKindName (int kind);
    static juce::String getKindCategory (int kind);

    /** Whether a wire may stay at this pin while the node lacks it: the audio device nodes keep
        the wires of channels the device does not offer now (fewer switched on, or a smaller
        device), so they carry audio again as soon as it does. Any audio channel on the side the
        kind has; nothing for the other kinds. */
    bool keepsWiresOfAbsentPin (int channel, bool isInput) const noexcept;

    int getNumValueIns() const noexcept                   { return kind == parametersOutputHostNode ? 2 : 0; }
    int getNumValueOuts() const noexcept                  { return kind == parametersInputHostNode ? 2 : 0; }

    // ---- graph membership (message thread) ----
    /** Sets the parent graph and the play configuration of the kind: "Audio Input" gets as many
        outputs as the graph has inputs, "Audio Output" as many inputs as it has outputs, the other
        kinds none; then tells the processor's listeners. Null leaves the graph. */
    void joinGraph (AudioProcessorGraph* graph);
    AudioProcessorGraph* getParentGraph() const noexcept  { return parentGraph; }

    // ---- MIDI output kinds (message thread) ----
    void setMidiOutput (MidiOutputSink::Ptr sink);
    void setMidiOutputs (juce::ReferenceCountedArray<MidiOutputSink> sinks);
    MidiOutputSink::Ptr getMidiOutput() const;

    /** Queues a message to be sent before the next block's messages (output kinds) or to come out
        of the next block (input kinds). Stamps it with the current time in seconds. Any thread. */
    void queueMessageNow (const juce::MidiMessage& message);

    /** Queues a whole block of messages, all stamped with one reading of the clock. Any thread. */
    void queueMessagesNow (const juce::MidiBuffer& messages);

    /** Discards everything waiting in the queue. Any thread. */
    void discardQueuedMessages();

    /** Sets the rate at which queued messages are placed into blocks (the graph's, from prepare). */
    void resetMessageQueue (double sampleRate) noexcept   { queue.setSampleRate (sampleRate); }

    /** The node's message queue, for its counts (and its clock, in tests). */
    MidiIntake& getMessageQueue() noexcept                { return queue; }

    // ---- juce::MidiInputCallback (MIDI input thread) ----
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

    // ---- processing (audio thread) ----
    /** What the render sequence gives a device node: the caller's audio input, the buffer the
        "Audio Output" nodes mix into, and the caller's MIDI for the block, which the "MIDI Input
        (from host)" node passes on. Any of them may be null outside a render. */
    template <typename FloatType>
    struct DeviceAudio
    {
        const juce::AudioBuffer<FloatType>* input = nullptr;
        juce::AudioBuffer<FloatType>* output = nullptr;
        const juce::MidiBuffer* hostMidi = nullptr;
    };

    void processBlockInGraph (juce::AudioBuffer<float>&, juce::MidiBuffer&, const DeviceAudio<float>&) noexcept;
    void processBlockInGraph (juce::AudioBuffer<double>&, juce::MidiBuffer&, const DeviceAudio<double>&) noexcept;

    // ---- juce::AudioProcessor ----
    const juce::String getName() const override;
    void fillInPluginDescription (juce::PluginDescription&) const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    /** Outside a graph the audio kinds have no device audio; the MIDI kinds work as in a graph. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override           { return 0.0; }
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override    { return nullptr; }
    bool hasEditor() const override                        { return false; }
    int getNumPrograms() override                          { return 0; }
    int getCurrentProgram() override                       { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override       { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}


private:
    template <typename FloatType>
    void process (juce::AudioBuffer<FloatType>&, juce::MidiBuffer&, const DeviceAudio<FloatType>&) noexcept;
    void sendToOutputs (const juce::MidiBuffer& midi) noexcept;
    void reportRefusals (bool accepted);

    const int kind;
    const juce::String deviceName;
    AudioProcessorGraph* parentGraph = nullptr;

    mutable juce::SpinLock sinkLock;
    MidiOutputSink::Ptr midiOutput;
    juce::ReferenceCountedArray<MidiOutputSink> midiOutputs;

    MidiIntake queue;
    std::atomic<bool> refusing { false };
    juce::MidiBuffer queuedForSending;    // pre-sized at construction

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioGraphIOProcessor)
};

} // namespace deduvave
