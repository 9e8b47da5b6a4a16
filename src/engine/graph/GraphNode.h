#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <vector>

#include "engine/events/EventCapacity.h"
#include "engine/graph/GraphConnection.h"
#include "engine/graph/NodeHotFlags.h"
#include "engine/properties/ProcessorWithProperties.h"
#include "engine/events/RefusalLog.h"
#include "engine/graph/RefusedElements.h"

namespace deduvave
{

class AudioProcessorGraph;
class AudioGraphIOProcessor;
class InternalPlugin;

/** Window kinds a node's editor can be shown in; chosen by whoever makes the node, kept unread by the graph. */
enum class GraphEditorType : int { normal = 0, generic = 1, programs = 2, io = 3 };

/** Pin counts of a node as the graph sees them when it checks a wire. */
struct GraphPinCounts
{
    int audioIns = 0, audioOuts = 0, midiIns = 0, midiOuts = 0, valueIns = 0, valueOuts = 0;

    int inputsOfKind (SignalType type) const noexcept   { return type == audioSignal ? audioIns : type == midiSignal ? midiIns : valueIns; }
    int outputsOfKind (SignalType type) const noexcept  { return type == audioSignal ? audioOuts : type == midiSignal ? midiOuts : valueOuts; }
};

/** One element of the block graph: owns its processor, carries its identity and the link records
    of its wires, and is the property holder the document, canvas and inspector address.

    For an internal block the node's properties are the block's own, held and handled once, by
    the block: the node keeps no store, queue or seen list beside it, only what is bound to the
    node itself (its rows and attached values, told by the block). For any other processor
    (device node, hosted plug-in) the node owns a store, together with the pin activity and the
    inbound MIDI that the render sequence uses for such processors.

    Threads: built, edited and destroyed on the message thread (the last reference may be dropped
    there by a retired render sequence). The activity values are written on the audio thread and
    read anywhere. Nodes are shared through counted references. */
class GraphNode : public juce::ReferenceCountedObject,
                  public WithProperties,
                  public PropertyComponentsUpdater,
                  private ProcessorWithProperties::Follower
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GraphNode>;

    /** The record a node keeps for each of its wires, in its input list (wires arriving) or its
        output list (wires leaving). Equal when the far node and both channels are equal. */
    struct Connection
    {
        GraphNode* otherNode = nullptr;        // not counted: the far node keeps a record back to us
        int otherChannel = 0;
        int thisChannel = 0;
        NodeID visibleOtherNode;          // by ID: the node the canvas shows may go while the wire stays
        int visibleOtherChannel = -1;
        juce::uint32 colour = 0xffffffff;
        int tension = 0;
        bool hidden = false;
        bool isMutable = false;

        bool sameWireAs (const GraphNode* node, int other, int self) const noexcept
        {
            return otherNode == node && otherChannel == other && thisChannel == self;
        }
        bool operator== (const Connection& c) const noexcept  { return sameWireAs (c.otherNode, c.otherChannel, c.thisChannel); }
    };

    /** Takes ownership of the processor. Message thread. */
    GraphNode (NodeID id, GraphEditorType editorType, std::unique_ptr<juce::AudioProcessor> processor);
    ~GraphNode() override;

    /** The same, with a block's node made in the room behind the block (BlockRoom): one
        allocation for both, freed once. Message thread. */
    static Ptr make (NodeID id, GraphEditorType editorType, std::unique_ptr<juce::AudioProcessor> processor);

    static void* operator new (std::size_t size);
    static void operator delete (void* node) noexcept;

    NodeID nodeID;
    const GraphEditorType editorType;

    juce::AudioProcessor* getProcessor() const noexcept           { return processor.get(); }
    /** The processor as an internal block, or null. */
    InternalPlugin* getInternalPlugin() const noexcept             { return internalPlugin; }
    /** The processor as a device node, or null. */
    AudioGraphIOProcessor* getIOProcessor() const noexcept         { return ioProcessor; }
    /** Neither a block nor a device node: a hosted plug-in with two value pins each way. */
    bool isHostedPlugin() const noexcept                           { return internalPlugin == nullptr && ioProcessor == nullptr; }

