// Building nodes and wires from project XML: one node from a "FILTER" element (live or
// offline), its attributes, state and window keys, and the wires of a graph element.

#include "document/ProjectReader.h"
#include "formats/XmlAttributes.h"
#include "document/BusLayoutXml.h"
#include "document/MacroLevels.h"
#include "document/ProjectElements.h"
#include "document/ProjectFile.h"
#include "document/ProjectXmlValues.h"
#include "engine/types/BlockCategories.h"
#include "engine/block/BlockLabel.h"
#include "formats/BlockStateFormat.h"
#include "engine/block/GraphRole.h"
#include "engine/block/InternalPlugin.h"
#include "engine/block/MemoryRoom.h"
#include "engine/graph/TeleportLinks.h"
#include "engine/properties/NodeProperties.h"
#include "engine/threads/ThreadChecks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>

namespace deduvave
{

using namespace ProjectXmlValues;
using namespace ProjectXmlHelpers;

namespace
{
    /** Texts an open sets on every block, made once: a juce::String made from a literal is a
        heap piece each time it is made, and a project of 50,000 blocks would hold 50,000 copies
        of "0" scattered between the blocks' own pieces. */
    struct SharedTexts
    {
        const juce::String uid { "uid" }, uuid { NodeProperties::uuid }, bypassed { NodeProperties::bypassed },
                           parentMacro { NodeProperties::parentMacro }, compactView { NodeProperties::compactView },
                           zero { "0" }, one { "1" };
    };

    const SharedTexts& shared()
    {
        static const SharedTexts texts;
        return texts;
    }

    /** The value as a node keeps it: the commonest ones, "0" and "1", as the one shared copy. */
    const juce::String& keptText (const juce::String& value)
    {
        const auto& texts = shared();
        return value == texts.zero ? texts.zero : value == texts.one ? texts.one : value;
    }

    const char* const keptForSaving = "; the plug-in keeps its own, and saving writes the file's back as it was";

    /** The settings a block refused, after the block as the canvas shows it. */
    void listRefusals (LoadProblems& problems, const BlockStateFormat::Refusals& refusals, juce::AudioProcessor& processor,
                       const juce::String& displayName)
    {
        problems.addRefusals (&processor, refusals.linesFor (BlockLabel::reportName (processor, displayName)));
    }

    /** The processor reads what it holds as its state, as it will when the project is saved and
        reopened: a block that brings its settings in line on reading (a Clock's tempo and
        frequency, which disagree as made; pin kinds) is then as the reopened project has it. */
    void readOwnState (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    /** The node's id as its "uid" text: the file's own text when it already reads so. */
    juce::String uidText (NodeID id, const juce::String& fileText)
    {
        char digits[16] {};
        std::to_chars (digits, digits + sizeof (digits) - 1, id.uid);
        return fileText == digits ? fileText : juce::String (digits);
    }
}

ProjectReader::ProjectReader (AudioProcessorGraph& g, juce::AudioPluginFormatManager& formats,
                              const juce::NamedValueSet& properties, const HostedPluginPolicy& pluginPolicy)
    : graph (g), formatManager (formats), documentProperties (properties), policy (pluginPolicy)
{
}

double ProjectReader::creationSampleRate() const
{
    return graph.getSampleRate() > 0.0 ? graph.getSampleRate() : 44100.0;
}

int ProjectReader::creationBlockSize() const
{
    return graph.getBlockSize() > 0 ? graph.getBlockSize() : 512;
}

juce::AudioPluginFormat* ProjectReader::findFormatFor (const juce::PluginDescription& description) const
{
    for (int i = 0; i < formatManager.getNumFormats(); ++i)
    {
        auto* format = formatManager.getFormat (i);

        if (format->getName() == description.pluginFormatName
             && format->fileMightContainThisPluginType (description.fileOrIdentifier))
            return format;
    }

    return nullptr;
}

//==============================================================================
GraphNode::Ptr ProjectReader::createNode (const juce::XmlElement& element, bool offline, bool ownedByPreset,
                                          const juce::String& presetUuid)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    juce::PluginDescription description;

