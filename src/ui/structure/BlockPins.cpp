/*
 * Keeps a block's pin components in step with its processor and tells the canvas where wires meet
 * them. update() recounts the pins by kind and side, has build() recreate them when a count
 * changed, and then lets place() lay them out. Macros take another route: takeMacroPorts() derives
 * their pins from the port blocks inside them. endPoint() answers from an index of the pins that
 * is built on demand and dropped whenever pins are added or cleared. followPinChange() brings a
 * running pin change from the graph to the canvas.
 */
#include "ui/structure/BlockPins.h"

#include "engine/graph/AudioGraphIOProcessor.h"
#include "engine/block/GraphRole.h"
#include "engine/block/InternalPlugin.h"
#include "engine/graph/MacroPinTarget.h"
#include "engine/graph/MacroPins.h"
#include "engine/graph/PinKindChange.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

BlockPins::BlockPins (ProcessingBlockComponent& b, StructurePanel& c, NodeID id)
    : block (b), canvas (c), nodeId (id)
{
}

BlockPins::~BlockPins()
{
    clear();
}

void BlockPins::clear()
{
    // The index holds plain pointers to the pins about to go, so it must not be used again before
    // it is rebuilt.
    pinsIndexed = false;

    // Backwards, so that removing a pin does not shift those still to be visited. The pin leaves
    // the block before it leaves the list.
    for (int i = pins.size(); --i >= 0;)
    {
        block.removeChildComponent (pins.getUnchecked (i));
        pins.remove (i);
    }
}

void BlockPins::add (AudioProcessorGraph::NodeAndChannel end, bool isInput, int index, bool universal)
{
    auto* pin = pins.add (new PinComponent (canvas, std::move (end), isInput, index, universal));
    pinsIndexed = false;
    block.addAndMakeVisible (pin);
}

// Recounts the pins and rebuilds them only if a count differs; otherwise the existing components
// stay and are just placed again. The canvas's component lock is held throughout.
void BlockPins::update()
{
    const juce::ScopedLock lock (canvas.getComponentLock());

    auto* node = block.getNode();
    if (node == nullptr || node->getProcessor() == nullptr)
        return;   // the canvas drops this component at its next synchronisation

    auto* p = node->getProcessor();
    // Must list the counts in the same order as `after`, since the two are compared element by
    // element.
    const int before[] = { numAudioIns, numAudioOuts, numMidiIns, numMidiOuts, numValueIns, numValueOuts };

    if (auto* internal = node->getInternalPlugin())
    {
        numAudioIns = internal->getNumAudioIns();    numMidiIns = internal->getNumMidiIns();
        numAudioOuts = internal->getNumAudioOuts();  numMidiOuts = internal->getNumMidiOuts();
        numValueIns = internal->getNumValueIns();    numValueOuts = internal->getNumValueOuts();
    }
    else
    {
        numAudioIns = p->getTotalNumInputChannels();
        numAudioOuts = p->getTotalNumOutputChannels();
        // MIDI is a single yes or no for such a processor, hence at most one pin a side.
        numMidiIns = p->acceptsMidi() ? 1 : 0;
        numMidiOuts = p->producesMidi() ? 1 : 0;
        if (auto* io = node->getIOProcessor())
        {
            // The parameters input node hands values into the graph, so its value pins are
            // outputs; the parameters output node is the mirror case. Two pins carry the
            // parameter's index and its value.
            if (io->getType() == AudioGraphIOProcessor::parametersInputHostNode)
                numValueOuts = 2;
            else if (io->getType() == AudioGraphIOProcessor::parametersOutputHostNode)
                numValueIns = 2;
        }
        else
        {
            numValueIns = numValueOuts = 2;
        }
    }

    // A block whose signal comes from or goes to somewhere other than wires counts no pins on that
    // side.
    const auto role = graphRoleOf (node);
    if (takesFromElsewhere (role))
        numAudioIns = numMidiIns = numValueIns = 0;
    else if (givesToElsewhere (role))
        numAudioOuts = numMidiOuts = numValueOuts = 0;

    // The size has to be settled before place(), which computes the pin bounds from the block's
    // width and height.
    block.updateSize (false);

    const int after[] = { numAudioIns, numAudioOuts, numMidiIns, numMidiOuts, numValueIns, numValueOuts };
    if (! std::equal (std::begin (before), std::end (before), std::begin (after)))
    {
        clear();
        build();
    }
    place();
}

