/*
 * Common base of the internal blocks: it passes most calls on to two parts, pins for numbering and
 * wire counts, and frame for activity, suspension and running the audio callback. A block made
 * with new lies in a BlockRoom, which its constructor claims so that the custom actions can be
 * built in the same allocation. The port callbacks keep the wire counts up to date, and the
 * removal of a value input's last wire leaves a 0 owed to the frame. Loading a state ends in
 * changePins(), which holds the node, runs the ports hook and may make the graph rebuild.
 */
#include "engine/block/InternalPlugin.h"
#include "engine/block/BlockRoom.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/graph/GraphNode.h"
#include "engine/graph/PinKindChange.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

namespace
{
    // A negative count becomes 0 and one above maxGlobalPins becomes maxGlobalPins, so the
    // constructors can take any number.
    int clampPinCount (int n) noexcept { return juce::jlimit (0, InternalPlugin::maxGlobalPins, n); }
}

//==============================================================================
InternalPlugin::InternalPlugin (const juce::String& nameToUse,
                                juce::StringArray inNames, juce::StringArray outNames,
                                juce::StringArray inLabels, juce::StringArray outLabels,
                                const BusesProperties& buses)
    : BlockLibraryAnswers (buses),
      name (PinTexts::sharedText (nameToUse)),
      inputPinNames (inNames), outputPinNames (outNames), inputPinLabels (inLabels), outputPinLabels (outLabels),
      pins (*this),
      room (BlockRoom::claim (this)),
      frame (*this, pins)
{
    // claim() finds a room only for a block made with new; on the stack or inside another object
    // the room is null and the actions get a heap piece. The deleter records which it was, because
    // an address inside the room must never be given to delete.
    if (room != nullptr)
        customActions = { new (room->actionsSlot()) CustomActions (*this), ActionsDeleter { true } };
    else
        customActions = { new CustomActions (*this), ActionsDeleter { false } };
}

// These operators serve every derived type too, so size is that of the whole object, and claim()
// recognises the base part wherever it lies within it. The aligned forms need no separate path, as
// allocateBlock() returns an address aligned to 64 bytes in either case.
void* InternalPlugin::operator new (std::size_t size)                        { return BlockRoom::allocateBlock (size); }
void* InternalPlugin::operator new (std::size_t size, std::align_val_t)      { return BlockRoom::allocateBlock (size); }
// Leaves the room rather than freeing it outright: if the node also lives there, the memory stays
// until the node has gone as well.
void InternalPlugin::operator delete (void* block) noexcept                   { BlockRoom::freeBlock (block); }
void InternalPlugin::operator delete (void* block, std::align_val_t) noexcept { BlockRoom::freeBlock (block); }

void InternalPlugin::ActionsDeleter::operator() (CustomActions* actions) const noexcept
{
    // Only the destructor runs here; the bytes belong to the room and are freed with it.
    if (inRoom)
        actions->~CustomActions();
    else
        delete actions;
}

InternalPlugin::InternalPlugin (const juce::String& nameToUse, int midiIns, int /*midiOuts*/,
                                juce::StringArray inNames, juce::StringArray outNames,
                                juce::StringArray inLabels, juce::StringArray outLabels,
                                const BusesProperties& buses)
    : InternalPlugin (nameToUse, std::move (inNames), std::move (outNames), std::move (inLabels), std::move (outLabels), buses)
{
    // Runs after the delegated constructor has finished, so the pins, the frame and the custom
    // actions already exist.
    addMidiInputs (clampPinCount (midiIns));
}