    if (! readPluginDescription (element, description))
        return {};

    const bool isDevice = BlockCategories::isDevice (description.category);

    if (isDevice && description.pluginFormatName == "Internal")
        description.pluginFormatName = "I/O";

    if (isDevice && hasDeviceNodeNamed (description.descriptiveName))
    {
        problems.add ("Left out a second \"" + description.descriptiveName + "\" device node");
        return {};
    }

    auto* format = findFormatFor (description);

    if (const auto decision = policy.decide (description, format); decision != HostedPluginPolicy::Decision::allowed)
    {
        problems.add (policy.describe (decision, description));
        return {};
    }

    juce::String error;
    auto instance = format->createInstanceFromDescription (description, creationSampleRate(), creationBlockSize(), error);

    if (instance == nullptr)
    {
        problems.add ("Couldn't create " + description.name + (error.isNotEmpty() ? ": " + error : juce::String()));
        return {};
    }

    // The description may name a device under another name (a block filed under a device
    // category): what counts is the device node that was made. A second one is left out.
    if (isDevice && instance->getPluginDescription().pluginFormatName == "I/O"
         && hasDeviceNodeNamed (instance->getName()))
    {
        problems.add ("Left out a second \"" + instance->getName() + "\" device node");
        return {};
    }

    // A hosted plug-in's layout it cannot take is kept for saving: the plug-in runs with its
    // own, the file keeps what it said.
    const juce::XmlElement* refusedLayout = nullptr;

    if (auto* layout = firstChildIgnoringCase (element, "LAYOUT"))
    {
        const auto owner = HostedPluginPolicy::isBuiltInFormat (description.pluginFormatName) ? BusLayoutXml::Owner::block
                                                                                               : BusLayoutXml::Owner::hostedPlugin;
        const auto applied = BusLayoutXml::applyLayoutElement (*instance, *layout, owner);

        if (applied.failed())
        {
            problems.add (BlockLabel::reportName (*instance, element.getStringAttribute (NodeProperties::displayName)) + ": "
                          + applied.getErrorMessage() + (owner == BusLayoutXml::Owner::hostedPlugin ? keptForSaving : ""));

            if (owner == BusLayoutXml::Owner::hostedPlugin)
                refusedLayout = layout;
        }
    }

    const auto editorKind = editorKindFor (*instance);
    const auto requestedId = NodeID ((juce::uint32) juce::jmax (0, readInt (element, "uid", 0)));
    const auto* stateElement = firstChildIgnoringCase (element, "STATE");
    const auto applyState = [this, stateElement, &element] (GraphNode& node)
    {
        // A new block the file gives no state keeps its defaults, and reads them as its state
        // as it will when the project is saved and reopened.
        if (stateElement == nullptr && node.getInternalPlugin() != nullptr)
            readOwnState (*node.getProcessor());
        else
            restoreState (stateElement, node, element.getStringAttribute (NodeProperties::displayName));
    };
    const auto keepRefusedLayout = [refusedLayout] (GraphNode& node)
    {
        if (refusedLayout != nullptr)
            node.keepRefusedElements().keepLayout (*refusedLayout, node.getProcessor()->getBusesLayout());
    };

    if (offline)
    {
        const auto poolKey = ownedByPreset ? presetUuid : juce::String();
        auto node = GraphNode::make (requestedId, editorKind, std::move (instance));
        keepRefusedLayout (*node);

        if (poolKey.isEmpty())
            graph.getOfflineNodes().add (node);
        else
            graph.getPool (poolKey).add (node);

        graph.prepareOfflineNode (*node);
        node->setProperty (shared().uuid, element.getStringAttribute (shared().uuid), true);

        if (ownedByPreset)
            applyState (*node);

        return node;
    }

    auto node = graph.addNode (std::move (instance), editorKind, requestedId);

    if (node == nullptr)
        return {};

    keepRefusedLayout (*node);
    applyState (*node);