// Expects a node with a processor and an already cleared pin list; update() sees to both. Pins are
// added inputs first, and place() relies on list order when it lays them in one row.
void BlockPins::build()
{
    auto* node = block.getNode();

    if (auto* internal = node->getInternalPlugin())
    {
        for (const bool isInput : { true, false })
        {
            const auto& names = isInput ? internal->getInputPinNames() : internal->getOutputPinNames();
            const auto& shortNames = isInput ? internal->getInputPinLabels() : internal->getOutputPinLabels();
            auto endAt = [&] (int channel, int index)
            {
                // The visible node id is left empty, so endPoint() finds these pins by their
                // channel. A missing label falls back to the pin's name, and a missing name to an
                // empty string.
                AudioProcessorGraph::NodeAndChannel end (nodeId, channel, {}, 0);
                end.pinName = index < names.size() ? names[index] : juce::String();
                end.pinLabel = index < shortNames.size() ? shortNames[index] : end.pinName;
                return end;
            };

            const auto& keys = isInput ? internal->getInputPinKeys() : internal->getOutputPinKeys();
            if (! keys.isEmpty())
            {
                // Pins with keys may mix kinds: the key's first letter picks the kind, and
                // channels count separately for each. Kinds a, m, a give audio channel 0, the
                // first MIDI channel and audio channel 1, at pin indices 0, 1 and 2. A key
                // starting with another letter gets no pin.
                int audio = 0, midi = 0, value = 0;
                for (int p = 0; p < keys.size(); ++p)
                {
                    const auto kind = keys[p][0];
                    if (kind == 'a')      add (endAt (audio++, p), isInput, p, false);
                    else if (kind == 'm') add (endAt ((int) midiSignal + midi++, p), isInput, p, false);
                    else if (kind == 'v') add (endAt ((int) valueSignal + value++, p), isInput, p, false);
                }
                continue;
            }

            const int audio = isInput ? numAudioIns : numAudioOuts;
            const int midi = isInput ? numMidiIns : numMidiOuts;
            const int value = isInput ? numValueIns : numValueOuts;
            int index = 0;
            // Without keys the kinds follow one another, and `index` runs on across them: after 2
            // audio pins the first MIDI pin has index 2 but channel midiSignal.
            auto addRun = [&] (int first, int count)
            {
                for (int k = 0; k < count; ++k, ++index)
                    add (endAt (first + k, index), isInput, index, internal->isUniversal (index, isInput));
            };
            addRun (0, audio);
            addRun ((int) midiSignal, midi);
            addRun ((int) valueSignal, value);
        }
        return;
    }

    auto* io = node->getIOProcessor();
    for (const bool isInput : { true, false })
    {
        int index = 0;
        auto addNamed = [&] (int channel, int visibleChannel, const char* pinName, const char* shortName)
        {
            AudioProcessorGraph::NodeAndChannel end (nodeId, channel, {}, visibleChannel);
            end.pinName = pinName;
            end.pinLabel = shortName;
            add (std::move (end), isInput, index++, false);
        };

        const int audio = isInput ? numAudioIns : numAudioOuts;
        for (int k = 0; k < audio; ++k)
            addNamed (k, -1, "", "");

        const bool midi = isInput ? node->getProcessor()->acceptsMidi() : node->getProcessor()->producesMidi();
        if (io != nullptr)
        {
            if (midi)
                addNamed ((int) midiSignal, 0, isInput ? "To MIDI Output" : "From MIDI Input", isInput ? "To Out" : "From In");
            const auto valueKind = isInput ? AudioGraphIOProcessor::parametersOutputHostNode : AudioGraphIOProcessor::parametersInputHostNode;
            // Among the graph's own input and output nodes, only the matching parameters node gets
            // value pins; the others are finished with this side here.
            if (io->getType() != valueKind)
                continue;
        }
        else if (midi)
        {
            addNamed ((int) midiSignal, 0, isInput ? "MIDI Input" : "MIDI Output", isInput ? "MIDI In" : "MIDI Out");
        }
        addNamed ((int) valueSignal, 0, "Parameter Index", "ParamIdx");
        addNamed ((int) valueSignal + 1, 0, "Parameter Value", "ParamVal");
    }
}

// Returns false and changes nothing if the node is not a Macro. Otherwise it replaces the pins and
// their counts but does not place them.
bool BlockPins::takeMacroPorts()
{
    auto* node = block.getNode();
    auto* macro = node != nullptr ? dynamic_cast<MacroPinTarget*> (node->getProcessor()) : nullptr;
    if (macro == nullptr)
        return false;

    // The counts start from zero because they also serve as the next free channel of their kind
    // while the ports are collected.
    numAudioIns = numAudioOuts = numMidiIns = numMidiOuts = numValueIns = numValueOuts = 0;
    {
        const juce::ScopedLock lock (canvas.getComponentLock());
        clear();
    }

    int inIndex = 1, outIndex = 1;
    for (const auto& walk : MacroPins::portOrder)
    {
        const bool isInput = walk.role == GraphRole::macroInput;
        const auto base = (int) walk.kind;
        auto& count = walk.kind == audioSignal ? (isInput ? numAudioIns : numAudioOuts)
                    : walk.kind == midiSignal  ? (isInput ? numMidiIns : numMidiOuts)
                                               : (isInput ? numValueIns : numValueOuts);
        for (auto* port : canvas.getBlocks())
        {
            // Ports of one kind and side become pins in the order of the canvas's blocks.
            if (port->getParentMacro() != &block)
                continue;
            auto* portNode = port->getNode();
            auto* portBlock = portNode != nullptr ? portNode->getInternalPlugin() : nullptr;
            if (portBlock == nullptr || portBlock->getGraphRole() != walk.role || MacroPins::portKindOf (*portBlock) != walk.kind)
                continue;

            // The real end is the port's own node, the visible end this Macro: the third audio
            // input port gets visible channel base + 2. endPoint() finds such pins by the visible
            // channel.
            AudioProcessorGraph::NodeAndChannel end (port->getNodeId(), base, nodeId, base + count++);
            end.pinName = end.pinLabel = port->getDisplayName();
            auto& index = isInput ? inIndex : outIndex;
            add (std::move (end), isInput, index++, false);
        }
    }

    MacroPinTarget::PinCounts counts;
    counts.audioIns = numAudioIns;   counts.midiIns = numMidiIns;   counts.valueIns = numValueIns;
    counts.audioOuts = numAudioOuts; counts.midiOuts = numMidiOuts; counts.valueOuts = numValueOuts;
    // Passed on only after the walk, when the counts are complete.
    macro->setPinCounts (counts);
    return true;
}