    /** Pin counts used by the connectability test. */
    GraphPinCounts getPinCounts() const;
    bool acceptsMidi() const                                       { return processor->acceptsMidi(); }
    bool producesMidi() const                                      { return processor->producesMidi(); }

    // ---- link records (message thread) ----
    std::vector<Connection> inputs, outputs;

    // ---- properties ----
    /** Stores through the block (which announces every change of its settings, whoever asks)
        or the node's own store. Any thread, as ProcessorWithProperties::setProperty. */
    void setProperty (const juce::String& name, const juce::var& value, bool notify = true) override;
    juce::var getProperty (const juce::String& name, const juce::var& defaultValue = {}) override;
    /** A copy of all properties in insertion order; not on the audio thread. */
    juce::NamedValueSet getProperties();

    /** Where the properties live: the block, or the node's own store. */
    ProcessorWithProperties& getPropertyStore() const noexcept     { return *propertyStore; }

    /** What the processor refused of the node's saved element, kept for saving; null while
        nothing was. Message thread. */
    const RefusedElements* getRefusedElements() const noexcept     { return refusedElements.get(); }
    /** The same, made on first use. Message thread. */
    RefusedElements& keepRefusedElements();

    /** Objects told (on the message thread, posted) of every property set through the node. Message thread. */
    void addPropertySubscriber (WithProperties* subscriber);
    void removePropertySubscriber (WithProperties* subscriber);

    // ---- playback ----
    /** Prepares the processor once; does nothing while already prepared. Message thread. */
    void prepare (double sampleRate, int blockSize, AudioProcessorGraph* graph, juce::AudioProcessor::ProcessingPrecision);
    /** Releases the processor's resources if it was prepared. Message thread. */
    void unprepare();
    bool isPrepared() const noexcept                               { return prepared; }

    /** Sets the bypass parameter if the processor has one, and the node's flag. */
    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const noexcept                               { return hot->isBypassed(); }

    // ---- status used by the render sequence for processors that are not blocks ----
    /** Pins of the activity maps: MIDI pin 0 is 0; the two value pins follow it (1 and 2 when the
        processor has that MIDI pin, else 0 and 1). */
    static constexpr int maxActivityPins = 3;
    double getPinActivity (int pin, bool isInput) const noexcept;
    void setPinActivity (int pin, bool isInput, double ms) noexcept;
    /** Activity of a pin after a block: the hold time if it carried data, else decayed by the block's length. Audio thread. */
    void updatePinActivity (int pin, bool isInput, bool carriedData, int numSamples, double sampleRate) noexcept;

    double activityHoldMs = 100.0;
    std::atomic<bool> portsActivityEnabled { true };

    /** Replaces the messages to be merged into the node's MIDI inputs at the start of the next
        block. Message thread; the old messages are freed here. */
    void setInboundMidi (juce::MidiBuffer messages);
    /** Audio thread: if inbound messages are waiting, adds them to every buffer and empties the
        queue. Never blocks: when the message thread holds the queue the messages wait a block. */
    void takeInboundMidi (juce::MidiBuffer* const* buffers, int numBuffers) noexcept
    {
        if (hot->hasInboundMidi())   // nearly always false: no call
            moveInboundMidi (buffers, numBuffers);
    }

    /** The flags the render reads every block: a block's live in its frame's line, any other
        node's in the node. */
    NodeHotFlags& getHotFlags() const noexcept                     { return *hot; }
    /** Where a node that is not a block keeps its flags (for prefetching: no load). */
    const void* getOwnHotFlagsAddress() const noexcept             { return &ownHotFlags; }

    /** Counts the changes of the processor's pins. A render sequence runs the node only while the
        count is the one it was built with: a block whose pins change stays silent in the running
        sequence until a sequence built for its new pins is swapped in. Read on the audio thread. */
    std::uint32_t getPinLayout() const noexcept                     { return hot->getPinLayout(); }

    /** Call before the processor's pins change: counts the change, returns once no render that
        may still be inside the processor is running, and has the graph rebuild. Not on the audio
        thread. */
    void holdForPinChange();

    /** The same without asking for a rebuild: for the graph, when it resizes a running block's
        buffers before the sequence that needs them is built. */
    void holdUntilNextSequence();