    readNodeAttributes (*node, element, element.hasAttribute (shared().uuid) ? element.getStringAttribute (shared().uuid)
                                                                             : juce::Uuid().toString(), true);
    applyWindowKeys (*node, element, true);
    return node;
}

void ProjectReader::readNodeAttributes (GraphNode& node, const juce::XmlElement& element, const juce::String& uuid,
                                        bool withBlockSettings)
{
    const auto* block = node.getInternalPlugin();
    bool blockSettingChanged = false;

    // A setting the block refuses as it takes the attribute, or as it reads its state again.
    const BlockStateFormat::Refusals refusals;

    // A block takes no more names of its element than leave room for the keys the program
    // writes of its own (the node's, the block's settings): a block read from an element of the
    // most attributes a file may hold saves to a file that opens, and reopens the same.
    constexpr int roomForOwnKeys = 256, mostNewNames = ProjectFile::maxAttributesPerElement - roomForOwnKeys;
    int newNames = 0, leftOut = 0;

    XmlAttributes::forEach (element, [&] (const juce::String& name, const juce::String& value)
    {
        const bool nodeKey = isNodeKey (name);
        const bool isSetting = block != nullptr && ! nodeKey;

        if (isSetting && ! withBlockSettings)
            return;

        if ((! nodeKey || name.startsWith ("InPin.") || name.startsWith ("OutPin."))
            && node.getProperty (name, juce::var()).isVoid() && ++newNames > mostNewNames)
        {
            ++leftOut;
            return;
        }

        blockSettingChanged = blockSettingChanged || (isSetting && node.getProperty (name, juce::var()).toString() != value);
        node.setProperty (name, keptText (value), false);
    });

    if (leftOut > 0)
        problems.add ("Left out " + juce::String (leftOut) + " attributes of "
                      + BlockLabel::reportName (*node.getProcessor(), node.getProperty (NodeProperties::displayName, juce::String()).toString())
                      + " beyond the " + juce::String (mostNewNames) + " a block may hold");

    // An attribute that disagrees with the block's state (a file not written by us): some
    // settings (pin kinds) take effect only as the block reads its state, so the block reads
    // its state once more, now holding the attribute, exactly as it will when the project is
    // saved and reopened.
    if (blockSettingChanged)
        readOwnState (*node.getProcessor());

    if (! refusals.isEmpty())
        listRefusals (problems, refusals, *node.getProcessor(), node.getProperty (NodeProperties::displayName, juce::String()).toString());

    // The id the node got, not the file's (a duplicate "uid", or a live node holding it on
    // restore, gives another): a block's state lists its properties, and a saved and
    // reopened project must read the same.
    const auto& texts = shared();
    node.setProperty (texts.uid, uidText (node.nodeID, element.getStringAttribute (texts.uid)), false);

    setNodePositionFromXml (node, element, documentProperties);

    // The keys the writer normalises hold here what it will write, so that reopening a saved
    // project reads the same ("-0.5" is parent 0, "yes" is bypassed).
    const auto bypassed = readBool (element, texts.bypassed, false);
    const auto parent = readInt (element, texts.parentMacro, 0);
    node.setProperty (texts.bypassed, bypassed ? texts.one : texts.zero, false);
    node.setProperty (texts.parentMacro, parent == 0 ? texts.zero : juce::String (parent), false);
    node.setBypassed (bypassed);
    node.setProperty (texts.compactView, readBool (element, texts.compactView, false), false);
    node.setProperty (texts.uuid, uuid, false);

    if (graphRoleOf (&node) == GraphRole::macro)
        for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
            node.setProperty (key, readInt (element, key, 0), false);
}

void ProjectReader::readNewNode (GraphNode& node, const juce::XmlElement& element)
{
    if (node.getInternalPlugin() != nullptr)
        readOwnState (*node.getProcessor());

    readNodeAttributes (node, element, juce::Uuid().toString(), false);
}

bool ProjectReader::hasDeviceNodeNamed (const juce::String& name) const
{
    for (auto* node : graph.getNodes())
        if (auto* p = node->getProcessor(); p != nullptr && p->getName().equalsIgnoreCase (name))
            return true;

    return false;
}

void ProjectReader::restoreState (const juce::XmlElement* stateElement, GraphNode& node, const juce::String& displayName)
{
    if (stateElement == nullptr)
        return;

    auto& processor = *node.getProcessor();

    const auto text = stateElement->getAllSubText().trim();

    // A block keeping its defaults reads them as its state, so that it comes back from a save
    // as it was opened.
    const auto keepDefaults = [&processor, &displayName, this] (const juce::String& problem)
    {
        if (dynamic_cast<InternalPlugin*> (&processor) != nullptr)
            readOwnState (processor);

        problems.add (BlockLabel::reportName (processor, displayName) + ": " + problem);
    };

    // One block's state is bounded, however its text is split up in the file.
    if ((size_t) text.getNumBytesAsUTF8() > ProjectFile::maxTextBytes())
    {
        keepDefaults ("its state is larger than " + FileLimits::sizeText (FileLimits::maxBytes (FileLimits::Kind::state))
                          + ", the most a block state may hold; kept its defaults");
        return;
    }

    const auto state = decodeState (text);

    if (state.getSize() == 0)
        return;

    // The library's state readers trust the bytes: a damaged state must never reach them.
    const auto checked = checkState (state);

    if (checked.failed())
    {
        keepDefaults (checked.getErrorMessage() + ", kept its defaults");
        return;
    }

    // A value the block's reader declines (and replaces) is listed, after the block's name.
    const BlockStateFormat::Refusals refusals;
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // A state refused whole is saved again as the file had it; one taken replaces it.
    if (refusals.refusedWholeState())
        node.keepRefusedElements().keepState (*stateElement);
    else if (node.getRefusedElements() != nullptr)
        node.keepRefusedElements().forgetState();

    if (! refusals.isEmpty())
        listRefusals (problems, refusals, processor, displayName);
}

namespace
{
    /** The load report's line for a wire the open leaves out. */
    void listLeftOutWire (LoadProblems& problems, const juce::XmlElement& element, const GraphConnection& c, const char* why)
    {
        if (problems.isFull())
        {
            problems.countOneMore();   // a million of them cost no more than counting
            return;
        }

        problems.add ("Left out a wire from pin " + element.getStringAttribute ("srcChannel").substring (0, 12)
                          + " of block " + juce::String (c.source.nodeID.uid) + " to pin "
                          + element.getStringAttribute ("dstChannel").substring (0, 12) + " of block "
                          + juce::String (c.destination.nodeID.uid) + ": " + why);
    }
}

std::optional<GraphConnection> ProjectReader::readWire (const juce::XmlElement& element, const UidMap& idsByUid)
{
    auto c = readConnection (element, idsByUid);

    if (! c)
        return c;

    // A wire joins pins of one kind, and a node has no pins of a kind beyond its count of them;
    // a mutable wire may join two kinds, so any pin of the side will do for it. The audio
    // device nodes keep the wires of channels the device lacks now: they wait for it.
    const auto couldHave = [this, anyKind = c->isMutable] (NodeID id, int channel, bool isInput)
    {
        auto* node = graph.getNodeForId (id);

        if (node == nullptr || channel < 0)
            return false;

        const auto pins = node->getPinCounts();
        const auto pin = PinAddress::of (channel);
        const auto count = anyKind ? (isInput ? pins.audioIns + pins.midiIns + pins.valueIns
                                              : pins.audioOuts + pins.midiOuts + pins.valueOuts)
                                   : (isInput ? pins.inputsOfKind (pin.type) : pins.outputsOfKind (pin.type));
        return pin.port < count || AudioProcessorGraph::waitsForDeviceChannel (*node, channel, isInput);
    };

    const auto why = ! couldHave (c->source.nodeID, c->source.channelIndex, false)
                      || ! couldHave (c->destination.nodeID, c->destination.channelIndex, true) ? "no such pin"
                   : ! c->isMutable && PinAddress::of (c->source.channelIndex).type != PinAddress::of (c->destination.channelIndex).type
                                    ? "its pins are of different kinds"
                                    : nullptr;

    if (why != nullptr)
    {
        listLeftOutWire (problems, element, *c, why);
        return std::nullopt;
    }

    return c;
}

namespace
{
    /** The four bounds keys (in WindowKeys::boundsKeys's order), "always on top" and "open" of
        each kind of window, keysPerKind a kind. */
    constexpr size_t numBoundsKeys = 4, alwaysOnTopKey = 4, openKey = 5, keysPerKind = 6;
    using WindowKeyIds = std::array<juce::Identifier, (size_t) numPluginGUITypes * keysPerKind>;

