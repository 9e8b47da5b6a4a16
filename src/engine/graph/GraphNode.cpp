#include "engine/graph/GraphNode.h"

#include "engine/graph/AudioGraphIOProcessor.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/graph/MemoryShortage.h"
#include "engine/block/BlockRoom.h"
#include "engine/block/InternalPlugin.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

namespace
{
    int totalChannels (const juce::AudioProcessor& p, bool isInput)
    {
        return isInput ? p.getTotalNumInputChannels() : p.getTotalNumOutputChannels();
    }
}

GraphNode::GraphNode (NodeID id, GraphEditorType type, std::unique_ptr<juce::AudioProcessor> p)
    : nodeID (id), editorType (type), processor (std::move (p))
{
    jassert (processor != nullptr);
    holdProcessor (dynamic_cast<InternalPlugin*> (processor.get()));
}

GraphNode::GraphNode (NodeID id, GraphEditorType type, std::unique_ptr<juce::AudioProcessor> p, InternalPlugin* block)
    : nodeID (id), editorType (type), processor (std::move (p))
{
    holdProcessor (block);
}

GraphNode::Ptr GraphNode::make (NodeID id, GraphEditorType type, std::unique_ptr<juce::AudioProcessor> p)
{
    jassert (p != nullptr);
    // A cast across the processor's bases is a walk of its type's tree: one for a block.
    auto* block = dynamic_cast<InternalPlugin*> (p.get());

    if (auto* room = block != nullptr ? block->getRoom() : nullptr)
        if (auto* slot = room->takeNodeSlot())
            return new (slot, InRoom {}) GraphNode (id, type, std::move (p), block);

    return new GraphNode (id, type, std::move (p), block);
}

void* GraphNode::operator new (std::size_t size)                  { return BlockRoom::allocateNode (size); }
void GraphNode::operator delete (void* node) noexcept              { BlockRoom::freeNode (node); }
void GraphNode::operator delete (void* node, void*, InRoom) noexcept { BlockRoom::freeNode (node); }

RefusedElements& GraphNode::keepRefusedElements()
{
    if (refusedElements == nullptr)
        refusedElements = std::make_unique<RefusedElements>();

    return *refusedElements;
}

void GraphNode::holdProcessor (InternalPlugin* block)
{
    internalPlugin = block;
    ioProcessor = internalPlugin == nullptr ? dynamic_cast<AudioGraphIOProcessor*> (processor.get()) : nullptr;

    if (internalPlugin != nullptr)
    {
        internalPlugin->setOwningNode (this);
        hot = &internalPlugin->getNodeFlags();
        propertyStore = internalPlugin;
    }
    else
    {
        ownProperties = std::make_unique<ProcessorWithProperties>();
        propertyStore = ownProperties.get();
    }

    propertyStore->setFollower (this);
}

GraphNode::~GraphNode()
{
    // Link records point at other nodes without counting them; they must not outlive this node.
    inputs.clear();
    outputs.clear();
    jassert (! EventCapacity::RefusedPlaces::isListed (refusals));   // its graph takes it as it leaves
    propertyStore->setFollower (nullptr);
    processor.reset();
}

GraphPinCounts GraphNode::getPinCounts() const
{
    GraphPinCounts c;

    if (internalPlugin != nullptr)
    {
        c.audioIns  = internalPlugin->getNumAudioIns();
        c.audioOuts = internalPlugin->getNumAudioOuts();
        c.midiIns   = internalPlugin->getNumMidiIns();
        c.midiOuts  = internalPlugin->getNumMidiOuts();
        c.valueIns  = internalPlugin->getNumValueIns();
        c.valueOuts = internalPlugin->getNumValueOuts();
        return c;
    }

    c.audioIns  = totalChannels (*processor, true);
    c.audioOuts = totalChannels (*processor, false);
    c.midiIns   = processor->acceptsMidi() ? 1 : 0;
    c.midiOuts  = processor->producesMidi() ? 1 : 0;

    if (ioProcessor != nullptr)
    {
        c.valueIns  = ioProcessor->getNumValueIns();
        c.valueOuts = ioProcessor->getNumValueOuts();
    }
    else
    {
        c.valueIns = c.valueOuts = 2;
    }

    return c;
}