    /** How much more room than usual the node's event buffers get; doubled (up to a limit) each
        time the node refused events, at the next rebuild. Message thread. */
    int eventRoomScale = 1;
    std::uint32_t refusalsSeenForRoom = 0;

    /** The graph whose sequences may run the node (set and cleared by the graph). */
    void setRenderingGraph (AudioProcessorGraph* graph) noexcept    { renderingGraph = graph; }
    AudioProcessorGraph* getRenderingGraph() const noexcept         { return renderingGraph; }

    /** A copy of the waiting inbound messages, for inspection. Message thread. */
    juce::MidiBuffer getInboundMidiCopy() const;

    /** Events refused while this node was processed because a buffer was full, and messages its
        block's hand-over queues refused. Raised on the audio thread, read anywhere; they only
        ever grow (the log and the room sizing compare them with what they saw before). */
    EventCapacity::Counters& getRefusalCounter() noexcept          { return refusals; }
    std::uint32_t getNumRefusedEvents() const noexcept              { return refusals.events.load (std::memory_order_relaxed); }
    /** The log's view of the count. Message thread. */
    RefusalLog refusalLog;

    /** What the user is shown: the node's refusals since the last reset, by where they happened. */
    struct RefusalCounts
    {
        std::uint32_t deviceIntake = 0;   // a device node's queue was full (or a SysEx too long)
        std::uint32_t eventRoom = 0;      // more events in a block than a buffer holds
        std::uint32_t handOvers = 0;      // the block's queue from the editor or presets was full
        std::uint32_t notNumbers = 0;     // values the block computed that were not numbers, not sent
        std::uint32_t busyPasses = 0;     // passes whose input waited for the next: the block's script was busy

        std::uint32_t total() const noexcept   { return deviceIntake + eventRoom + handOvers + notNumbers + busyPasses; }
        bool operator== (const RefusalCounts& o) const noexcept
        {
            return deviceIntake == o.deviceIntake && eventRoom == o.eventRoom && handOvers == o.handOvers && notNumbers == o.notNumbers
                && busyPasses == o.busyPasses;
        }
        bool operator!= (const RefusalCounts& o) const noexcept  { return ! operator== (o); }
    };

    /** The counts since the last resetRefusalCounts(). Any thread but meant for the message thread. */
    RefusalCounts getRefusalCounts() const noexcept;
    /** Starts the shown counts from zero; the counters themselves (and the log) go on. Message thread. */
    void resetRefusalCounts() noexcept;

private:
    struct InRoom {};
    static void* operator new (std::size_t, void* slot, InRoom) noexcept   { return slot; }
    static void operator delete (void* node, void*, InRoom) noexcept;
    GraphNode (NodeID, GraphEditorType, std::unique_ptr<juce::AudioProcessor>, InternalPlugin* block);
    void holdProcessor (InternalPlugin* block);

    void moveInboundMidi (juce::MidiBuffer* const* buffers, int numBuffers) noexcept;

    std::unique_ptr<juce::AudioProcessor> processor;
    InternalPlugin* internalPlugin = nullptr;
    AudioGraphIOProcessor* ioProcessor = nullptr;
    bool prepared = false;

    // Read by the render for every node each block: a block's in the block's frame line.
    NodeHotFlags ownHotFlags;
    NodeHotFlags* hot = &ownHotFlags;
    AudioProcessorGraph* renderingGraph = nullptr;

    std::array<std::atomic<double>, maxActivityPins> activityIn {}, activityOut {};

    EventCapacity::Counters refusals;
    RefusalCounts refusalsAtReset;

    mutable juce::SpinLock inboundLock;
    juce::MidiBuffer inboundMidi;

    /** The store told the node of a handled change: what is bound to the node follows it. */
    void propertyHandled (const juce::String& name, bool announced) override;
    void tellSubscribers (const juce::String& name, const juce::var& value);

    std::unique_ptr<ProcessorWithProperties> ownProperties;   // only where the processor is no block
    ProcessorWithProperties* propertyStore = nullptr;
    juce::Array<WithProperties*> propertySubscribers;

    std::unique_ptr<RefusedElements> refusedElements;   // nearly always none


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphNode)
};

} // namespace deduvave