    /** Made once: every block of a project being opened asks for them all. */
    const WindowKeyIds& windowKeyIds()
    {
        static const auto ids = []
        {
            WindowKeyIds all;

            for (int t = 0; t < numPluginGUITypes; ++t)
            {
                const auto type = (PluginGUIType) t;
                const auto bounds = WindowKeys::boundsKeys (type);
                auto* const kind = all.data() + (size_t) t * keysPerKind;
                jassert ((size_t) bounds.size() == numBoundsKeys);

                for (size_t b = 0; b < numBoundsKeys; ++b)
                    kind[b] = bounds[(int) b];

                kind[alwaysOnTopKey] = WindowKeys::alwaysOnTop (type);
                kind[openKey] = WindowKeys::open (type);
            }

            return all;
        }();

        return ids;
    }
}

void ProjectReader::applyWindowKeys (GraphNode& node, const juce::XmlElement& element, bool openNow)
{
    const auto& ids = windowKeyIds();
    const AttributeValues<std::tuple_size_v<WindowKeyIds>> values (element, ids);

    for (int t = 0; t < numPluginGUITypes; ++t)
    {
        const auto first = (size_t) t * keysPerKind;

        for (size_t k = 0; k < keysPerKind; ++k)
            if (const auto& value = values.values[first + k])
                node.setProperty (ids[first + k].toString(),
                                  k < numBoundsKeys ? juce::var (parseInt (*value)) : juce::var (parseBool (*value)), false);

        if (openNow && (bool) node.getProperty (ids[first + openKey].toString(), false))
            if (openWindow != nullptr)
                openWindow (node, (PluginGUIType) t);
    }
}

void ProjectReader::remapParentMacros (const UidMap& idsByUid, const juce::Array<GraphNode*>& nodes)
{
    // Nodes whose file id was taken got other ids; their members follow them.
    for (auto* node : nodes)
    {
        const auto parent = (juce::uint32) juce::jmax (0, parseInt (node->getProperty (NodeProperties::parentMacro, 0).toString()));
        const auto* found = idsByUid.find (parent);

        if (found != nullptr && found->uid != parent)
            node->setProperty (NodeProperties::parentMacro, juce::String (found->uid), false);
    }
}

juce::String ProjectReader::keepUuidUnique (GraphNode& node, std::unordered_set<juce::String>& seen)
{
    const auto& name = shared().uuid;
    auto uuid = node.getProperty (name, juce::String()).toString();

    if (! seen.insert (uuid).second)
    {
        uuid = juce::Uuid().toString();
        node.setProperty (name, uuid, true);
        seen.insert (uuid);
    }

    return uuid;
}

void ProjectReader::keepUuidsUnique (std::vector<UuidOfNode>& nodes)
{
    // Nodes in the order made: the first of each uuid keeps it, as keepUuidUnique would have it.
    std::stable_sort (nodes.begin(), nodes.end(), [] (const UuidOfNode& a, const UuidOfNode& b) { return a.hash < b.hash; });
    std::unordered_set<juce::String> seen;

    for (auto run = nodes.begin(); run != nodes.end();)
    {
        const auto end = std::find_if (run, nodes.end(), [hash = run->hash] (const UuidOfNode& n) { return n.hash != hash; });

        // Only nodes whose hashes meet are compared, and only they touched again.
        if (end - run > 1)
        {
            seen.clear();

            for (auto n = run; n != end; ++n)
                keepUuidUnique (*n->node, seen);
        }

        run = end;
    }
}

void ProjectReader::addNodesAndWires (const ProjectElements& elements)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    juce::Array<GraphNode*> members;   // of a macro: the only nodes whose parent may move

