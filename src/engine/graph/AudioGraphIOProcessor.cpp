/*
 * Carries a block's audio and MIDI across the edge of a graph, in the direction set by the kind
 * fixed at construction. The processing entry points all end in process(), which switches on that
 * kind. MIDI from other threads reaches the audio thread only through the queue, which process()
 * empties into the block or, for outputs, into a buffer of its own that goes to sendToOutputs().
 * The sinks are shared between the message and audio threads under sinkLock. joinGraph() sets the
 * channel counts and prepareToPlay() the queue's sample rate, so both belong before the first
 * block.
 */
#include "engine/graph/AudioGraphIOProcessor.h"

#include "engine/graph/AudioProcessorGraph.h"
#include "engine/events/EventMerge.h"
#include "engine/graph/SignalType.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

namespace
{
    // Room for the messages a panic queues (16 channels x 129 three-byte messages) and more.
    constexpr int queuedMidiBytes = 32768;

    // What a block's MIDI buffer holds without growing, in a graph (and outside, where it is given as much).
    constexpr int blockMidiBytes = GraphRenderSequence<float>::midiBytesPerBuffer;

    // The longest message a queue takes fits into an empty block buffer.
    static_assert (MidiIntake::maxMessageBytes + 6 <= blockMidiBytes);
}

AudioGraphIOProcessor::AudioGraphIOProcessor (int k, const juce::String& name)
    : kind (k), deviceName (name)
{
    // A whole panic fits: 16 x 129 = 2064 messages, each 3 bytes plus the 6 a MidiBuffer adds,
    // make 18576 of the 32768 bytes. process() passes the same constant as its limit, so keep the
    // two equal.
    queuedForSending.ensureSize (queuedMidiBytes);
}

AudioGraphIOProcessor::~AudioGraphIOProcessor() = default;

// Input and output are seen from the graph: an input kind brings signals in, so its own pins are
// outputs. A kind outside the enum is neither.
bool AudioGraphIOProcessor::isInput() const noexcept
{
    return kind == audioInputNode || kind == midiInputNode || kind == midiInputHostNode
        || kind == parametersInputHostNode || kind == midiAggregatedInputNode;
}

bool AudioGraphIOProcessor::isOutput() const noexcept
{
    return kind == audioOutputNode || kind == midiOutputNode || kind == midiOutputHostNode
        || kind == parametersOutputHostNode || kind == midiAggregatedOutputNode;
}

// The parameter isInput means the side of the pin and hides the method of that name. "Audio
// Output" has input pins, hence the crossed kinds. Whether the pin is really absent is not tested
// here: channel 5 of a two-channel "Audio Output" gives true, but so does channel 0. The graph's
// waitsForDeviceChannel() adds that test.
bool AudioGraphIOProcessor::keepsWiresOfAbsentPin (int channel, bool isInput) const noexcept
{
    const bool audioPin = channel >= 0 && signalTypeOf (channel) == audioSignal;
    return audioPin && (isInput ? kind == audioOutputNode : kind == audioInputNode);
}

// The two device kinds yield only a suffix, which getName() puts behind the device name. An
// unknown kind yields an empty string.
juce::String AudioGraphIOProcessor::getKindName (int k)
{
    switch (k)
    {
        case audioInputNode:            return "Audio Input";
        case audioOutputNode:           return "Audio Output";
        case midiInputNode:             return " (in)";
        case midiOutputNode:            return " (out)";
        case midiInputHostNode:         return "MIDI Input (from host)";
        case midiOutputHostNode:        return "MIDI Output (to host)";
        case parametersInputHostNode:   return "Parameters Input (from host)";
        case parametersOutputHostNode:  return "Parameters Output (to host)";
        case midiAggregatedInputNode:   return "MIDI Input (aggregated)";
        case midiAggregatedOutputNode:  return "MIDI Output (aggregated)";
        default:                        return {};
    }
}

// These texts go into the hash behind uniqueId in fillInPluginDescription(), so changing one
// changes the identifiers of its kinds.
juce::String AudioGraphIOProcessor::getKindCategory (int k)
{
    switch (k)
    {
        case audioInputNode:            return "Audio Input";
        case audioOutputNode:           return "Audio Output";
        case midiInputNode:
        case midiInputHostNode:
        case midiAggregatedInputNode:   return "MIDI Input";
        case midiOutputNode:
        case midiOutputHostNode:
        case midiAggregatedOutputNode:  return "MIDI Output";
        case parametersInputHostNode:
        case parametersOutputHostNode:  return "Parameters";
        default:                        return "Other";
    }
}

// A device called "Keys" reads "Keys (in)" as an input and "Keys (out)" as an output.
const juce::String AudioGraphIOProcessor::getName() const
{
    if (kind == midiInputNode || kind == midiOutputNode)
        return deviceName + getKindName (kind);

    return getKindName (kind);
}

