#include "document/ProjectWriter.h"
#include "document/BusLayoutXml.h"
#include "document/PluginGUIType.h"
#include "document/ProjectXmlValues.h"
#include "engine/XmlTextWriter.h"
#include "engine/NodeProperties.h"

#include <array>
#include <charconv>
#include <set>
#include <vector>

namespace deduvave
{

namespace
{
    using namespace ProjectXmlValues;

    /** An element's attributes as XmlElement::setAttribute leaves them: each name where it was
        first set, with the value last set. Numbers are kept as digits in place, so that writing
        them needs no string; the list is reused from element to element, so that it allocates
        only while it grows. */
    class AttributeList
    {
    public:
        void set (const juce::Identifier& name, const juce::String& text)
        {
            auto& a = slot (name);
            a.text = text;
            a.numDigits = -1;
        }

        /** In decimal, as String (number) writes it. */
        void set (const juce::Identifier& name, juce::int64 number)         { setDigits (name, number, 10); }
        void set (const juce::Identifier& name, bool flag)                  { setDigits (name, flag ? 1 : 0, 10); }

        /** In hex, as String::toHexString() writes it. */
        void setHex (const juce::Identifier& name, juce::uint64 number)     { setDigits (name, number, 16); }

        /** A property's value as var::toString() gives it. */
        void set (const juce::Identifier& name, const juce::var& value)
        {
            if (value.isInt() || value.isInt64() || value.isBool())
                set (name, (juce::int64) value);
            else
                set (name, value.toString());
        }

        void clear()   { used = 0; }

        void writeTo (juce::XmlElement& e) const
        {
            for (size_t i = 0; i < used; ++i)
                e.setAttribute (list[i].name, list[i].isDigits() ? juce::String (list[i].digits) : list[i].text);
        }

        void writeTo (XmlTextWriter& xml) const
        {
            for (size_t i = 0; i < used; ++i)
                xml.attribute (list[i].name, list[i].isDigits() ? juce::StringRef (list[i].digits) : juce::StringRef (list[i].text));
        }

    private:
        struct Attribute
        {
            juce::Identifier name;
            juce::String text;
            char digits[24] {};
            int numDigits = -1;

            bool isDigits() const noexcept   { return numDigits >= 0; }
        };

        template <typename Number>
        void setDigits (const juce::Identifier& name, Number number, int base)
        {
            auto& a = slot (name);
            auto* end = std::to_chars (a.digits, a.digits + sizeof (a.digits) - 1, number, base).ptr;
            *end = 0;
            a.numDigits = (int) (end - a.digits);
        }

        Attribute& slot (const juce::Identifier& name)
        {
            for (size_t i = 0; i < used; ++i)
                if (list[i].name == name)
                    return list[i];

            // Slots past the used ones keep their strings until overwritten: releasing them
            // would cost as much as the set itself.
            if (used == list.size())
                list.emplace_back();

            auto& a = list[used++];
            a.name = name;
            return a;
        }

        std::vector<Attribute> list;
        size_t used = 0;
    };

    /** Names written for every block: made once, not looked up in the name pool per block. */
    struct Names
    {
        const juce::Identifier x { "x" }, y { "y" }, uid { "uid" }, bypassed { NodeProperties::bypassed },
            compactView { NodeProperties::compactView }, parentMacro { NodeProperties::parentMacro },
            uuid { NodeProperties::uuid };
        const std::array<juce::Identifier, 4> panel { juce::Identifier ("panelX"), juce::Identifier ("panelY"),
                                                      juce::Identifier ("panelWidth"), juce::Identifier ("panelHeight") };

        /** Per kind of window, in the order files write them: width, height, open, x, y, on top;
            whether each is a flag. */
        struct WindowKey { juce::Identifier name; bool isFlag; };
        std::array<std::array<WindowKey, 6>, numPluginGUITypes> windowKeys;

        Names()
        {
            for (int t = 0; t < numPluginGUITypes; ++t)
            {
                const auto type = (PluginGUIType) t;
                windowKeys[(size_t) t] = { { { WindowKeys::lastW (type), false }, { WindowKeys::lastH (type), false },
                                             { WindowKeys::open (type), true }, { WindowKeys::lastX (type), false },
                                             { WindowKeys::lastY (type), false }, { WindowKeys::alwaysOnTop (type), true } } };
            }
        }