//==============================================================================
juce::NamedValueSet GraphNode::getProperties()
{
    return propertyStore->getProperties();
}

juce::var GraphNode::getProperty (const juce::String& name, const juce::var& defaultValue)
{
    return propertyStore->internalGetProperty (name, defaultValue);
}

void GraphNode::setProperty (const juce::String& name, const juce::var& value, bool notify)
{
    if (name.isEmpty())
        return;   // nothing can be stored, shown or saved under no name

    propertyStore->setProperty (name, value, internalPlugin != nullptr || notify);
    tellSubscribers (name, value);
}

void GraphNode::propertyHandled (const juce::String& name, bool announced)
{
    updateAttachedVar (name);

    if (announced)
        updatePropertyComponent (name);
}

void GraphNode::tellSubscribers (const juce::String& name, const juce::var& value)
{
    // Nothing is posted for a node nobody follows (the subscribers are the message thread's,
    // so only there can it tell): opening a project sets every node's properties, and the
    // message loop takes time in the square of the messages queued at once.
    if (ThreadChecks::isMessageThread() && propertySubscribers.isEmpty())
        return;

    // The subscribers belong to the message thread, so they are read there; the last added hears first.
    juce::MessageManager::callAsync ([self = Ptr (this), name, value]
    {
        // The property is set; only a view of it may show the old value.
        MemoryShortage::guard ("Block properties", "; a view of a property may show its old value", [&]
        {
            const auto subscribers = self->propertySubscribers;

            for (int i = subscribers.size(); --i >= 0;)
                if (self->propertySubscribers.contains (subscribers.getUnchecked (i)))   // may unsubscribe meanwhile
                    subscribers.getUnchecked (i)->onPropertySet (name, value);
        });
    });
}

void GraphNode::addPropertySubscriber (WithProperties* subscriber)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    propertySubscribers.addIfNotAlreadyThere (subscriber);
}

void GraphNode::removePropertySubscriber (WithProperties* subscriber)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    propertySubscribers.removeAllInstancesOf (subscriber);
}

//==============================================================================
namespace
{
    GraphNode::RefusalCounts rawRefusalCounts (const EventCapacity::Counters& counters, AudioGraphIOProcessor* io) noexcept
    {
        GraphNode::RefusalCounts c;
        c.deviceIntake = io != nullptr ? (std::uint32_t) io->getMessageQueue().getNumRefused() : 0u;
        c.eventRoom = counters.events.load (std::memory_order_relaxed);
        c.handOvers = counters.handOvers.load (std::memory_order_relaxed);
        c.notNumbers = counters.notNumbers.load (std::memory_order_relaxed);
        c.busyPasses = counters.busyPasses.load (std::memory_order_relaxed);
        return c;
    }
}

GraphNode::RefusalCounts GraphNode::getRefusalCounts() const noexcept
{
    // Unsigned differences: a counter that wrapped since the reset still counts right.
    auto c = rawRefusalCounts (refusals, ioProcessor);
    c.deviceIntake -= refusalsAtReset.deviceIntake;
    c.eventRoom -= refusalsAtReset.eventRoom;
    c.handOvers -= refusalsAtReset.handOvers;
    c.notNumbers -= refusalsAtReset.notNumbers;
    c.busyPasses -= refusalsAtReset.busyPasses;
    return c;
}

void GraphNode::resetRefusalCounts() noexcept
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    refusalsAtReset = rawRefusalCounts (refusals, ioProcessor);
}

//==============================================================================
void GraphNode::prepare (double sampleRate, int blockSize, AudioProcessorGraph* graph,
                         juce::AudioProcessor::ProcessingPrecision precision)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (prepared)
        return;

    prepared = true;

    if (ioProcessor != nullptr)
        ioProcessor->joinGraph (graph);

    processor->setProcessingPrecision (processor->supportsDoublePrecisionProcessing()
                                           ? precision : juce::AudioProcessor::singlePrecision);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);

    try
    {
        processor->prepareToPlay (sampleRate, blockSize);
    }
    catch (...)
    {
        // Short of memory (say): the block is not prepared, and no sequence may run it until
        // a later rebuild has prepared it.
        prepared = false;
        throw;
    }
}

void GraphNode::holdForPinChange()
{
    holdUntilNextSequence();

    if (renderingGraph != nullptr)
        renderingGraph->nodePinsChanging();
}