void AudioGraphIOProcessor::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.descriptiveName = getName();
    d.name = deviceName.isNotEmpty() ? deviceName : getName();
    d.category = getKindCategory (kind);
    // Needs name and category set first. The name is the bare device name, the same for both
    // directions of one port, so the category is what makes the hashed text differ.
    d.uniqueId = d.deprecatedUid = (d.name + d.category).hashCode();
    d.pluginFormatName = "I/O";
    d.manufacturerName = "Deduvave";
    d.version = "1.5.3";
    d.isInstrument = false;
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
}

// AudioProcessorGraph::canConnect() asks this before it allows a wire to a MIDI pin.
bool AudioGraphIOProcessor::acceptsMidi() const
{
    return kind == midiOutputNode || kind == midiOutputHostNode || kind == midiAggregatedOutputNode;
}

bool AudioGraphIOProcessor::producesMidi() const
{
    return kind == midiInputNode || kind == midiInputHostNode || kind == midiAggregatedInputNode;
}

bool AudioGraphIOProcessor::isMidiEffect() const
{
    return kind == midiInputNode || kind == midiOutputNode || kind == midiOutputHostNode
        || kind == midiAggregatedOutputNode;
}

//==============================================================================
void AudioGraphIOProcessor::joinGraph (AudioProcessorGraph* graph)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    parentGraph = graph;

    // A node that leaves keeps its last channel counts, and its listeners are not told.
    if (graph == nullptr)
        return;

    const auto ins  = kind == audioOutputNode ? graph->getTotalNumOutputChannels() : 0;
    const auto outs = kind == audioInputNode  ? graph->getTotalNumInputChannels()  : 0;
    // Compared before setPlayConfigDetails() overwrites the old counts. If the graph goes from 2
    // inputs to 8, an "Audio Input" finds 8 against its own 2 and reports the change below.
    const bool channelsChanged = ins != getTotalNumInputChannels() || outs != getTotalNumOutputChannels();
    setPlayConfigDetails (ins, outs, getSampleRate(), getBlockSize());

    // Tell the listeners, the last registered first.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));

    // The graph is prepared again for another device or other channels: whoever shows the
    // graph hears of it and looks at every node, so the node's pins follow (posted).
    if (channelsChanged)
        graph->pinsChangedOutsideAnEdit();
}

void AudioGraphIOProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    queue.setSampleRate (sampleRate);
}

//==============================================================================
void AudioGraphIOProcessor::setMidiOutput (MidiOutputSink::Ptr sink)
{
    {
        const juce::SpinLock::ScopedLockType sl (sinkLock);
        std::swap (midiOutput, sink);
    }
    // `sink` holds the previous output; it is released here, off the audio thread.
}

void AudioGraphIOProcessor::setMidiOutputs (juce::ReferenceCountedArray<MidiOutputSink> sinks)
{
    {
        const juce::SpinLock::ScopedLockType sl (sinkLock);
        // The old list leaves in the parameter, which outlives the lock's scope, so its sinks are
        // let go after the lock is released.
        midiOutputs.swapWith (sinks);
    }
}

// The counted pointer is copied under the lock, so the caller's sink stays alive even if
// setMidiOutput() replaces it meanwhile.
MidiOutputSink::Ptr AudioGraphIOProcessor::getMidiOutput() const
{
    const juce::SpinLock::ScopedLockType sl (sinkLock);
    return midiOutput;
}

void AudioGraphIOProcessor::queueMessageNow (const juce::MidiMessage& message)
{
    reportRefusals (queue.push (message));
}

void AudioGraphIOProcessor::queueMessagesNow (const juce::MidiBuffer& messages)
{
    // One refused message in the batch is enough to count the whole call as a refusal.
    reportRefusals (queue.pushAll (messages) == 0);
}

void AudioGraphIOProcessor::discardQueuedMessages()
{
    queue.discard();
}

void AudioGraphIOProcessor::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Stamped on arrival by the queue: the device's own stamp may come from another clock.
    reportRefusals (queue.push (message));
}

void AudioGraphIOProcessor::reportRefusals (bool accepted)
{
    // Once per run of refusals, on the thread that queued (never the audio thread).
    if (accepted)
    {
        // Relaxed order is enough because the flag guards no other data; it only decides whether
        // to log.
        refusing.store (false, std::memory_order_relaxed);
        return;
    }

    // exchange() returns the former value, so of several threads refused at once a single one
    // logs. Refused, refused, accepted, refused gives two log lines, for the first and the last.
    if (! refusing.exchange (true, std::memory_order_relaxed))
        juce::Logger::writeToLog ("MIDI: \"" + getName() + "\" refused a message (queue full or a SysEx longer than "
                                  + juce::String (MidiIntake::maxMessageBytes) + " bytes); refused so far: "
                                  + juce::String (queue.getNumRefused()));
}

