/*
 * Runs an audio graph from a test without a sound device. There are two routes: run calls the
 * graph's processBlock directly, and runThroughPlayer goes through the player's device callback.
 * Both fill their input from the input function, append the result to output and advance
 * samplesRun, which is the absolute clock for the whole harness. Call prepare after the graph is
 * put together and before rendering, since it gives the player its device settings and the graph.
 */
#include "support/GraphHarness.h"

#include "support/MessagePump.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave::test
{

GraphHarness::GraphHarness() : GraphHarness (Options {}) {}

GraphHarness::GraphHarness (Options o) : options (o)
{
    // As when the device already runs: device nodes added from now on get their channels at once.
    graph.setPlayConfigDetails (options.numInputs, options.numOutputs, options.sampleRate, options.blockSize);
    // The larger count is used because run renders in place, with one buffer holding the inputs
    // before the call and the outputs after it.
    output.resize ((size_t) std::max (options.numInputs, options.numOutputs));
}

GraphHarness::~GraphHarness()
{
    // The player lets go of the graph before its nodes are deleted.
    player.setProcessor (nullptr);
    graph.clear();
}

AudioGraphIOProcessor& GraphHarness::addDevice (int kind, const juce::String& deviceName)
{
    return add<AudioGraphIOProcessor> (kind, deviceName);
}

NodeID GraphHarness::idOf (const juce::AudioProcessor& processor) const
{
    return nodeOf (processor).nodeID;
}

// Matches by address, so the processor must be the very object that was added. Anything else
// throws, which also makes connect and disconnect throw for a processor outside the graph rather
// than return false.
AudioProcessorGraph::Node& GraphHarness::nodeOf (const juce::AudioProcessor& processor) const
{
    for (auto* n : graph.getNodes())
        if (n->getProcessor() == &processor)
            return *n;

    jassertfalse;
    throw std::logic_error ("processor is not in the graph");
}

bool GraphHarness::connect (const juce::AudioProcessor& source, int sourceChannel, const juce::AudioProcessor& dest, int destChannel)
{
    return graph.addConnection ({ { idOf (source), sourceChannel }, { idOf (dest), destChannel } });
}

bool GraphHarness::disconnect (const juce::AudioProcessor& source, int sourceChannel, const juce::AudioProcessor& dest, int destChannel)
{
    return graph.removeConnection ({ { idOf (source), sourceChannel }, { idOf (dest), destChannel } });
}

void GraphHarness::queueMidi (AudioGraphIOProcessor& inputNode, const juce::MidiMessage& message)
{
    // The stamp goes on a copy, leaving the caller's message unchanged. The counter is in
    // milliseconds and the stamp in seconds, hence the factor.
    auto stamped = message;
    stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    inputNode.handleIncomingMidiMessage (nullptr, stamped);
}

// The player learns the rate, block size and precision before it receives the graph. Messages
// posted by these steps or by earlier connections are handled next, and the rebuild comes last so
// that it follows whatever they changed.
void GraphHarness::prepare (int settleMilliseconds)
{
    player.deviceAboutToStart (options.sampleRate, options.blockSize, options.numInputs, options.numOutputs);
    player.setDoublePrecisionProcessing (options.doublePrecision);
    player.setProcessor (&graph);
    settle (settleMilliseconds);
    graph.rebuildNow();
}

void GraphHarness::settle (int milliseconds)
{
    pumpMessages (milliseconds);
    deliverPendingMessages();
}

// Time continues from samplesRun, so a signal runs on unbroken across callbacks of different
// sizes. Every sample is written because a new buffer's contents are undefined: with 2 inputs and
// 4 outputs, channels 2 and 3 are set to silence, as are all channels when no input function is
// set.
void GraphHarness::fillInput (juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, c < numChannels && input ? input (c, samplesRun + i) : 0.0f);
}

void GraphHarness::collect (const float* const* channels, int numChannels, int numSamples)
{
    for (int c = 0; c < numChannels && c < (int) output.size(); ++c)
        output[(size_t) c].insert (output[(size_t) c].end(), channels[c], channels[c] + numSamples);

    // Advances once per callback, after rendering, because fillInput takes this count as the time
    // of the callback's first sample.
    samplesRun += numSamples;
}

template <typename FloatType>
void GraphHarness::render (AudioProcessorGraph& graph, juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer& midi)
{
    // Building is message-thread work, done before the device calls in the running program.
    if (! graph.isPreparedToRender())
        graph.rebuildNow();

    // The thread counts as the audio thread only from here to the end of the scope, so the rebuild
    // has to stay above this line.
    const ScopedAudioThread audioThread;
    graph.processBlock (buffer, midi);
}

// The template's body is in this source file, so other files can link only to the precisions
// instantiated here.
template void GraphHarness::render (AudioProcessorGraph&, juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void GraphHarness::render (AudioProcessorGraph&, juce::AudioBuffer<double>&, juce::MidiBuffer&);

void GraphHarness::run (int numCallbacks, int samplesPerCallback)
{
    const auto n = samplesPerCallback > 0 ? samplesPerCallback : options.blockSize;
    const auto channels = std::max (options.numInputs, options.numOutputs);
    juce::MidiBuffer midi;

    for (int k = 0; k < numCallbacks; ++k)
    {
        if (options.doublePrecision)
        {
            // Input and output are kept as floats in both precisions: the input is widened for the
            // graph and the result narrowed again before it is collected.
            juce::AudioBuffer<float> in (channels, n);
            fillInput (in, options.numInputs);
            juce::AudioBuffer<double> buffer (channels, n);
            buffer.makeCopyOf (in);
            render (graph, buffer, midi);
            in.makeCopyOf (buffer);
            collect (in.getArrayOfReadPointers(), channels, n);
        }
        else
        {
            juce::AudioBuffer<float> buffer (channels, n);
            fillInput (buffer, options.numInputs);
            render (graph, buffer, midi);
            collect (buffer.getArrayOfReadPointers(), channels, n);
        }
    }
}

void GraphHarness::runRandomSizes (juce::int64 totalSamples, int maxSamples, unsigned int seed)
{
    juce::Random random ((juce::int64) seed);

    for (juce::int64 done = 0; done < totalSamples;)
    {
        // Sizes run from 1 to maxSamples, and the last is cut to fit: with a total of 100, draws
        // of 60 and 50 give callbacks of 60 and 40.
        const auto n = (int) std::min<juce::int64> (1 + random.nextInt (maxSamples), totalSamples - done);
        run (1, n);
        done += n;
    }
}

void GraphHarness::runThroughPlayer (int numCallbacks, int samplesPerCallback)
{
    const auto n = samplesPerCallback > 0 ? samplesPerCallback : options.blockSize;
    // Unlike run, input and output are separate buffers, as a device supplies them. Each has at
    // least one channel even when the harness has none, while the callback is still told the true
    // counts.
    juce::AudioBuffer<float> in (std::max (1, options.numInputs), n), out (std::max (1, options.numOutputs), n);

    for (int k = 0; k < numCallbacks; ++k)
    {
        fillInput (in, options.numInputs);
        out.clear();
        player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), options.numInputs,
                                                 out.getArrayOfWritePointers(), options.numOutputs, n, {});
        collect (out.getArrayOfReadPointers(), options.numOutputs, n);
    }
}

} // namespace deduvave::test