void GraphNode::holdUntilNextSequence()
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    hot->countPinChange();

    if (renderingGraph != nullptr)
        renderingGraph->waitForRenderInFlight();
}

void GraphNode::unprepare()
{
    if (! prepared)
        return;

    prepared = false;
    processor->releaseResources();
}

void GraphNode::setBypassed (bool shouldBeBypassed)
{
    if (auto* param = processor->getBypassParameter())
    {
        param->setValue (shouldBeBypassed ? 1.0f : 0.0f);
        param->sendValueChangedMessageToListeners (shouldBeBypassed ? 1.0f : 0.0f);
    }

    hot->setBypassed (shouldBeBypassed);

    // Let every output pin go dark at once rather than fade.
    for (auto& a : activityOut)
        a.store (0.0, std::memory_order_relaxed);

    if (internalPlugin != nullptr)
    {
        const auto outs = internalPlugin->getNumAudioOuts() + internalPlugin->getNumMidiOuts() + internalPlugin->getNumValueOuts();
        for (int pin = 0; pin < outs; ++pin)
            internalPlugin->setPinActivity (pin, false, 0.0);
    }
}

//==============================================================================
double GraphNode::getPinActivity (int pin, bool isInput) const noexcept
{
    if (! juce::isPositiveAndBelow (pin, maxActivityPins))
        return 0.0;

    return (isInput ? activityIn : activityOut)[(size_t) pin].load (std::memory_order_relaxed);
}

void GraphNode::setPinActivity (int pin, bool isInput, double ms) noexcept
{
    if (juce::isPositiveAndBelow (pin, maxActivityPins))
        (isInput ? activityIn : activityOut)[(size_t) pin].store (ms, std::memory_order_relaxed);
}

void GraphNode::updatePinActivity (int pin, bool isInput, bool carriedData, int numSamples, double sampleRate) noexcept
{
    if (carriedData)
    {
        setPinActivity (pin, isInput, activityHoldMs);
        return;
    }

    const auto blockMs = sampleRate > 0.0 ? numSamples * 1000.0 / sampleRate : 0.0;
    setPinActivity (pin, isInput, juce::jmax (0.0, getPinActivity (pin, isInput) - blockMs));
}

//==============================================================================
void GraphNode::setInboundMidi (juce::MidiBuffer messages)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    {
        const juce::SpinLock::ScopedLockType sl (inboundLock);
        inboundMidi.swapWith (messages);
        hot->setInboundMidi (! inboundMidi.isEmpty());
    }
    // `messages` now holds what was waiting; it is freed here, on the message thread.
}

void GraphNode::moveInboundMidi (juce::MidiBuffer* const* buffers, int numBuffers) noexcept
{
    const juce::SpinLock::ScopedTryLockType sl (inboundLock);

    if (! sl.isLocked())
        return;

    // What fits into every input goes now; the rest waits for the next block, in order (a
    // panic's 2,064 messages take a few blocks). Only a message no block could hold is refused.
    auto fitsEverywhere = [&] (int numBytes)
    {
        for (int i = 0; i < numBuffers; ++i)
            if (! EventCapacity::fits (*buffers[i], numBytes))
                return false;
        return true;
    };

    int taken = 0;

    for (const auto meta : inboundMidi)
    {
        const auto size = EventCapacity::midiHeaderBytes + meta.numBytes;

        if (size > EventCapacity::midiBytes)
        {
            EventCapacity::refuse (1);
        }
        else if (! fitsEverywhere (meta.numBytes))
        {
            break;
        }
        else if (meta.samplePosition >= 0)
        {
            for (int i = 0; i < numBuffers; ++i)
                buffers[i]->addEvent (meta.data, meta.numBytes, meta.samplePosition);
        }

        taken += size;
    }

    // Keeps the storage; the message thread frees it with the next replace.
    MidiBufferWriter::removeFirstBytes (inboundMidi, taken);
    hot->setInboundMidi (! inboundMidi.isEmpty());
}

juce::MidiBuffer GraphNode::getInboundMidiCopy() const
{
    const juce::SpinLock::ScopedLockType sl (inboundLock);
    return inboundMidi;
}

} // namespace deduvave