    // What the blocks are looked up by afterwards is noted in lists reserved once, read while
    // each node is fresh: the open leaves no piece of its own between the blocks' pieces (a
    // tree or a set adds one per block, freed only after the last block). Each node's uuid is
    // noted by its hash, duplicates are found from the hashes alone.
    std::vector<UuidOfNode> uuids;
    std::vector<UidMap::Entry> fileUids;
    uuids.reserve (elements.size());
    fileUids.reserve (elements.size());

    // The Sends and Receives, noted as they are made: their links are looked for among them
    // alone, not by fetching every block of the project once more.
    std::vector<GraphNode*> teleports;

    // Each block is made while its element is fresh, and the element let go before the next.
    // Each only while the program keeps its room beside the blocks: a project too large for
    // the machine stops its open here (std::bad_alloc), before anything else runs short.
    elements.forEach ("FILTER", [&] (const juce::XmlElement& e)
    {
        MemoryRoom::require();

        if (auto node = createNode (e, false, false, {}))
        {
            fileUids.emplace_back ((juce::uint32) juce::jmax (0, readInt (e, "uid", 0)), node->nodeID);
            const auto uuid = node->getProperty (shared().uuid, juce::String()).toString();
            uuids.push_back ({ (juce::uint64) uuid.hashCode64(), node.get() });

            if (readInt (e, shared().parentMacro, 0) > 0)
                members.add (node.get());

            if (TeleportLinks::isTeleport (node->getProcessor()))
                teleports.push_back (node.get());
        }
    });

