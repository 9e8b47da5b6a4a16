#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <new>

#include "engine/block/BlockInputBuffers.h"
#include "engine/block/BlockLibraryAnswers.h"
#include "engine/gui_seams/MainWindowHandle.h"
#include "formats/BlockStateFormat.h"
#include "engine/events/EventCapacity.h"
#include "engine/block/GraphRole.h"
#include "engine/block/InternalPluginFrame.h"
#include "engine/block/InternalPluginPins.h"
#include "engine/block/PinTexts.h"
#include "engine/properties/ProcessorWithProperties.h"
#include "engine/graph/SignalType.h"
#include "engine/events/ValueBuffer.h"

namespace deduvave
{

class BlockRoom;
class GraphNode;

/** Base class of every internal block.

    A block is a plug-in instance with pins of three kinds (audio channels, MIDI ports, value
    pins), named and labelled per position, numbered globally in the order audio, MIDI, value
    (or by their pin keys when the block has them). The graph drives it through the processing
    frame (processBlock with MIDI and value arrays), which keeps pin activity, skips inactive
    blocks and calls processBlockInternal(), the hook block types override. What the plug-in
    library asks of every block is answered in BlockLibraryAnswers; the internal input buffers
    are BlockInputBuffers'.

    Threads:
    - construction, connection hooks, custom actions, state: message thread;
    - the frame, takeInputs() and processBlockInternal(): audio thread (the frame checks the
      mark, one thread-local read a block); the frame never allocates and never locks;
    - pin activity and the active / one-shot flags are atomics: any thread may read them.
*/
class InternalPlugin : public BlockLibraryAnswers,
                       public ProcessorWithProperties,
                       public BlockInputBuffers,
                       public MainWindowHandle
{
public:
    class CustomActions;

    /** Room for pins per direction, by global number; pins beyond it show no activity and are
        not counted. */
    static constexpr int maxGlobalPins = InternalPluginPins::maxGlobalPins;

    /** How long a pin shows activity after its last event. */
    static constexpr double activityHoldMs = InternalPluginFrame::activityHoldMs;

    /** Room reserved in each internal input buffer: what a graph buffer may hand it in one block. */
    static constexpr int internalMidiBufferBytes = EventCapacity::midiBytes;
    static constexpr int internalValueBufferDoubles = EventCapacity::valueDoubles;

    /** Plain form: no internal input buffers. */
    InternalPlugin (const juce::String& name,
                    juce::StringArray inputPinNames, juce::StringArray outputPinNames,
                    juce::StringArray inputPinLabels, juce::StringArray outputPinLabels,
                    const BusesProperties& buses);

    /** MIDI form: one internal MIDI buffer per MIDI input. */
    InternalPlugin (const juce::String& name, int midiIns, int midiOuts,
                    juce::StringArray inputPinNames, juce::StringArray outputPinNames,
                    juce::StringArray inputPinLabels, juce::StringArray outputPinLabels,
                    const BusesProperties& buses);

    /** MIDI-and-value form: also one internal value buffer and one last value per value input. */
    InternalPlugin (const juce::String& name, int midiIns, int midiOuts, int valueIns, int valueOuts,
                    juce::StringArray inputPinNames, juce::StringArray outputPinNames,
                    juce::StringArray inputPinLabels, juce::StringArray outputPinLabels,
                    const BusesProperties& buses);

    ~InternalPlugin() override;

    /** A block made with new is made in a room with its custom actions and its node (BlockRoom). */
    static void* operator new (std::size_t size);
    static void* operator new (std::size_t size, std::align_val_t);
    static void operator delete (void* block) noexcept;
    static void operator delete (void* block, std::align_val_t) noexcept;

    /** The room the block was made in, or null. */
    BlockRoom* getRoom() const noexcept                             { return room; }

    //==============================================================================
    // Pins. Most block types override the getters with constants; blocks whose pins change
    // write the count members instead (message thread, with processing suspended).
    virtual int getNumAudioIns() const   { return numAudioIns; }
    virtual int getNumAudioOuts() const  { return numAudioOuts; }
    virtual int getNumMidiIns() const    { return numMidiIns; }
    virtual int getNumMidiOuts() const   { return numMidiOuts; }
    virtual int getNumValueIns() const   { return numValueIns; }
    virtual int getNumValueOuts() const  { return numValueOuts; }

    /** A universal pin accepts wires of any kind. */
    virtual bool isUniversal (int pinIndex, bool isInput);

    /** The global number of the index-th pin of a kind, or -1 when the pin keys have no such pin
        or the index is negative or too large to number. */
    int mapPortNumOfTypeToGlobalPortNum (int index, SignalType type, bool isInput) const;

    const juce::StringArray& getInputPinNames() const noexcept    { return inputPinNames; }
    const juce::StringArray& getOutputPinNames() const noexcept   { return outputPinNames; }
    const juce::StringArray& getInputPinLabels() const noexcept   { return inputPinLabels; }
    const juce::StringArray& getOutputPinLabels() const noexcept  { return outputPinLabels; }
    const juce::StringArray& getInputPinKeys() const noexcept     { return pins.getInputKeys(); }
    const juce::StringArray& getOutputPinKeys() const noexcept    { return pins.getOutputKeys(); }

    //==============================================================================
    // The frame (audio thread). The graph calls these for every internal block.
    void processBlock (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)   { frame.run (a, m, &v); }
    void processBlock (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v)  { frame.run (a, m, &v); }
    void processBlock (juce::AudioBuffer<float>& a, MidiBuffers& m)                    { frame.run (a, m, nullptr); }
    void processBlock (juce::AudioBuffer<double>& a, MidiBuffers& m)                   { frame.run (a, m, nullptr); }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    /** The render sequence's form: the same frame, with the pins' buffers from the sequence's own
        list and the block length in ms it computed once for the callback (see FramePins), and
        the MIDI inputs whose storage it made tradable (bit i: input i). */
    template <typename FloatType>
    forcedinline void processBlockInGraph (juce::AudioBuffer<FloatType>& a, MidiBuffers& m, ValueBuffers& v,
                                           const FramePins& pins, float elapsedMs, std::uint16_t tradingMidiIns = 0)
    {
        frame.runInGraph (*this, a, m, v, pins, elapsedMs, tradingMidiIns);
    }

    /** The same for a block the render found usual in the node-flags word it read (`flagsWord`,
        see InternalPluginFrame::isUsual): the frame does not ask its flags again. pass: the
        block's own, from getPasses(). carriedIn: what the pins carry before the hook, when the
        render knows it (0: read them); returns what they carry after it, for the block after
        (0: not read). See InternalPluginFrame::runUsualInGraph. */
    template <typename FloatType>
    forcedinline std::uint32_t processUsualBlockInGraph (BlockPass<FloatType> pass, juce::AudioBuffer<FloatType>& a, MidiBuffers& m,
                                                         ValueBuffers& v, const FramePins& pins, float elapsedMs, std::uint64_t flagsWord,
                                                         std::uint16_t tradingMidiIns, std::uint32_t carriedIn)
    {
        return frame.runUsualInGraph (*this, pass, a, m, v, pins, elapsedMs, flagsWord, tradingMidiIns, carriedIn);
    }

    /** The block's hook in both precisions as functions the render calls for every pass; null:
        processBlockInternal() through the vtable. */
    struct Passes
    {
        BlockPass<float> single = nullptr;
        BlockPass<double> doubled = nullptr;

        template <typename FloatType>
        BlockPass<FloatType> get() const noexcept
        {
            if constexpr (std::is_same_v<FloatType, float>) return single;
            else                                            return doubled;
        }
    };

    /** The passes of the type the block was made as. A family whose types name their hook
        (MidiOnlyBlock, ValueBlock) calls it by name (passesFor()); any other block's passes call
        processBlockInternal() through the vtable. Any thread: constants of the type. */
    virtual Passes getPasses() const noexcept                { return passesFor<InternalPlugin>(); }

    /** The passes through the vtable, for any block type. */
    template <typename Final>
    static constexpr Passes passesFor() noexcept             { return {}; }

    /** True for a pass that reads the block's vtable (passesFor() of a family that names no hook). */
    template <typename FloatType>
    static bool readsVtable (BlockPass<FloatType> pass) noexcept  { return pass == nullptr; }

    /** processUsualBlockInGraph() for a block that passes its data through (PassesDataThrough),
        or one that rests without events whose pins carry none (RestsWithoutEvents): its hook
        would do nothing, so only the frame's activity runs. Audio thread. */
    forcedinline std::uint32_t passUsualBlockInGraph (const FramePins& pins, float elapsedMs, std::uint64_t flagsWord,
                                                      std::uint32_t carriedIn) noexcept
    {
        return frame.runUsualPassingThrough (pins, elapsedMs, flagsWord, carriedIn);
    }

    /** After a pass in a render: takes back what the render's room lent the block's inputs
        (SharedInputRoom). The render asks only when the room is lent. Audio thread. */
    void takeBackLentInputs (SharedInputRoom& room) noexcept   { frame.takeBackLentInputs (room); }

    void processBlockBypassed (juce::AudioBuffer<float>&, MidiBuffers&);
    void processBlockBypassed (juce::AudioBuffer<double>&, MidiBuffers&);
    void processBlockBypassed (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&);
    void processBlockBypassed (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&);
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    /** Block types override these. The value forms forward to the MIDI-only form of the same
        precision; the MIDI-only forms do nothing. */
    virtual void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&);
    virtual void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&);
    virtual void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&);
    virtual void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&);

    /** Input intake that block types call at the start of processBlockInternal(): moves the
        MIDI events of [0, numSamples) into the internal MIDI buffers and appends the value
        events of [0, numSamples) to the internal value buffers (updating the last values),
        emptying the graph's input buffers. Audio thread; no allocation with the reserved sizes. */
    void takeInputs (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&);
    void takeInputs (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&);

    /** takeInputs() of MIDI input i alone, for blocks that take their inputs one by one: returns
        the internal buffer that now holds the input's events of [0, numSamples). */
    const juce::MidiBuffer& takeMidiInput (int index, int numSamples, MidiBuffers& ports)
    {
        frame.takeMidiInput (*this, index, *ports.getUnchecked (index), numSamples);
        return *internalMidiBuffers.getUnchecked (index);
    }

    /** Updates one direction's activity for MIDI or value pins. Audio thread. */
    void processStatuses (const MidiBuffers& buffers, int numSamples, bool isInput) noexcept;
    void processStatuses (const ValueBuffers& buffers, int numSamples, bool isInput) noexcept;

    /** Silences audio, MIDI and values when the block is inactive; does nothing when active. */
    void clearBuffers (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&);
    void clearBuffers (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&);

    //==============================================================================
    // Connections (message thread). index is the pin's index within its kind.
    virtual void onPortConnected (int index, bool isInput, SignalType type);

    /** A wire brought back with the block (a project opened, an undo, a paste): the block's
        state already says what its pins are. The same as onPortConnected unless a block's pins
        follow the wires made to them. */
    virtual void onPortRestored (int index, bool isInput, SignalType type)   { onPortConnected (index, isInput, type); }

    /** Uncounts a wire (never below 0). When the last wire of a value input goes, the block
        gets a 0-valued event on that input in its next run and runs once even if inactive. */
    virtual void onPortDisconnected (int index, bool isInput, SignalType type);

    virtual void updatePortConnectionStatus (int index, bool isInput, SignalType type, bool connected, bool peerActive);

    /** Blocks that derive `active` from their connections override it; true when it changed. */
    virtual bool refreshActive();

    int getConnectionCount (int globalPin, bool isInput) const noexcept;
    int getActiveConnectionCount (int globalPin, bool isInput) const noexcept;

    bool isActive() const noexcept                  { return frame.isActive(); }
    void setActive (bool shouldBeActive) noexcept   { frame.setActive (shouldBeActive); }
    bool isProcessOncePending() const noexcept      { return frame.isProcessOncePending(); }

    /** For a block that rests without events (RestsWithoutEvents): its hook runs in the next pass
        though its pins carry nothing, to act on what was set from elsewhere (a click, a value
        typed), published before the call; an inactive block runs once it is active again. Any
        thread; never blocks. */
    void wakeForNextPass() noexcept                 { frame.wake(); }

    /** The library's suspension, told to the frame too: the render reads it there, in the line it
        reads for every block anyway, instead of in a line of the processor's own. Hides the
        library's call, which is not virtual: a block is suspended through this one (suspend()
        finds it for any processor). Message thread. */
    void suspendProcessing (bool shouldBeSuspended);

    /** Suspends or resumes any processor, a block through its own call. Message thread. */
    static void suspend (juce::AudioProcessor&, bool shouldBeSuspended);

    /** Reads the pin counts again for the frame's activity numbering, and off the audio thread
        makes room for the activity of every pin (the room only grows). The graph calls it for
        every block each time it lays out a render sequence, pin-changing blocks when their pins
        change, and the frame on its first block. Any thread; allocates only off the audio thread. */
    void refreshPinLayout();

    /** Runs the block's pin-change hook (a no-op without one) and returns what it returns. The
        node holding the block stops running it first, until a sequence built for the new pins
        runs. Message thread. */
    juce::String changePins (const juce::String& removedPinKey);

    /** The owning node's flags the render reads every block, kept in the frame's line. */
    NodeHotFlags& getNodeFlags() noexcept            { return frame.getNodeFlags(); }

    /** The node that owns the block, told by the node. */
    void setOwningNode (GraphNode* node) noexcept   { owningNode = node; }

    /** Where the state the frame reads every block lives (for prefetching). */
    const void* getFrameStateAddress() const noexcept { return frame.getStateAddress(); }

    //==============================================================================
    // Activity (written on the audio thread, read anywhere).
    /** Milliseconds of display activity left on a pin; 0 for pins out of range. */
    double getPinActivity (int globalPin, bool isInput) const noexcept;
    void setPinActivity (int globalPin, bool isInput, double ms) noexcept;
    void setPortsActivityEnabled (bool enabled) noexcept { frame.setPortsActivityEnabled (enabled); }
    bool isPortsActivityEnabled() const noexcept         { return frame.isPortsActivityEnabled(); }

    /** One bit per MIDI output (the first 32) that has a wire. The graph sets a bit as the wire is
        made, before any sequence runs it, and clears it once the output's last wire is gone, so a
        block may skip the work for an output nobody reads. Read on the audio thread. */
    std::uint32_t getWiredMidiOutputs() const noexcept    { return wiredMidiOutputs.load (std::memory_order_relaxed); }
    void setWiredMidiOutputs (std::uint32_t mask) noexcept { wiredMidiOutputs.store (mask, std::memory_order_relaxed); }

    //==============================================================================
    // Context and hooks.
    /** The factory hands over the settings object (not owned). */
    void setContext (juce::ApplicationProperties* settings) noexcept  { appProperties = settings; }
    juce::ApplicationProperties* getAppProperties() const noexcept  { return appProperties; }

    /** After a whole-graph preset has been loaded and the graph rebuilt. */
    virtual void onLoad();

    /** True starts the block's canvas item in its compact view. */
    virtual bool isCompactViewDefault();

    /** True for a block whose pins only stand on the canvas for pins of other blocks, and that
        computes nothing (a "Macro": the wires to its pins end on its port blocks). The render
        sequence leaves it out, with no buffers for its pins. */
    virtual bool standsInForOtherPins() const noexcept   { return false; }

    /** What the block is to the graph's structure (a Macro, a port, a Send or Receive); the
        macro family's types say, every other block has none. Any thread: a constant of the type. */
    virtual GraphRole getGraphRole() const noexcept       { return GraphRole::none; }

    CustomActions& getCustomActions() noexcept { return *customActions; }

    /** Installs a block type's own custom actions. Safe in either order of construction, since
        flags are removed by the object that registered them. */
    void replaceCustomActions (std::unique_ptr<CustomActions> newActions);

    //==============================================================================
    // Descriptions.
    /** The block's own description (BlockLibraryAnswers::getPluginDescription of its name and
        MIDI pins); block types with a category of their own override it. */
    virtual juce::PluginDescription getPluginDescriptionX() const;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    //==============================================================================
    // State, in BlockStateFormat's form (block types whose state holds items of their own
    // write and parse with it too).
    /** The state element (tag, parameters, the type's own attributes, "PROPERTIES"). */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    using StateAttributeAdder = BlockStateFormat::AttributeAdder;

    /** The attributes a block type adds to its state element after the parameters' (its
        script, its text, its file), each handed to `add`; their names are not the parameters'
        IDs. Message thread. */
    virtual void addStateAttributes (const StateAttributeAdder& add);

    /** The state element's tag: "PLUGINSETTINGS" + the block name without " -><()\\/". */
    juce::String getStateTag() const                  { return BlockStateFormat::tagFor (name); }

    //==============================================================================
    // Library operations the block's pins answer (the rest: BlockLibraryAnswers).
    const juce::String getName() const override                  { return name; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    bool acceptsMidi() const override                             { return getNumMidiIns() > 0; }
    bool producesMidi() const override                            { return getNumMidiOuts() > 0; }

protected:
    /** Adds a parameter (in creation order: its index is its position) and returns it. */
    template <typename Parameter>
    Parameter* addBlockParameter (std::unique_ptr<Parameter> parameter)
    {
        auto* raw = parameter.get();
        addHostedParameter (std::move (parameter));
        return raw;
    }

    /** Gives the pins keys ("a.0", "m.1", "v.2"...: kind letter and index within the kind), so
        that a pin's global number is its key's position. Empty lists number the pins in one run,
        audio, then MIDI, then values. Message thread; the frame reads a copy of its own. */
    void setPinKeys (const juce::StringArray& inputKeys, const juce::StringArray& outputKeys);

    juce::String name;
    PinTexts inputPinNames, outputPinNames, inputPinLabels, outputPinLabels;

    int numMidiIns = 0, numMidiOuts = 0, numAudioIns = 0, numAudioOuts = 0, numValueIns = 0, numValueOuts = 0;

private:
    friend class InternalPluginFrame;   // the frame fills the internal buffers and last values

    InternalPluginPins pins;

    /** Deletes the actions, or only destroys them where they live in the block's room. */
    struct ActionsDeleter
    {
        bool inRoom;   // no initialiser: a nested type with one is not default-constructible inside its class
        void operator() (CustomActions*) const noexcept;
    };

    BlockRoom* const room;
    std::unique_ptr<CustomActions, ActionsDeleter> customActions;

    std::atomic<std::uint32_t> wiredMidiOutputs { 0 };

    GraphNode* owningNode = nullptr;                     // not owned: it owns the block
    juce::ApplicationProperties* appProperties = nullptr; // not owned

    // Last: its state line is the block's last, so a block type's own first members share the
    // prefetch that the render sequence gives the frame.
    mutable InternalPluginFrame frame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};