//==============================================================================
void AudioGraphIOProcessor::sendToOutputs (const juce::MidiBuffer& midi) noexcept
{
    // Leaves before the lock, so a block without messages never waits for a sink change.
    if (midi.isEmpty())
        return;

    const juce::SpinLock::ScopedLockType sl (sinkLock);

    if (kind == midiOutputNode)
    {
        if (midiOutput != nullptr)
            midiOutput->sendBlockOfMessagesNow (midi);
    }
    else
    {
        for (auto* sink : midiOutputs)
            sink->sendBlockOfMessagesNow (midi);
    }
}

template <typename FloatType>
void AudioGraphIOProcessor::process (juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer& midi,
                                     const DeviceAudio<FloatType>& device) noexcept
{
    // The copies below take this length from the node's buffer unchecked, so the device's buffers
    // must hold at least as many samples.
    const auto n = buffer.getNumSamples();

    switch (kind)
    {
        case audioInputNode:
        {
            // Zero when there is no device input, which makes the first half of the test below
            // true for every channel and keeps the null pointer from being read. With 2 device
            // channels and 4 here, channels 3 and 2 are cleared, 1 and 0 copied.
            const auto available = device.input != nullptr ? juce::jmin (device.input->getNumChannels(), buffer.getNumChannels()) : 0;

            for (int i = buffer.getNumChannels(); --i >= 0;)
            {
                // Channels the device does not deliver are silent, never whatever the slot held.
                if (i >= available || device.input->hasBeenCleared())
                    buffer.clear (i, 0, n);
                else
                    juce::FloatVectorOperations::copy (buffer.getWritePointer (i), device.input->getReadPointer (i), n);
            }
            break;
        }

        case audioOutputNode:
        {
            // Leaving early for a silent buffer also keeps the output's clear flag, so a later
            // node can still copy.
            if (device.output == nullptr || buffer.hasBeenCleared())
                break;

            auto& out = *device.output;

            for (int i = juce::jmin (out.getNumChannels(), buffer.getNumChannels()); --i >= 0;)
            {
                if (out.hasBeenCleared())
                {
                    // A buffer flagged clear holds zeros, so the first writer may copy instead of adding.
                    out.setNotClear();
                    juce::FloatVectorOperations::copy (out.getWritePointer (i), buffer.getReadPointer (i), n);
                }
                else
                {
                    // The flag covers the whole buffer and is gone after the first channel. With
                    // two channels, channel 1 is copied and channel 0 is added to its zeros, with
                    // the same result; a second "Audio Output" node then adds to both.
                    juce::FloatVectorOperations::add (out.getWritePointer (i), buffer.getReadPointer (i), n);
                }
            }
            break;
        }

        case midiInputNode:
        case midiAggregatedInputNode:
            // The limit is the room the block's buffer is given beforehand, in a graph or by
            // processBlock().
            queue.deliver (midi, n, blockMidiBytes);
            break;

        case midiInputHostNode:
            if (device.hostMidi != nullptr)
                EventMerge::copy (midi, *device.hostMidi);
            break;

        case midiOutputNode:
        case midiAggregatedOutputNode:
            // clear() keeps the storage reserved in the constructor, so refilling needs no
            // allocation.
            queuedForSending.clear();
            queue.deliver (queuedForSending, n, queuedMidiBytes);
            // Sent on its own rather than merged into midi, which therefore needs no extra room.
            sendToOutputs (queuedForSending);
            sendToOutputs (midi);
            break;

        default:
            break;
    }
}

void AudioGraphIOProcessor::processBlockInGraph (juce::AudioBuffer<float>& b, juce::MidiBuffer& m, const DeviceAudio<float>& d) noexcept
{
    process (b, m, d);
}

void AudioGraphIOProcessor::processBlockInGraph (juce::AudioBuffer<double>& b, juce::MidiBuffer& m, const DeviceAudio<double>& d) noexcept
{
    process (b, m, d);
}

void AudioGraphIOProcessor::processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer& m)
{
    m.ensureSize (blockMidiBytes);   // outside a graph: the room a graph's buffer has
    // With every device pointer null, "Audio Input" gives silence, "Audio Output" does nothing and
    // the host MIDI input leaves the MIDI as it came.
    process (b, m, DeviceAudio<float> {});
}

void AudioGraphIOProcessor::processBlock (juce::AudioBuffer<double>& b, juce::MidiBuffer& m)
{
    m.ensureSize (blockMidiBytes);
    process (b, m, DeviceAudio<double> {});
}

} // namespace deduvave