    keepUuidsUnique (uuids);

    // In the file's order: a uid given twice names the first node that had it.
    const UidMap idsByUid (std::move (fileUids));
    remapParentMacros (idsByUid, members);
    MacroLevels::placeUnreachableAtTop (graph, members, problems);
    addConnectionsFrom (elements, idsByUid, teleports);
}

void ProjectReader::addConnectionsFrom (const ProjectElements& elements, const UidMap& idsByUid,
                                        const std::vector<GraphNode*>& teleports)
{
    // An exact duplicate of a wire adds nothing but work: the first one stays.
    std::set<GraphConnection> added;
    int waiting = 0;
    const auto links = TeleportLinks::wanted (teleports);
    const std::set<GraphConnection> linkSet (links.begin(), links.end());
    const AudioProcessorGraph::RestoringWires restoring (graph);

    elements.forEach ("CONNECTION", [&] (const juce::XmlElement& e)
    {
        if (auto connection = readWire (e, idsByUid))
            if (keepsHiddenWire (*connection, linkSet) && added.insert (*connection).second)
            {
                if (! graph.addConnection (*connection))
                    listLeftOutWire (problems, e, *connection, "the blocks do not take it");   // a wire of a block to itself, say
                else if (graph.waitsForDeviceChannel (*connection))
                    ++waiting;
            }
    });

    // Nothing is left out, so nothing for the user to act on: the log says it.
    if (waiting > 0)
        juce::Logger::writeToLog (juce::String (waiting) + (waiting == 1 ? " wire waits" : " wires wait")
                                  + " for channels the audio device does not offer now; saved as they are");
}

bool ProjectReader::keepsHiddenWire (const GraphConnection& c, const std::set<GraphConnection>& teleportLinks)
{
    if (! c.hidden || teleportLinks.count (c) > 0)
        return true;

    // A hidden wire is a link of a Send to a Receive of the same label and kind, or nothing:
    // the canvas would remove it later anyway, and until then it would carry signal nobody
    // sees, between blocks of other labels or kinds or blocks that are neither.
    auto* source = graph.getNodeForId (c.source.nodeID);
    auto* destination = graph.getNodeForId (c.destination.nodeID);

    const auto describe = [] (GraphNode& node)
    {
        return "\"" + node.getProcessor()->getName() + "\" block " + juce::String (node.nodeID.uid) + " (\""
             + node.getProperty (NodeProperties::displayName, juce::String()).toString().substring (0, 40) + "\")";
    };

    problems.add ("Left out a hidden wire from " + describe (*source) + " to " + describe (*destination)
                      + ": it links no Send to a Receive of the same label and kind");
    return false;
}

} // namespace deduvave