void BlockPins::place()
{
    auto* node = block.getNode();
    if (node == nullptr || node->getProcessor() == nullptr)
        return;

    const bool compact = block.isCompact();
    const int W = block.getWidth(), H = block.getHeight();
    const int N = getNumIns() + getNumOuts();
    const int I = getNumIns();
    const int O = getNumOuts();

    int i = 0, ins = 0, outs = 0;
    for (auto* pin : pins)
    {
        if (canvas.getOrientation() == 0)
        {
            if (! compact)
            {
                // The first 28 pixels are left free and the rest is shared by inputs and outputs:
                // W = 128 with 4 pins gives s = 25, so the third pin starts at x = 78.
                const double s = (double) (W - 28) / juce::jmax (1, N);
                pin->setBounds ((int) (i * s + 28), 15, (int) s, 78);
            }
            else
            {
                // Centres a 6-pixel mark on evenly spaced points: W = 100 with 4 pins puts the
                // first at x = 17, around 20.
                pin->setBounds ((int) ((double) W * (i + 1) / (N + 1) - 3), H - 10, 6, 6);
            }
        }
        else
        {
            // Inputs and outputs count their rows separately. Inputs take the left half and
            // outputs the right, or the full width when the other side is empty; the third row of
            // a full block lies at y = 45, of a compact one at 24.
            const int row = pin->isInput ? ins : outs;
            const int x = pin->isInput ? 0 : (I > 0 ? (W + 1) / 2 : 0);
            const int w = (pin->isInput ? O : I) > 0 ? W / 2 : W;
            pin->setBounds (x, compact ? 6 * row + 12 : 15 * row + 15, w, compact ? 6 : 15);
        }
        (pin->isInput ? ins : outs)++;
        ++i;

        if (pin->compact != compact)
        {
            pin->compact = compact;
            pin->repaint();
        }
    }
}

// Gives the wire's end in the coordinates of the block's parent. Bounds are read at the time of
// the call, so moving a pin does not outdate the index.
juce::Point<float> BlockPins::endPoint (int key, bool isInput) const
{
    if (! pinsIndexed)
    {
        for (auto& side : pinsByKey)
            side.clear();

        // The first pin of a key wins, as a search in pin order finds it.
        for (const auto* pin : pins)
            pinsByKey[pin->isInput ? 1 : 0].emplace (pin->pin.visibleNodeID.isValid() ? pin->pin.visibleChannelIndex : pin->pin.channelIndex, pin);

        pinsIndexed = true;
    }

    const auto& side = pinsByKey[isInput ? 1 : 0];
    const auto found = side.find (key);
    // An unknown pin yields a point far off to the upper left instead of an error.
    if (found == side.end())
        return { -10000.0f, -10000.0f };

    const auto r = found->second->getBounds();
    juce::Point<int> p;
    if (canvas.getOrientation() == 0)
        p = { r.getX() + r.getWidth() / 2, r.getBottom() };
    else if (! block.isCompact())
        p = { isInput ? r.getX() + 11 : r.getRight() - 11, r.getY() + r.getHeight() / 2 + 1 };
    else
        p = { isInput ? r.getX() + 6 : r.getRight() - 6, r.getY() + r.getHeight() / 2 };
    // The pin's bounds are relative to the block, so the block's position is added.
    return (p + block.getPosition()).toFloat();
}

// Concerns only internal plugins with a ports hook; for other nodes the message is ignored.
void BlockPins::followPinChange (const juce::String& message)
{
    auto* node = block.getNode();
    auto* internal = node != nullptr ? node->getInternalPlugin() : nullptr;
    if (internal == nullptr || ! internal->getCustomActions().portsHook)
        return;

    // The graph side (suspension shared by every pin change, wires that no longer fit,
    // send/receive links, render rebuild) is the engine's, once for the pin changes under way
    // together; the canvas follows the pins.
    PinKindChange::handleMessage (canvas.getGraph(), nodeId, message);

    // The canvas reacts to this message alone. The node is asked for again because the graph has
    // handled the message in between, and the pins are updated before the canvas refreshes what
    // hangs on them.
    if (message == "postRefreshPorts" && block.getNode() != nullptr)
    {
        update();
        canvas.updateComponents ((juce::int64) nodeId.uid);
    }
}

} // namespace deduvave