        static const Names& get()
        {
            static const Names names;
            return names;
        }
    };

    void setConnectionAttributes (AttributeList& list, const GraphConnection& c, bool withMutable)
    {
        static const juce::Identifier srcFilter ("srcFilter"), srcChannel ("srcChannel"), dstFilter ("dstFilter"),
            dstChannel ("dstChannel"), vSrcFilter ("VsrcFilter"), vSrcChannel ("VsrcChannel"), vDstFilter ("VdstFilter"),
            vDstChannel ("VdstChannel"), colour ("colour"), tension ("tension"), hidden ("hidden"), isMutable ("mutable");

        list.clear();
        list.set (srcFilter, (juce::int64) c.source.nodeID.uid);
        list.set (srcChannel, (juce::int64) c.source.channelIndex);
        list.set (dstFilter, (juce::int64) c.destination.nodeID.uid);
        list.set (dstChannel, (juce::int64) c.destination.channelIndex);
        list.set (vSrcFilter, (juce::int64) c.source.visibleNodeID.uid);
        list.set (vSrcChannel, (juce::int64) c.source.visibleChannelIndex);
        list.set (vDstFilter, (juce::int64) c.destination.visibleNodeID.uid);
        list.set (vDstChannel, (juce::int64) c.destination.visibleChannelIndex);
        list.setHex (colour, c.colour);
        list.set (tension, (juce::int64) c.tension);
        list.set (hidden, c.hidden);

        if (withMutable)
            list.set (isMutable, c.isMutable);
    }

    /** A "PLUGIN" element's attributes, as PluginDescription::createXml() sets them. */
    void setDescriptionAttributes (AttributeList& list, const juce::PluginDescription& d)
    {
        static const juce::Identifier name ("name"), descriptiveName ("descriptiveName"), format ("format"),
            category ("category"), manufacturer ("manufacturer"), version ("version"), file ("file"), uniqueId ("uniqueId"),
            isInstrument ("isInstrument"), fileTime ("fileTime"), infoUpdateTime ("infoUpdateTime"), numInputs ("numInputs"),
            numOutputs ("numOutputs"), isShell ("isShell"), hasARAExtension ("hasARAExtension"), uid ("uid");

        list.clear();
        list.set (name, d.name);

        if (d.descriptiveName != d.name)
            list.set (descriptiveName, d.descriptiveName);

        list.set (format, d.pluginFormatName);
        list.set (category, d.category);
        list.set (manufacturer, d.manufacturerName);
        list.set (version, d.version);
        list.set (file, d.fileOrIdentifier);
        list.setHex (uniqueId, (juce::uint32) d.uniqueId);
        list.set (isInstrument, d.isInstrument);
        list.setHex (fileTime, (juce::uint64) d.lastFileModTime.toMilliseconds());
        list.setHex (infoUpdateTime, (juce::uint64) d.lastInfoUpdateTime.toMilliseconds());
        list.set (numInputs, (juce::int64) d.numInputChannels);
        list.set (numOutputs, (juce::int64) d.numOutputChannels);
        list.set (isShell, d.hasSharedContainer);
        list.set (hasARAExtension, d.hasARAExtension);
        list.setHex (uid, (juce::uint32) d.deprecatedUid);
    }

    bool isBypassedForFile (GraphNode& node)
    {
        if (auto* bypass = node.getProcessor()->getBypassParameter())
            return bypass->getValue() != 0.0f;

        return node.isBypassed();
    }

    /** A "FILTER" element's attributes. */
    void setNodeAttributes (AttributeList& list, GraphNode& node, const juce::NamedValueSet& props, const juce::AudioPluginInstance& instance)
    {
        const auto& names = Names::get();
        list.clear();

        // "x" and "y" belong to older files: never written again. A void value is a
        // property that was taken away.
        for (const auto& p : props)
            if (! p.value.isVoid() && p.name != names.x && p.name != names.y)
                list.set (p.name, p.value);

        list.set (names.uid, (juce::int64) node.nodeID.uid);
        list.set (names.bypassed, isBypassedForFile (node));
        list.set (names.compactView, (bool) props.getWithDefault (names.compactView, false));
        list.set (names.parentMacro, (juce::int64) (int) props.getWithDefault (names.parentMacro, 0));
        list.set (names.uuid, props.getWithDefault (names.uuid, juce::String()).toString());

        if (instance.getName() == "Macro")
            for (const auto& key : names.panel)
                list.set (key, (juce::int64) (int) props.getWithDefault (key, 0));

        for (const auto& keys : names.windowKeys)
            for (const auto& key : keys)
                if (const auto* value = props.getVarPointer (key.name))
                {
                    if (key.isFlag)
                        list.set (key.name, (bool) *value);
                    else
                        list.set (key.name, value->toString());
                }
    }