/*  The frame's graph path, inline in the render for the usual block: active, nothing to attend
    to (a granted run, owed events, a layout to read, activity written elsewhere), and pins that
    carry what they carried in a settled block. Anything else takes the general path. */
template <typename FloatType>
forcedinline void InternalPluginFrame::runInGraph (InternalPlugin& self, juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi,
                                                   ValueBuffers& values, const FramePins& buffers, float elapsedMs,
                                                   std::uint16_t tradingMidiInputs)
{
    DEDUVAVE_ASSERT_AUDIO_THREAD;
    jassert (&self == &owner);

    const auto bits = ownerBits (std::memory_order_acquire);

    if ((bits & (attentionBits | activeBit)) != activeBit)
    {
        runInGraphUnusual (self, audio, midi, values, buffers, elapsedMs, tradingMidiInputs);
        return;
    }

    runSettling (self, BlockPass<FloatType> {}, audio, midi, values, buffers, elapsedMs, (bits & activityShownBit) != 0,
                 tradingMidiInputs, 0u);
}

template <typename FloatType>
forcedinline std::uint32_t InternalPluginFrame::runUsualInGraph (InternalPlugin& self, BlockPass<FloatType> pass,
                                                                 juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi,
                                                                 ValueBuffers& values, const FramePins& buffers, float elapsedMs,
                                                                 std::uint64_t flagsWord, std::uint16_t tradingMidiInputs,
                                                                 std::uint32_t carriedIn)
{
    // Only the render calls it, and the render checked its thread once for the whole callback.
    jassert (ScopedAudioThread::isAudioThread());
    jassert (&self == &owner);
    jassert ((flagsWord & NodeHotFlags::ownerWord (attentionBits | activeBit)) == NodeHotFlags::ownerWord (activeBit));

    return runSettling (self, pass, audio, midi, values, buffers, elapsedMs, (NodeHotFlags::ownerBitsOf (flagsWord) & activityShownBit) != 0,
                        tradingMidiInputs, carriedIn);
}

template <typename FloatType>
forcedinline std::uint32_t InternalPluginFrame::runSettling (InternalPlugin& self, BlockPass<FloatType> pass,
                                                             juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi,
                                                             ValueBuffers& values, const FramePins& buffers, float elapsedMs,
                                                             bool showActivity, std::uint16_t tradingMidiInputs, std::uint32_t carriedIn)
{
    // What the render hands in must be what the pins carry: a wrong hand-over shows on the canvas.
    jassert (carriedIn == 0 || carriedIn == carriedMask (buffers));
    storeIfChanged (state.tradingMidiInputs, tradingMidiInputs);

    // One call either way: a pass through a pointer that then called through the vtable was two.
    const auto callHook = [&]
    {
        if (pass != nullptr)
            pass (self, audio, midi, values);
        else
            self.processBlockInternal (audio, midi, values);
    };

    if (! showActivity)
    {
        callHook();
        return 0;
    }

    settleSide (buffers, 0, elapsedMs, carriedIn != 0 ? carriedIn : carriedMask (buffers));
    callHook();

    const auto carriedOut = carriedMask (buffers);
    settleSide (buffers, 1, elapsedMs, carriedOut);
    return carriedOut;
}

} // namespace deduvave

#include "engine/block/CustomActions.h"
