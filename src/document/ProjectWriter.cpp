#include "document/ProjectWriter.h"
#include "document/BusLayoutXml.h"
#include "document/PluginGUIType.h"
#include "document/ProjectXmlValues.h"
#include "engine/NodeProperties.h"

#include <set>
#include <vector>

namespace deduvave
{

namespace
{
    using namespace ProjectXmlValues;

    juce::String idText (GraphNodeID id) { return juce::String (id.uid); }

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

    /** Children gathered in order and handed to their parent at once. An element appends a
        child by walking its whole list of children: adding them one by one would make
        writing a project take time in the square of its size. */
    class ChildList
    {
    public:
        void add (std::unique_ptr<juce::XmlElement> e)
        {
            if (e != nullptr)
                elements.push_back (std::move (e));
        }

        juce::XmlElement& add (const char* tag)
        {
            elements.push_back (std::make_unique<juce::XmlElement> (tag));
            return *elements.back();
        }

        /** Prepended last first (each in constant time): they end up in the order added, before
            any children the parent had. */
        void moveInto (juce::XmlElement& parent)
        {
            for (auto it = elements.rbegin(); it != elements.rend(); ++it)
                parent.prependChildElement (it->release());

            elements.clear();
        }

    private:
        std::vector<std::unique_ptr<juce::XmlElement>> elements;
    };

    bool isBypassedForFile (GraphNode& node)
    {
        if (auto* bypass = node.getProcessor()->getBypassParameter())
            return bypass->getValue() != 0.0f;

        return node.isBypassed();
    }
}

ProjectWriter::ProjectWriter (const AudioProcessorGraph& g, const juce::NamedValueSet& documentProperties,
                              const juce::XmlElement& tabsElement)
    : graph (g), properties (documentProperties), tabs (tabsElement)
{
}

std::unique_ptr<juce::XmlElement> ProjectWriter::createNodeXml (GraphNode& node)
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

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    e->createNewChildElement ("STATE")->addTextElement (state.toBase64Encoding());

    e->addChildElement (BusLayoutXml::createLayoutElement (instance->getBusesLayout()).release());
    return e;
}

void ProjectWriter::forEachChild (const std::function<void (std::unique_ptr<juce::XmlElement>)>& take) const
{
    for (auto* node : graph.getNodes())
        if (auto e = createNodeXml (*node))
            take (std::move (e));

    for (const auto& c : graph.getConnections())
    {
        auto e = std::make_unique<juce::XmlElement> ("CONNECTION");
        writeConnection (*e, c, true);
        take (std::move (e));
    }

    if (tabs.getTagName().equalsIgnoreCase ("TABS"))
        take (std::make_unique<juce::XmlElement> (tabs));
}

void ProjectWriter::setRootAttributes (juce::XmlElement& root) const
{
    if (properties.contains ("orientation"))
        root.setAttribute ("orientation", properties["orientation"].toString());

    root.setAttribute ("processingEnabled", boolText (! graph.isSuspended()));

    const auto bpm = (double) properties.getWithDefault ("bpm", 0.0);
    root.setAttribute ("BPM", bpm < 1.0 ? 120.0 : bpm);
    root.setAttribute ("timeSigN", properties.contains ("timeSigN") ? properties["timeSigN"].toString() : juce::String ("4"));
    root.setAttribute ("timeSigD", properties.contains ("timeSigD") ? properties["timeSigD"].toString() : juce::String ("4"));

    for (const auto& p : properties)
        root.setAttribute (p.name, p.value.toString());
}

std::unique_ptr<juce::XmlElement> ProjectWriter::createXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("FILTERGRAPH");

    ChildList children;
    forEachChild ([&children] (std::unique_ptr<juce::XmlElement> e) { children.add (std::move (e)); });
    children.moveInto (*root);

    setRootAttributes (*root);
    return root;
}

void ProjectWriter::writeTo (juce::OutputStream& out, juce::XmlElement& lastChild) const
{
    // JUCE writes an element only whole, and a child only inside its parent: each child is
    // written inside an empty holder and what lies between the holder's tags is taken, which
    // is the line break and the child indented as the root's children are.
    const juce::XmlElement::TextFormat format;
    const auto newLine = juce::String (format.newLineChars);
    juce::MemoryOutputStream text;

    const auto writeWithout = [&out, &text] (size_t head, size_t tail)
    {
        jassert (text.getDataSize() >= head + tail);
        out.write (static_cast<const char*> (text.getData()) + head, text.getDataSize() - head - tail);
    };

    juce::XmlElement holder ("_");
    const auto holderHead = juce::String ("<_>").length();
    const auto holderTail = (newLine + "</_>" + newLine).length();
    const auto writeChild = [&] (juce::XmlElement& child)
    {
        holder.addChildElement (&child);
        text.reset();
        holder.writeTo (text, format.withoutHeader());
        holder.removeChildElement (&child, false);
        writeWithout ((size_t) holderHead, (size_t) holderTail);
    };

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << newLine << newLine;

    // The root's start tag: the root alone ends in "/>" and a line break instead of ">".
    juce::XmlElement root ("FILTERGRAPH");
    setRootAttributes (root);
    text.reset();
    root.writeTo (text, format.withoutHeader());
    writeWithout (0, (size_t) ("/>" + newLine).length());
    out << ">";

    forEachChild ([&writeChild] (std::unique_ptr<juce::XmlElement> e) { writeChild (*e); });
    writeChild (lastChild);

    out << newLine << "</FILTERGRAPH>" << newLine;
}

std::unique_ptr<juce::XmlElement> ProjectWriter::createXml (const juce::Array<GraphNodeID>& nodeIds) const
{
    auto root = std::make_unique<juce::XmlElement> ("FILTERGRAPH");

    std::set<juce::uint32> listed;
    for (auto id : nodeIds)
        listed.insert (id.uid);

    const auto isListed = [&] (GraphNodeID id) { return listed.count (id.uid) > 0; };
    const auto isListedOrNone = [&] (GraphNodeID id) { return id.uid == 0 || isListed (id); };

    ChildList children;

    if (! listed.empty())
        for (auto* node : graph.getNodes())
            if (isListed (node->nodeID))
                children.add (createNodeXml (*node));

    for (const auto& c : graph.getConnections())
        if (isListed (c.source.nodeID) && isListed (c.destination.nodeID)
             && isListedOrNone (c.source.visibleNodeID) && isListedOrNone (c.destination.visibleNodeID))
            writeConnection (children.add ("CONNECTION"), c, false);

    children.moveInto (*root);

    root->setAttribute ("processingEnabled", boolText (! graph.isSuspended()));
    return root;
}

} // namespace deduvave