    /** What one write reuses from element to element. */
    struct Scratch
    {
        AttributeList attributes;
        std::string text;
    };

    /** Children gathered in order and handed to their parent at once. An element appends a
        child by walking its whole list of children: adding them one by one would make
        building a project's element take time in the square of its size. */
    class ChildList
    {
    public:
        void add (std::unique_ptr<juce::XmlElement> e)
        {
            if (e != nullptr)
                elements.push_back (std::move (e));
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

    /** Elements built as a tree: what the element forms of the project hand out. */
    class TreeSink
    {
    public:
        void startElement (const char* tag)                 { open.push_back ({ std::make_unique<juce::XmlElement> (tag), {} }); }
        void attributes (const AttributeList& list)         { list.writeTo (*open.back().element); }
        void text (juce::StringRef t)                       { open.back().children.add (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (t))); }
        void element (const juce::XmlElement& e)            { open.back().children.add (std::make_unique<juce::XmlElement> (e)); }

        void endElement()
        {
            auto level = std::move (open.back());
            open.pop_back();
            level.children.moveInto (*level.element);

            if (open.empty())
                root = std::move (level.element);
            else
                open.back().children.add (std::move (level.element));
        }

        /** The last element ended at the top. */
        std::unique_ptr<juce::XmlElement> take()            { return std::move (root); }

    private:
        struct Level
        {
            std::unique_ptr<juce::XmlElement> element;
            ChildList children;
        };

        std::vector<Level> open;
        std::unique_ptr<juce::XmlElement> root;
    };

    /** Elements written as text at once: the save. */
    class TextSink
    {
    public:
        explicit TextSink (XmlTextWriter& w) : xml (w) {}

        void startElement (const char* tag)                 { xml.startElement (tag); }
        void attributes (const AttributeList& list)         { list.writeTo (xml); }
        void text (juce::StringRef t)                       { xml.text (t); }
        void element (const juce::XmlElement& e)            { xml.element (e); }
        void endElement()                                   { xml.endElement(); }

    private:
        XmlTextWriter& xml;
    };

    template <typename Sink>
    void writeLayout (Sink& sink, const juce::AudioProcessor::BusesLayout& layout, AttributeList& list)
    {
        static const juce::Identifier index ("index"), layoutName ("layout");
        sink.startElement ("LAYOUT");

        for (auto side : { BusLayoutXml::Side::inputs, BusLayoutXml::Side::outputs })
        {
            sink.startElement (BusLayoutXml::sideTag (side));

            BusLayoutXml::forEachBus (layout, side, [&] (int busIndex, const juce::String& layoutText)
            {
                list.clear();
                list.set (index, (juce::int64) busIndex);
                list.set (layoutName, layoutText);
                sink.startElement ("BUS");
                sink.attributes (list);
                sink.endElement();
            });

            sink.endElement();
        }

        sink.endElement();
    }

    /** One node as a "FILTER" element; nothing for a node without a plug-in instance. */
    template <typename Sink>
    void writeNode (Sink& sink, GraphNode& node, Scratch& scratch)
    {
        auto* instance = dynamic_cast<juce::AudioPluginInstance*> (node.getProcessor());

        if (instance == nullptr)
            return;

        auto& list = scratch.attributes;
        sink.startElement ("FILTER");
        setNodeAttributes (list, node, node.getProperties(), *instance);
        sink.attributes (list);

        sink.startElement ("PLUGIN");
        setDescriptionAttributes (list, instance->getPluginDescription());
        sink.attributes (list);
        sink.endElement();

        juce::MemoryBlock state;
        instance->getStateInformation (state);
        sink.startElement ("STATE");
        sink.text (ProjectXmlValues::encodeState (state, scratch.text));
        sink.endElement();

        writeLayout (sink, instance->getBusesLayout(), list);
        sink.endElement();
    }