InternalPlugin::InternalPlugin (const juce::String& nameToUse, int midiIns, int midiOuts, int valueIns, int /*valueOuts*/,
                                juce::StringArray inNames, juce::StringArray outNames,
                                juce::StringArray inLabels, juce::StringArray outLabels,
                                const BusesProperties& buses)
    : InternalPlugin (nameToUse, midiIns, midiOuts, std::move (inNames), std::move (outNames), std::move (inLabels), std::move (outLabels), buses)
{
    // One clamped count serves both calls, so each value input added here has a slot for the 0
    // that onPortDisconnected() may owe it.
    const int n = clampPinCount (valueIns);
    addValueInputs (n);
    frame.makePendingZeroSlots (n);
}

InternalPlugin::~InternalPlugin()
{
    // The custom actions go first: their flags point into them.
    customActions.reset();
}

//==============================================================================
bool InternalPlugin::isUniversal (int, bool)                         { return false; }
// Defaults for types that have nothing to do when loaded, start in the full view and have no
// active state to refresh.
void InternalPlugin::onLoad()                                         {}
bool InternalPlugin::isCompactViewDefault()                           { return false; }
bool InternalPlugin::refreshActive()                                  { return false; }

// Installs another actions object, normally of a derived type, in place of the one built by the
// constructor. The block takes ownership, and a null pointer leaves the present object installed.
// Flags the old object registered are removed by its destructor.
void InternalPlugin::replaceCustomActions (std::unique_ptr<CustomActions> newActions)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    jassert (newActions != nullptr && &newActions->owner == this);

    // The new object is a heap piece even when the block has a room. The old one still goes
    // through the deleter it was installed with, so one built in the room is destroyed without
    // being freed.
    if (newActions != nullptr)
        customActions = { newActions.release(), ActionsDeleter { false } };
}

// The keys go to the pins first, and the activity table is sized after them. Inputs and outputs
// are marked as keyed separately, each only when its list has entries.
void InternalPlugin::setPinKeys (const juce::StringArray& inputKeys, const juce::StringArray& outputKeys)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    pins.setKeys (inputKeys, outputKeys);
    frame.sizeActivityTable();
    frame.setKeyed (! inputKeys.isEmpty(), ! outputKeys.isEmpty());
}

// Turns an index counted within one signal type into the number counted over all pins of that
// side, which the wire counts are kept by.
int InternalPlugin::mapPortNumOfTypeToGlobalPortNum (int index, SignalType type, bool isInput) const
{
    return pins.globalPinNumber (index, type, isInput);
}

//==============================================================================
// Activity and the frame

double InternalPlugin::getPinActivity (int globalPin, bool isInput) const noexcept        { return frame.getPinActivity (globalPin, isInput); }
void InternalPlugin::setPinActivity (int globalPin, bool isInput, double ms) noexcept     { frame.setPinActivity (globalPin, isInput, ms); }

void InternalPlugin::refreshPinLayout()
{
    // A thread that is both (an offline render on the message thread) may allocate as well.
    if (! ScopedAudioThread::isAudioThread() || ThreadChecks::isMessageThread())
        frame.sizeActivityTable();

    // On a thread that is only an audio thread this is the sole step: the activity table keeps the
    // size it has, since resizing could allocate.
    frame.refreshPinLayout();
}

void InternalPlugin::processStatuses (const MidiBuffers& b, int numSamples, bool isInput) noexcept   { frame.processStatuses (b, numSamples, isInput); }
void InternalPlugin::processStatuses (const ValueBuffers& b, int numSamples, bool isInput) noexcept  { frame.processStatuses (b, numSamples, isInput); }

// The library's form of the call carries a single MIDI buffer and no values. The frame wraps that
// buffer as the list it works on, and the null pointer tells it that there are no value buffers.
void InternalPlugin::processBlock (juce::AudioBuffer<float>& a, juce::MidiBuffer& m)               { frame.run (a, frame.wrapSingle (m), nullptr); }
void InternalPlugin::processBlock (juce::AudioBuffer<double>& a, juce::MidiBuffer& m)              { frame.run (a, frame.wrapSingle (m), nullptr); }

