#pragma once

#include <functional>
#include <memory>

#include "engine/graph/AudioProcessorGraph.h"
#include "engine/graph/FullAudioProcessorPlayer.h"
#include "support/GraphTestProcessors.h"

namespace deduvave::test
{

/** Builds a graph in code, prepares it like the player would, feeds it audio, and runs blocks
    through the real render path (the graph's processBlock, or the player's device callback).

    Sources of MIDI and value events are SourceBlocks (scheduled at absolute sample times) or the
    message queues of MIDI input device nodes; what comes out is read from SinkBlocks, MIDI output
    sinks, or the output audio the harness collects. Message thread (the test's main thread).

        GraphHarness h ({ 48000.0, 256 });
        auto& src = h.add<SourceBlock> (0, 1, 0);
        auto& sink = h.add<SinkBlock> (0, 1, 0);
        h.connect (src, GraphHarness::midi (0), sink, GraphHarness::midi (0));
        src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), 300);
        h.prepare();
        h.run (4);   // sink.midi[0] now holds the note at 300
*/
class GraphHarness
{
public:
    struct Options
    {
        double sampleRate = 44100.0;
        int blockSize = 256;          // the prepared block size
        int numInputs = 2, numOutputs = 2;
        bool doublePrecision = false;
    };

    GraphHarness();
    explicit GraphHarness (Options options);
    ~GraphHarness();

    static constexpr int midi (int port) noexcept   { return midiSignal + port; }
    static constexpr int value (int pin) noexcept   { return valueSignal + pin; }

    AudioProcessorGraph graph;
    FullAudioProcessorPlayer player;
    Options options;

    /** Makes a processor of type P, adds it as a node and returns it. */
    template <typename P, typename... Args>
    P& add (Args&&... args)
    {
        auto p = std::make_unique<P> (std::forward<Args> (args)...);
        auto& ref = *p;
        graph.addNode (std::move (p));
        return ref;
    }

    /** Adds a device node of a kind (AudioGraphIOProcessor::IODeviceType). */
    AudioGraphIOProcessor& addDevice (int kind, const juce::String& deviceName = {});

    NodeID idOf (const juce::AudioProcessor& processor) const;
    AudioProcessorGraph::Node& nodeOf (const juce::AudioProcessor& processor) const;

    /** Adds a wire; false when the graph refuses it. */
    bool connect (const juce::AudioProcessor& source, int sourceChannel, const juce::AudioProcessor& dest, int destChannel);
    bool disconnect (const juce::AudioProcessor& source, int sourceChannel, const juce::AudioProcessor& dest, int destChannel);

    /** Queues a message into a MIDI input device node as the device manager would (stamped now,
        in seconds); it comes out of the node in the next block. */
    static void queueMidi (AudioGraphIOProcessor& inputNode, const juce::MidiMessage& message);

    /** Prepares the graph as the player does (channels, rate, block size, precision) and builds it,
        after letting the message loop run for a while (or only delivering what is posted). */
    void prepare (int settleMilliseconds = 10);

    /** Delivers posted notifications and pending rebuilds. */
    void settle (int milliseconds = 10);

    /** The audio fed to the graph's input channels: f (channel, absolute sample). Default silence. */
    std::function<float (int channel, juce::int64 sample)> input;

    /** One callback of a graph as the audio thread runs it: under the audio-thread mark, with the
        sequence built beforehand on this (the message) thread if it has none yet. */
    template <typename FloatType>
    static void render (AudioProcessorGraph& graph, juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer& midi);

    /** Runs blocks of `samplesPerCallback` (default: the prepared size) through graph.processBlock
        on this thread and appends the output channels to `output`. */
    void run (int numCallbacks, int samplesPerCallback = 0);

    /** Runs callbacks of random sizes from 1 to maxSamples (which may exceed the prepared size, so
        that callbacks get cut into pieces) until totalSamples have run. Fixed seed per call. */
    void runRandomSizes (juce::int64 totalSamples, int maxSamples, unsigned int seed = 1);

    /** The same through the player's device callback (the player's transport advances). */
    void runThroughPlayer (int numCallbacks, int samplesPerCallback = 0);

    /** Everything the graph left in its buffer, channel by channel, over all runs. */
    std::vector<std::vector<float>> output;
    juce::int64 samplesRun = 0;

private:
    void fillInput (juce::AudioBuffer<float>& buffer, int numChannels);
    void collect (const float* const* channels, int numChannels, int numSamples);

    std::unique_ptr<juce::AudioBuffer<float>> scratch;
};

} // namespace deduvave::test
