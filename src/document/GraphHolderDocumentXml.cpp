// Writing the project element, one node, and the selection form.

#include "document/GraphHolderDocument.h"
#include "document/BusLayoutXml.h"
#include "document/ProjectXmlValues.h"
#include "engine/NodeProperties.h"

#include <set>

namespace deduvave
{

namespace
{
    using namespace ProjectXmlValues;

    // The id goes out as its plain number, so node "uid" attributes and the filter attributes of
    // the wires match as text.
    juce::String idText (GraphNodeID id) { return juce::String (id.uid); }

    // Writes one wire under both its pairs of ends: the nodes and channels it really joins, and
    // the visible ones beside them. The whole project asks for "mutable"; the selection form
    // leaves it out.
    void writeConnection (juce::XmlElement& e, const GraphConnection& c, bool withMutable)
    {
        e.setAttribute ("srcFilter", idText (c.source.nodeID));
        e.setAttribute ("srcChannel", c.source.channelIndex);
        e.setAttribute ("dstFilter", idText (c.destination.nodeID));
        e.setAttribute ("dstChannel", c.destination.channelIndex);
        e.setAttribute ("VsrcFilter", idText (c.source.visibleNodeID));
        e.setAttribute ("VsrcChannel", c.source.visibleChannelIndex);
        e.setAttribute ("VdstFilter", idText (c.destination.visibleNodeID));
        e.setAttribute ("VdstChannel", c.destination.visibleChannelIndex);
        e.setAttribute ("colour", colourToText (c.colour));
        e.setAttribute ("tension", c.tension);
        e.setAttribute ("hidden", boolText (c.hidden));

        if (withMutable)
            e.setAttribute ("mutable", boolText (c.isMutable));
    }

    // A processor's own bypass parameter wins over the node's flag, and any value other than 0
    // counts as bypassed: 0.3 gives true. The flag is asked only when there is no such parameter.
    bool isBypassedForFile (GraphNode& node)
    {
        if (auto* bypass = node.getProcessor()->getBypassParameter())
            return bypass->getValue() != 0.0f;

        return node.isBypassed();
    }
}

// Gives null for a processor that is no plug-in instance, and both createXml forms then skip the
// node. The stored properties are written first and the fixed attributes after them, as
// setAttribute replaces an attribute of the same name: the later value is the one saved.
std::unique_ptr<juce::XmlElement> GraphHolderDocument::createNodeXml (GraphNode& node) const
{
    auto* instance = dynamic_cast<juce::AudioPluginInstance*> (node.getProcessor());

    if (instance == nullptr)
        return {};

    const auto props = node.getProperties();
    auto e = std::make_unique<juce::XmlElement> ("FILTER");

    // "x" and "y" belong to older files: never written again. A void value is a
    // property that was taken away.
    for (const auto& p : props)
        if (! p.value.isVoid() && p.name.toString() != "x" && p.name.toString() != "y")
            e->setAttribute (p.name, p.value.toString());

    // From here on, live values and defaults replace what the property loop wrote. The id and
    // bypass come from the node itself, and a node that never had "compactView", "parentMacro" or
    // "uuid" still gets the attribute.
    e->setAttribute ("uid", idText (node.nodeID));
    e->setAttribute ("bypassed", boolText (isBypassedForFile (node)));
    e->setAttribute ("compactView", boolText ((bool) props.getWithDefault (NodeProperties::compactView, false)));
    e->setAttribute ("parentMacro", (int) props.getWithDefault (NodeProperties::parentMacro, 0));
    e->setAttribute ("uuid", props.getWithDefault (NodeProperties::uuid, juce::String()).toString());

    if (instance->getName() == "Macro")
        for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
            e->setAttribute (key, (int) props.getWithDefault (key, 0));

    for (int t = 0; t < numPluginGUITypes; ++t)
    {
        const auto type = (PluginGUIType) t;
        const auto writeText = [&] (const juce::String& key)
        {
            if (props.contains (key))
                e->setAttribute (key, props[key].toString());
        };
        // The property loop already wrote the flag as the var's own text; this puts it in boolText
        // form. A key the node lacks stays out of the file.
        const auto writeFlag = [&] (const juce::String& key)
        {
            if (props.contains (key))
                e->setAttribute (key, boolText ((bool) props[key]));
        };

        writeText (WindowKeys::lastW (type));
        writeText (WindowKeys::lastH (type));
        writeFlag (WindowKeys::open (type));
        writeText (WindowKeys::lastX (type));
        writeText (WindowKeys::lastY (type));
        writeFlag (WindowKeys::alwaysOnTop (type));
    }

    e->addChildElement (instance->getPluginDescription().createXml().release());

    // This is JUCE's own base64 form, with the byte count in front, so it has to be read back with
    // MemoryBlock::fromBase64Encoding.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    e->createNewChildElement ("STATE")->addTextElement (state.toBase64Encoding());

    e->addChildElement (BusLayoutXml::createLayoutElement (instance->getBusesLayout()).release());
    return e;
}

std::unique_ptr<juce::XmlElement> GraphHolderDocument::createXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("FILTERGRAPH");