void InternalPlugin::processBlockBypassed (juce::AudioBuffer<float>& a, MidiBuffers& m)                   { frame.runBypassed (a, m, nullptr); }
void InternalPlugin::processBlockBypassed (juce::AudioBuffer<double>& a, MidiBuffers& m)                  { frame.runBypassed (a, m, nullptr); }
void InternalPlugin::processBlockBypassed (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)  { frame.runBypassed (a, m, &v); }
void InternalPlugin::processBlockBypassed (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) { frame.runBypassed (a, m, &v); }
void InternalPlugin::processBlockBypassed (juce::AudioBuffer<float>& a, juce::MidiBuffer& m)              { frame.runBypassed (a, frame.wrapSingle (m), nullptr); }
void InternalPlugin::processBlockBypassed (juce::AudioBuffer<double>& a, juce::MidiBuffer& m)             { frame.runBypassed (a, frame.wrapSingle (m), nullptr); }

// Each form falls back to a simpler one: with values to without values, and that does nothing. A
// type that ignores values overrides only the two-argument form, and a call with values still
// reaches it.
void InternalPlugin::processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers&)  { processBlockInternal (a, m); }
void InternalPlugin::processBlockInternal (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers&) { processBlockInternal (a, m); }
void InternalPlugin::processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&)                     {}
void InternalPlugin::processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&)                    {}

void InternalPlugin::clearBuffers (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)  { frame.clearAll (a, m, &v); }
void InternalPlugin::clearBuffers (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) { frame.clearAll (a, m, &v); }

void InternalPlugin::takeInputs (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)  { frame.intake (*this, a, m, v); }
void InternalPlugin::takeInputs (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) { frame.intake (*this, a, m, v); }

void InternalPlugin::suspendProcessing (bool shouldBeSuspended)
{
    // The frame's copy is up whenever the library's flag is: a render that finds it down calls
    // the block without asking the library.
    if (shouldBeSuspended)
        frame.setSuspended (true);

    juce::AudioProcessor::suspendProcessing (shouldBeSuspended);

    // Lowered last, so that a render during the change still sees the frame's flag up.
    if (! shouldBeSuspended)
        frame.setSuspended (false);
}

// The library's suspendProcessing() is not virtual, so a call through an AudioProcessor reference
// would miss the block's version and leave the frame's copy of the flag unchanged. Callers that
// hold only a processor come through here.
void InternalPlugin::suspend (juce::AudioProcessor& processor, bool shouldBeSuspended)
{
    if (auto* block = dynamic_cast<InternalPlugin*> (&processor))
        block->suspendProcessing (shouldBeSuspended);
    else
        processor.suspendProcessing (shouldBeSuspended);
}

// The rate and buffer size are stored first, and the pin layout is refreshed before the input room
// is made. A block held by a node skips the single-buffer room.
void InternalPlugin::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    refreshPinLayout();
    makeInputRoom();

    if (owningNode == nullptr)
        frame.makeSingleBufferRoom();   // run on its own, through the library's single-buffer calls

    // For a block type that is also a MIDI collector: the collector needs the sample rate before
    // it can turn arrival times into sample positions.
    if (auto* collector = dynamic_cast<juce::MidiMessageCollector*> (this))
        collector->reset (sampleRate);
}

//==============================================================================
// Connections

int InternalPlugin::getConnectionCount (int globalPin, bool isInput) const noexcept
{
    return pins.getConnectionCount (globalPin, isInput);
}

int InternalPlugin::getActiveConnectionCount (int globalPin, bool isInput) const noexcept
{
    return pins.getActiveConnectionCount (globalPin, isInput);
}

void InternalPlugin::onPortConnected (int index, bool isInput, SignalType type)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    pins.countConnected (mapPortNumOfTypeToGlobalPortNum (index, type, isInput), isInput);
}