    template <typename Sink>
    void writeConnection (Sink& sink, const GraphConnection& c, bool withMutable, AttributeList& list)
    {
        setConnectionAttributes (list, c, withMutable);
        sink.startElement ("CONNECTION");
        sink.attributes (list);
        sink.endElement();
    }
}

ProjectWriter::ProjectWriter (const AudioProcessorGraph& g, const juce::NamedValueSet& documentProperties,
                              const juce::XmlElement& tabsElement)
    : graph (g), properties (documentProperties), tabs (tabsElement)
{
}

std::unique_ptr<juce::XmlElement> ProjectWriter::createNodeXml (GraphNode& node)
{
    TreeSink sink;
    Scratch scratch;
    writeNode (sink, node, scratch);
    return sink.take();
}

template <typename Sink>
void ProjectWriter::writeProject (Sink& sink) const
{
    Scratch scratch;
    auto& list = scratch.attributes;
    list.clear();

    static const juce::Identifier orientation ("orientation"), processingEnabled ("processingEnabled"), bpm ("bpm"),
        bpmAttribute ("BPM"), timeSigN ("timeSigN"), timeSigD ("timeSigD");

    if (const auto* value = properties.getVarPointer (orientation))
        list.set (orientation, value->toString());

    list.set (processingEnabled, ! graph.isSuspended());

    const auto tempo = (double) properties.getWithDefault (bpm, 0.0);
    list.set (bpmAttribute, juce::var (tempo < 1.0 ? 120.0 : tempo).toString());
    list.set (timeSigN, properties.contains (timeSigN) ? properties[timeSigN].toString() : juce::String ("4"));
    list.set (timeSigD, properties.contains (timeSigD) ? properties[timeSigD].toString() : juce::String ("4"));

    for (const auto& p : properties)
        list.set (p.name, p.value.toString());

    sink.startElement ("FILTERGRAPH");
    sink.attributes (list);

    for (auto* node : graph.getNodes())
        writeNode (sink, *node, scratch);

    for (const auto& c : graph.getConnections())
        writeConnection (sink, c, true, list);

    if (tabs.getTagName().equalsIgnoreCase ("TABS"))
        sink.element (tabs);
}

std::unique_ptr<juce::XmlElement> ProjectWriter::createXml() const
{
    TreeSink sink;
    writeProject (sink);
    sink.endElement();
    return sink.take();
}

void ProjectWriter::writeTo (juce::OutputStream& out, const std::function<void (XmlTextWriter&)>& writeLast) const
{
    XmlTextWriter xml (out);
    TextSink sink (xml);
    xml.writeDeclaration();
    writeProject (sink);

    if (writeLast)
        writeLast (xml);

    xml.endElement();
    xml.finish();
}

std::unique_ptr<juce::XmlElement> ProjectWriter::createXml (const juce::Array<GraphNodeID>& nodeIds) const
{
    std::set<juce::uint32> listed;
    for (auto id : nodeIds)
        listed.insert (id.uid);

    const auto isListed = [&] (GraphNodeID id) { return listed.count (id.uid) > 0; };
    const auto isListedOrNone = [&] (GraphNodeID id) { return id.uid == 0 || isListed (id); };

    static const juce::Identifier processingEnabled ("processingEnabled");
    Scratch scratch;
    scratch.attributes.set (processingEnabled, ! graph.isSuspended());

    TreeSink sink;
    sink.startElement ("FILTERGRAPH");
    sink.attributes (scratch.attributes);

    if (! listed.empty())
        for (auto* node : graph.getNodes())
            if (isListed (node->nodeID))
                writeNode (sink, *node, scratch);

    for (const auto& c : graph.getConnections())
        if (isListed (c.source.nodeID) && isListed (c.destination.nodeID)
             && isListedOrNone (c.source.visibleNodeID) && isListedOrNone (c.destination.visibleNodeID))
            writeConnection (sink, c, false, scratch.attributes);

    sink.endElement();
    return sink.take();
}

} // namespace deduvave