    for (auto* node : graph.getNodes())
        if (auto e = createNodeXml (*node))
            root->addChildElement (e.release());

    for (const auto& c : graph.getConnections())
        writeConnection (*root->createNewChildElement ("CONNECTION"), c, true);

    if (properties.contains ("orientation"))
        root->setAttribute ("orientation", properties["orientation"].toString());

    // finishRebuildFrom reads this back and suspends the graph when it is false.
    root->setAttribute ("processingEnabled", boolText (isProcessingEnabled()));

    // A missing tempo counts as 0 and so is saved as 120, as is 0.5; 90 stays 90.
    const auto bpm = (double) properties.getWithDefault ("bpm", 0.0);
    root->setAttribute ("BPM", bpm < 1.0 ? 120.0 : bpm);
    root->setAttribute ("timeSigN", properties.contains ("timeSigN") ? properties["timeSigN"].toString() : juce::String ("4"));
    root->setAttribute ("timeSigD", properties.contains ("timeSigD") ? properties["timeSigD"].toString() : juce::String ("4"));

    // The panel's place and size and "windowBounds" reach the file only through this loop. Names
    // are case-sensitive, so the "bpm" property lands beside "BPM" and does not replace it.
    for (const auto& p : properties)
        root->setAttribute (p.name, p.value.toString());

    // Until a project brings tabs, tabsXml may hold a placeholder with another tag, which must not
    // be saved. The root owns its children, hence the copy.
    if (tabsXml.getTagName().equalsIgnoreCase ("TABS"))
        root->addChildElement (new juce::XmlElement (tabsXml));

    return root;
}

// Blocks come out in the graph's order, not the selection's, and an id listed twice gives one
// block. An empty list gives a root without blocks or wires.
std::unique_ptr<juce::XmlElement> GraphHolderDocument::createXml (const juce::Array<NodeID>& nodeIds) const
{
    auto root = std::make_unique<juce::XmlElement> ("FILTERGRAPH");

    std::set<juce::uint32> listed;
    for (auto id : nodeIds)
        listed.insert (id.uid);

    const auto isListed = [&] (GraphNodeID id) { return listed.count (id.uid) > 0; };
    const auto isListedOrNone = [&] (GraphNodeID id) { return id.uid == 0 || isListed (id); };

    if (! listed.empty())
        for (auto* node : graph.getNodes())
            if (isListed (node->nodeID))
                if (auto e = createNodeXml (*node))
                    root->addChildElement (e.release());

    // A wire needs both real ends in the selection, while a visible end may also be 0, meaning
    // none. With 3 and 5 listed, a wire from 3 to 5 with visible ends 0 and 5 is kept; with 0 and
    // 9 it is dropped.
    for (const auto& c : graph.getConnections())
        if (isListed (c.source.nodeID) && isListed (c.destination.nodeID)
             && isListedOrNone (c.source.visibleNodeID) && isListedOrNone (c.destination.visibleNodeID))
            writeConnection (*root->createNewChildElement ("CONNECTION"), c, false);

    root->setAttribute ("processingEnabled", boolText (isProcessingEnabled()));
    return root;
}

} // namespace deduvave