void InternalPlugin::onPortDisconnected (int index, bool isInput, SignalType type)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // Returns the count before this removal. With two wires, the first removal gives 2 and owes
    // nothing, the second gives 1 and owes the 0, and a repeated report gives 0 and owes nothing.
    const int before = pins.countDisconnected (mapPortNumOfTypeToGlobalPortNum (index, type, isInput), isInput);

    // Only the removal of the last counted wire owes the input a 0; a disconnect reported
    // again for a pin with no wires left changes nothing.
    if (isInput && type == valueSignal && before == 1 && index >= 0
        && index < juce::jmin (frame.getNumPendingZeroSlots(), internalValueBuffers.size()))
        frame.oweZero (index);
}

// Counts only wires whose other end is active: connected adds one to the pin's active count,
// otherwise one is taken off. With an inactive peer the count stays as it is.
void InternalPlugin::updatePortConnectionStatus (int index, bool isInput, SignalType type, bool connected, bool peerActive)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    if (peerActive)
        pins.countActive (mapPortNumOfTypeToGlobalPortNum (index, type, isInput), isInput, connected);
}

//==============================================================================
// Descriptions

juce::PluginDescription InternalPlugin::getPluginDescriptionX() const
{
    // The empty category lets the pins decide: a block with two MIDI inputs and no outputs is
    // described as "MIDI Monitor".
    return getPluginDescription (name, getNumMidiIns() > 0, getNumMidiOuts() > 0, {});
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description = getPluginDescriptionX();
}

//==============================================================================
// State

void InternalPlugin::addStateAttributes (const StateAttributeAdder&) {}

void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // The block's own attributes come through the callback; the base adds none, so a type with
    // nothing further to save need not override addStateAttributes().
    BlockStateFormat::writeBlob (*this, *this, getStateTag(), [this] (const StateAttributeAdder& add) { addStateAttributes (add); },
                                 destData);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;

    // A blob that does not parse, or that another block type wrote, changes nothing.
    if (const auto element = BlockStateFormat::parseTagged (data, sizeInBytes, getStateTag()))
        BlockStateFormat::read (*this, *this, *element);

    // Blocks whose pins follow their properties rebuild them now, whatever was read.
    changePins ({});
}

// Runs the ports hook and sees that the graph catches up with the new pins. The argument is the
// key of a pin being removed, empty when there is none; the result is the hook's own, the key of
// the pin that took its place or an empty string. A block without a hook has fixed pins, and
// nothing is held or rebuilt for it.
juce::String InternalPlugin::changePins (const juce::String& removedPinKey)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;

    if (customActions == nullptr || ! customActions->portsHook)
        return {};

    // Must come before the hook, so that the running sequence already skips the block while its
    // pins change.
    if (owningNode != nullptr)
        owningNode->holdForPinChange();

    // Until the rebuild the running sequence skips the block, so it may wait: the changes of a
    // canvas showing many blocks (a batch) rebuild once when it ends, and a graph that renders
    // nothing (suspended, as while a project opens) has its rebuild posted. Each rebuilding at
    // once would walk every wire of the graph once per block.
    const auto rebuildLater = [this]
    {
        auto* graph = owningNode != nullptr ? owningNode->getRenderingGraph() : nullptr;
        // Without a graph there is nothing to rebuild at once, so that case counts as later too.
        // The answer is taken before the hook runs and is not asked again after it.
        return graph == nullptr || graph->isSuspended() || PinKindChange::isBatched (*graph);
    }();

    const auto result = customActions->portsHook (removedPinKey);

    // Else on the message thread the graph rebuilds at once, unless the change's own end did
    // (postRefreshPorts, sent by the hook): the block is silent for no callback.
    if (! rebuildLater && owningNode != nullptr && ThreadChecks::isMessageThread())
        if (auto* graph = owningNode->getRenderingGraph(); graph != nullptr && graph->isPreparedToRender()
                                                            && graph->getPendingChangeCount() > 0)
            graph->rebuildNowOrLater();

    return result;
}

} // namespace deduvave
