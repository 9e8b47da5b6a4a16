#include "document/ProjectWriter.h"
#include "document/BusLayoutXml.h"
#include "document/PluginGUIType.h"
#include "document/ProjectFile.h"
#include "document/ProjectXmlValues.h"
#include "engine/block/BlockRoom.h"
#include "formats/BlockStateWriter.h"
#include "engine/block/GraphRole.h"
#include "engine/block/InternalPlugin.h"
#include "formats/XmlTextWriter.h"
#include "engine/properties/NodeProperties.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace deduvave
{

static_assert (BlockStateWriter::mostAttributesPerElement == ProjectFile::maxAttributesPerElement,
               "a block's state keeps within what the open accepts of an element");

namespace
{
    using namespace ProjectXmlValues;

    /** A number's digits, as String (number) (base 10) or String::toHexString() (base 16) write
        them, into room of at least 24 bytes with a 0 after them; their count. */
    template <typename Number>
    int writeDigits (char* room, Number number, int base) noexcept
    {
        auto* end = std::to_chars (room, room + 23, number, base).ptr;
        *end = 0;
        return (int) (end - room);
    }

    /** A number's digits in place, for an attribute written at once. */
    struct Digits
    {
        template <typename Number>
        Digits (Number number, int base) noexcept      { writeDigits (text, number, base); }

        operator juce::StringRef() const noexcept      { return juce::StringRef (text); }

        char text[24];
    };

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

        void clear()                        { used = 0; }
        size_t size() const noexcept        { return used; }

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
            a.numDigits = writeDigits (a.digits, number, base);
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

    /** The names the writer writes of its own: made once, not looked up in the name pool per
        block, and reserved first in a file's budget of names. */
    struct Names
    {
        // The root's.
        const juce::Identifier orientation { "orientation" }, processingEnabled { "processingEnabled" },
            bpmAttribute { "BPM" }, timeSigN { "timeSigN" }, timeSigD { "timeSigD" };

        // A block's.
        const juce::Identifier x { "x" }, y { "y" }, uid { "uid" }, bypassed { NodeProperties::bypassed },
            compactView { NodeProperties::compactView }, parentMacro { NodeProperties::parentMacro },
            uuid { NodeProperties::uuid };
        const std::array<juce::Identifier, 4> panel { juce::Identifier ("panelX"), juce::Identifier ("panelY"),
                                                      juce::Identifier ("panelWidth"), juce::Identifier ("panelHeight") };

        /** Per kind of window, in the order files write them: width, height, open, x, y, on top;
            whether each is a flag. */
        struct WindowKey { juce::Identifier name; bool isFlag; };
        std::array<std::array<WindowKey, 6>, numPluginGUITypes> windowKeys;

        // A block's "PLUGIN" element, as PluginDescription::createXml() names them.
        const juce::Identifier name { "name" }, descriptiveName { "descriptiveName" }, format { "format" },
            category { "category" }, manufacturer { "manufacturer" }, version { "version" }, file { "file" },
            uniqueId { "uniqueId" }, isInstrument { "isInstrument" }, fileTime { "fileTime" },
            infoUpdateTime { "infoUpdateTime" }, numInputs { "numInputs" }, numOutputs { "numOutputs" },
            isShell { "isShell" }, hasARAExtension { "hasARAExtension" };

        // A bus of a block's layout.
        const juce::Identifier index { "index" }, layout { "layout" };

        // A wire's.
        const juce::Identifier srcFilter { "srcFilter" }, srcChannel { "srcChannel" }, dstFilter { "dstFilter" },
            dstChannel { "dstChannel" }, vSrcFilter { "VsrcFilter" }, vSrcChannel { "VsrcChannel" },
            vDstFilter { "VdstFilter" }, vDstChannel { "VdstChannel" }, colour { "colour" }, tension { "tension" },
            hidden { "hidden" }, isMutable { "mutable" };

        /** The keys a block's element holds whatever its properties: room kept for them. */
        static constexpr int numBlockKeys = 5 + 4 + 6 * numPluginGUITypes;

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

        /** Every name above that a file may hold. */
        template <typename Visit>
        void forEach (Visit&& visit) const
        {
            for (const auto* n : { &orientation, &processingEnabled, &bpmAttribute, &timeSigN, &timeSigD, &uid, &bypassed,
                                   &compactView, &parentMacro, &uuid, &name, &descriptiveName, &format, &category,
                                   &manufacturer, &version, &file, &uniqueId, &isInstrument, &fileTime, &infoUpdateTime,
                                   &numInputs, &numOutputs, &isShell, &hasARAExtension, &index, &layout, &srcFilter,
                                   &srcChannel, &dstFilter, &dstChannel, &vSrcFilter, &vSrcChannel, &vDstFilter,
                                   &vDstChannel, &colour, &tension, &hidden, &isMutable })
                visit (*n);

            for (const auto& key : panel)
                visit (key);

            for (const auto& keys : windowKeys)
                for (const auto& key : keys)
                    visit (key.name);
        }

        static const Names& get()
        {
            static const Names names;
            return names;
        }
    };

    void setConnectionAttributes (AttributeList& list, const GraphConnection& c, bool withMutable)
    {
        const auto& names = Names::get();
        list.clear();
        list.set (names.srcFilter, (juce::int64) c.source.nodeID.uid);
        list.set (names.srcChannel, (juce::int64) c.source.channelIndex);
        list.set (names.dstFilter, (juce::int64) c.destination.nodeID.uid);
        list.set (names.dstChannel, (juce::int64) c.destination.channelIndex);
        list.set (names.vSrcFilter, (juce::int64) c.source.visibleNodeID.uid);
        list.set (names.vSrcChannel, (juce::int64) c.source.visibleChannelIndex);
        list.set (names.vDstFilter, (juce::int64) c.destination.visibleNodeID.uid);
        list.set (names.vDstChannel, (juce::int64) c.destination.visibleChannelIndex);
        list.setHex (names.colour, c.colour);
        list.set (names.tension, (juce::int64) c.tension);
        list.set (names.hidden, c.hidden);

        if (withMutable)
            list.set (names.isMutable, c.isMutable);
    }

    /** A "PLUGIN" element's attributes, as PluginDescription::createXml() sets them: each name
        once, so written as they come, without a copy of each text. */
    template <typename Sink>
    void writeDescriptionAttributes (Sink& sink, const juce::PluginDescription& d)
    {
        const auto& names = Names::get();
        const auto flag = [] (bool b) { return juce::StringRef (b ? "1" : "0"); };
        sink.attribute (names.name, d.name);

        if (d.descriptiveName != d.name)
            sink.attribute (names.descriptiveName, d.descriptiveName);

        sink.attribute (names.format, d.pluginFormatName);
        sink.attribute (names.category, d.category);
        sink.attribute (names.manufacturer, d.manufacturerName);
        sink.attribute (names.version, d.version);
        sink.attribute (names.file, d.fileOrIdentifier);
        sink.attribute (names.uniqueId, Digits ((juce::uint32) d.uniqueId, 16));
        sink.attribute (names.isInstrument, flag (d.isInstrument));
        sink.attribute (names.fileTime, Digits ((juce::uint64) d.lastFileModTime.toMilliseconds(), 16));
        sink.attribute (names.infoUpdateTime, Digits ((juce::uint64) d.lastInfoUpdateTime.toMilliseconds(), 16));
        sink.attribute (names.numInputs, Digits (d.numInputChannels, 10));
        sink.attribute (names.numOutputs, Digits (d.numOutputChannels, 10));
        sink.attribute (names.isShell, flag (d.hasSharedContainer));
        sink.attribute (names.hasARAExtension, flag (d.hasARAExtension));
        sink.attribute (names.uid, Digits ((juce::uint32) d.deprecatedUid, 16));
    }

    bool isBypassedForFile (GraphNode& node)
    {
        if (auto* bypass = node.getProcessor()->getBypassParameter())
            return bypass->getValue() != 0.0f;

        return node.isBypassed();
    }

    /** Whether the name is one of the keys a block's element holds whatever its properties. */
    bool isBlockKey (const Names& names, const juce::Identifier& name)
    {
        for (const auto* key : { &names.uid, &names.bypassed, &names.compactView, &names.parentMacro, &names.uuid })
            if (name == *key)
                return true;

        for (const auto& key : names.panel)
            if (name == key)
                return true;

        for (const auto& keys : names.windowKeys)
            for (const auto& key : keys)
                if (name == key.name)
                    return true;

        return false;
    }

    using PropertyList = std::vector<juce::NamedValueSet::NamedValue>;

    /** The value of the name, as NamedValueSet::getVarPointer finds it; null when it is not there. */
    const juce::var* findProperty (const PropertyList& props, const juce::Identifier& name) noexcept
    {
        for (const auto& p : props)
            if (p.name == name)
                return &p.value;

        return nullptr;
    }

    juce::var propertyOr (const PropertyList& props, const juce::Identifier& name, const juce::var& fallback)
    {
        const auto* value = findProperty (props, name);
        return value != nullptr ? *value : fallback;
    }

    /** A "FILTER" element's attributes. Properties beyond the most attributes an element of a
        file may hold, with room kept for the block's own keys, are left out and counted. */
    void setNodeAttributes (AttributeList& list, GraphNode& node, const PropertyList& props,
                            const juce::AudioPluginInstance& instance, int& leftOut)
    {
        const auto& names = Names::get();
        constexpr size_t mostProperties = ProjectFile::maxAttributesPerElement - Names::numBlockKeys;
        list.clear();

        // "x" and "y" belong to older files: never written again. A void value is a
        // property that was taken away.
        for (const auto& p : props)
        {
            if (p.value.isVoid() || p.name == names.x || p.name == names.y)
                continue;

            if (list.size() >= mostProperties && ! isBlockKey (names, p.name))
            {
                ++leftOut;
                continue;
            }

            list.set (p.name, p.value);
        }

        list.set (names.uid, (juce::int64) node.nodeID.uid);
        list.set (names.bypassed, isBypassedForFile (node));
        list.set (names.compactView, (bool) propertyOr (props, names.compactView, false));
        list.set (names.parentMacro, (juce::int64) (int) propertyOr (props, names.parentMacro, 0));
        list.set (names.uuid, propertyOr (props, names.uuid, juce::String()).toString());

        if (graphRoleOf (&instance) == GraphRole::macro)
            for (const auto& key : names.panel)
                list.set (key, (juce::int64) (int) propertyOr (props, key, 0));

        for (const auto& keys : names.windowKeys)
            for (const auto& key : keys)
                if (const auto* value = findProperty (props, key.name))
                {
                    if (key.isFlag)
                        list.set (key.name, (bool) *value);
                    else
                        list.set (key.name, value->toString());
                }
    }

    /** Keeps a file within the different attribute names an open accepts: a name is admitted
        while there is room for it, the writer's own reserved before anything is written, and
        one that is no XML name (the file would not parse) never is. Names are counted by their
        text: the same name met at two places (the pool's, a literal) is one name of the file.

        A save meets the same few names again and again at the same places (the pool's names
        stay in place), so each place met is kept with the name it held: a name met again is
        known after a probe or two and a comparison of its text, which also tells a place that
        has come to hold another name. Every place has a slot of its own: a cache of one slot a
        place, shared by whichever places fell on it, missed for every attribute of every block
        whenever two of a save's names did, as the heap happened to place them. */
    class NameBudget final : public XmlTextWriter::AttributeGate
    {
    public:
        NameBudget()
        {
            Names::get().forEach ([this] (const juce::Identifier& name) { reserve (name.getCharPointer().getAddress()); });
        }

        void reserve (const char* name)
        {
            if (known.count (name) == 0)
                known.insert (kept.emplace_back (name));
        }

        bool admit (juce::StringRef name) override
        {
            const auto* text = name.text.getAddress();
            auto* place = findPlace (text);

            if (place->text == text && std::strcmp (text, place->kept) == 0)
                return true;

            const auto* keptText = admitText (name);

            if (keptText == nullptr)
                return false;

            if (place->text != text)
            {
                // A place not met before. Past a bound (only names made for the save, each at a
                // new place, would get there) the places are forgotten rather than kept growing.
                if (numPlaces >= mostPlaces)
                {
                    places.assign (places.size(), {});
                    numPlaces = 0;
                    place = findPlace (text);
                }
                else if (2 * (numPlaces + 1) > places.size())
                {
                    rebuildPlaces (2 * places.size());
                    place = findPlace (text);
                }

                ++numPlaces;
            }

            *place = { text, keptText };
            return true;
        }

        /** How many attributes were left out since the last call. */
        int takeLeftOut() noexcept           { return std::exchange (leftOut, 0); }

    private:
        struct Place { const char* text = nullptr; const char* kept = nullptr; };

        /** The name's kept text, admitting it if there is room; null (and counted) when not. */
        const char* admitText (juce::StringRef name)
        {
            const std::string_view view (name.text.getAddress());
            auto found = known.find (view);

            if (found == known.end())
            {
                if ((int) known.size() >= ProjectFile::maxAttributeNames || ! juce::XmlElement::isValidXmlName (name))
                {
                    ++leftOut;
                    return nullptr;
                }

                found = known.insert (kept.emplace_back (view)).first;
            }

            return found->data();
        }

        /** The slot of the place, or the empty one where it would go (the table is never full). */
        Place* findPlace (const char* text) noexcept
        {
            const auto mask = places.size() - 1;
            auto i = (size_t) ((reinterpret_cast<std::uintptr_t> (text) >> 3) * 0x9e3779b97f4a7c15ull >> 32) & mask;

            while (places[i].text != nullptr && places[i].text != text)
                i = (i + 1) & mask;

            return &places[i];
        }

        void rebuildPlaces (size_t size)
        {
            std::vector<Place> old (size);
            old.swap (places);
            numPlaces = 0;

            for (const auto& p : old)
                if (p.text != nullptr)
                {
                    *findPlace (p.text) = p;
                    ++numPlaces;
                }
        }

        static constexpr size_t mostPlaces = 4 * (size_t) ProjectFile::maxAttributeNames;

        std::vector<Place> places = std::vector<Place> (256);   // by where a name was met; at most half full
        size_t numPlaces = 0;
        std::deque<std::string> kept;                  // each name's text once; stays in place as it grows
        std::unordered_set<std::string_view> known;    // into kept
        int leftOut = 0;
    };

    /** What a save left out, one line each in the user's words; past a screenful, counted. */
    class LeftOutReport
    {
    public:
        void add (const juce::String& line)
        {
            if (lines.size() < maxLines)
                lines.add (line);
            else
                ++more;
        }

        void addAttributes (int count, const juce::String& ofWhat, const juce::String& why)
        {
            if (count > 0)
                add ("Left out " + juce::String (count) + " attributes of " + ofWhat + ": " + why);
        }

        juce::StringArray take()
        {
            auto all = std::move (lines);

            if (more > 0)
                all.add ("and " + juce::String (more) + " more");

            return all;
        }

    private:
        static constexpr int maxLines = 20;
        juce::StringArray lines;
        int more = 0;
    };

    juce::String namesWhy()
    {
        return "a project file holds at most " + juce::String (ProjectFile::maxAttributeNames) + " different attribute names";
    }

    /** What one write reuses from element to element, and where the whole file's write keeps
        count of what it leaves out (none for the element forms). */
    struct Scratch
    {
        AttributeList attributes;
        PropertyList properties;
        std::string text;
        NameBudget* budget = nullptr;
        LeftOutReport* report = nullptr;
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
        void attribute (const juce::Identifier& name, juce::StringRef value)   { open.back().element->setAttribute (name, juce::String (value)); }
        void text (juce::StringRef t)                       { open.back().children.add (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (t))); }
        void plainText (const std::string& t)               { text (juce::StringRef (t.c_str())); }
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
        void attribute (const juce::Identifier& name, juce::StringRef value)   { xml.attribute (name, value); }
        void text (juce::StringRef t)                       { xml.text (t); }
        void plainText (const std::string& t)               { xml.plainText (t.data(), t.size()); }
        void element (const juce::XmlElement& e)            { xml.element (e); }
        void endElement()                                   { xml.endElement(); }

    private:
        XmlTextWriter& xml;
    };

    template <typename Sink>
    void writeLayout (Sink& sink, const juce::AudioProcessor::BusesLayout& layout, AttributeList& list)
    {
        const auto& names = Names::get();
        sink.startElement ("LAYOUT");

        for (auto side : { BusLayoutXml::Side::inputs, BusLayoutXml::Side::outputs })
        {
            sink.startElement (BusLayoutXml::sideTag (side));

            BusLayoutXml::forEachBus (layout, side, [&] (int busIndex, const juce::String& layoutText)
            {
                list.clear();
                list.set (names.index, (juce::int64) busIndex);
                list.set (names.layout, layoutText);
                sink.startElement ("BUS");
                sink.attributes (list);
                sink.endElement();
            });

            sink.endElement();
        }

        sink.endElement();
    }

    /** One node as a "FILTER" element; nothing for a node without a plug-in instance. What an
        open would refuse the whole file for is left out and reported: properties beyond what
        an element, or the file's names, may hold (a block's own state keeps them too), and a
        state larger than a block state may be. */
    template <typename Sink>
    void writeNode (Sink& sink, GraphNode& node, Scratch& scratch)
    {
        auto* instance = dynamic_cast<juce::AudioPluginInstance*> (node.getProcessor());

        if (instance == nullptr)
            return;

        auto& list = scratch.attributes;
        int beyondElement = 0;
        sink.startElement ("FILTER");
        node.getPropertyStore().copyProperties (scratch.properties);
        setNodeAttributes (list, node, scratch.properties, *instance, beyondElement);
        sink.attributes (list);

        sink.startElement ("PLUGIN");
        writeDescriptionAttributes (sink, instance->getPluginDescription());
        sink.endElement();

        // What the processor refused of the file goes back as the file had it.
        const auto* refused = node.getRefusedElements();
        const auto* keptState = refused != nullptr ? refused->getState() : nullptr;
        const auto layout = instance->getBusesLayout();
        const auto* keptLayout = refused != nullptr ? refused->getLayoutWhile (layout) : nullptr;
        bool stateFits = true;

        if (keptState != nullptr)
        {
            sink.element (*keptState);
        }
        else
        {
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            stateFits = (juce::int64) state.getSize() <= FileLimits::maxBytes (FileLimits::Kind::state);

            if (stateFits)
            {
                // The state's digits are all written as they are: not looked at again one by one.
                ProjectXmlValues::encodeState (state, scratch.text);
                sink.startElement ("STATE");
                sink.plainText (scratch.text);
                sink.endElement();
            }
        }

        if (keptLayout != nullptr)
            sink.element (*keptLayout);
        else
            writeLayout (sink, layout, list);

        sink.endElement();

        const auto beyondNames = scratch.budget != nullptr ? scratch.budget->takeLeftOut() : 0;

        if (scratch.report == nullptr || (beyondElement == 0 && beyondNames == 0 && stateFits))
            return;

        const auto block = "\"" + instance->getName() + "\" block " + juce::String (node.nodeID.uid);
        scratch.report->addAttributes (beyondElement, block, "an element holds at most "
                                                            + juce::String (ProjectFile::maxAttributesPerElement) + " attributes");
        scratch.report->addAttributes (beyondNames, block, namesWhy());

        if (! stateFits)
            scratch.report->add ("Left out the state of " + block + ": it is larger than "
                                 + FileLimits::sizeText (FileLimits::maxBytes (FileLimits::Kind::state)) + ", the most a block state may hold");
    }

    template <typename Sink>
    void writeConnection (Sink& sink, const GraphConnection& c, bool withMutable, AttributeList& list)
    {
        setConnectionAttributes (list, c, withMutable);
        sink.startElement ("CONNECTION");
        sink.attributes (list);
        sink.endElement();
    }

    /** A "Couldn't write" stream past the bytes a project file may hold: a file the open would
        refuse never takes the project's place. Whether it stopped is kept. */
    class BoundedStream final : public juce::OutputStream
    {
    public:
        explicit BoundedStream (juce::OutputStream& o) noexcept : out (o) {}

        void flush() override                       { out.flush(); }
        juce::int64 getPosition() override          { return out.getPosition(); }
        bool setPosition (juce::int64) override     { return false; }

        bool write (const void* data, size_t numBytes) override
        {
            const auto room = FileLimits::maxBytes (FileLimits::Kind::project) - written;

            if ((juce::int64) numBytes <= room)
            {
                written += (juce::int64) numBytes;
                return out.write (data, numBytes);
            }

            // The file reaches one byte past the limit, so that its size tells whoever wrote it.
            if (! tooLarge && room >= 0)
            {
                written += room + 1;
                out.write (data, (size_t) room + 1);
            }

            tooLarge = true;
            return false;
        }

        bool wasTooLarge() const noexcept           { return tooLarge; }

    private:
        juce::OutputStream& out;
        juce::int64 written = 0;
        bool tooLarge = false;
    };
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

template <typename Sink, typename Scratch>
void ProjectWriter::writeProject (Sink& sink, Scratch& scratch, const WireFilter& keep) const
{
    const auto& names = Names::get();
    auto& list = scratch.attributes;
    list.clear();

    static const juce::Identifier bpm ("bpm");

    if (const auto* value = properties.getVarPointer (names.orientation))
        list.set (names.orientation, value->toString());

    list.set (names.processingEnabled, ! graph.isSuspended());

    const auto tempo = (double) properties.getWithDefault (bpm, 0.0);
    list.set (names.bpmAttribute, juce::var (tempo < 1.0 ? 120.0 : tempo).toString());
    list.set (names.timeSigN, properties.contains (names.timeSigN) ? properties[names.timeSigN].toString() : juce::String ("4"));
    list.set (names.timeSigD, properties.contains (names.timeSigD) ? properties[names.timeSigD].toString() : juce::String ("4"));

    for (const auto& p : properties)
        list.set (p.name, p.value.toString());

    sink.startElement ("FILTERGRAPH");
    sink.attributes (list);

    if (scratch.report != nullptr)
        scratch.report->addAttributes (scratch.budget->takeLeftOut(), "the project", namesWhy());

    // Each node's wires are gathered while it is at hand: what getConnections() gives, without
    // a second walk over every block.
    std::vector<GraphConnection> wires;

    const auto& nodes = graph.getNodes();

    for (int i = 0; i < nodes.size(); ++i)
    {
        // The blocks ahead are asked for while this one is written: the blocks of a large
        // project lie far apart, and each would be a wait for memory of its own. In steps, each
        // reading only what the one before asked for: a step that read a line not yet asked
        // for would wait for it.
        if (i + 3 < nodes.size())
            BlockRoom::prefetchNodeRecord (nodes.getObjectPointerUnchecked (i + 3));

        if (i + 2 < nodes.size())
            if (const auto* room = BlockRoom::roomOfNode (nodes.getObjectPointerUnchecked (i + 2)))
                room->prefetchRecord();

        if (i + 1 < nodes.size())
            if (const auto* room = BlockRoom::roomOfNode (nodes.getObjectPointerUnchecked (i + 1)))
                room->prefetch();

        auto& node = *nodes.getObjectPointerUnchecked (i);
        writeNode (sink, node, scratch);
        graph.getNodeConnections (node, wires);
    }

    std::sort (wires.begin(), wires.end());
    wires.erase (std::unique (wires.begin(), wires.end()), wires.end());

    // A wire whose removal is posted stays in the records until the post runs: the file holds
    // the wires as they will be, never one the user just removed.
    for (const auto& c : wires)
        if ((keep == nullptr || keep (c)) && ! graph.isLeaving (c))
            writeConnection (sink, c, true, list);

    if (tabs.getTagName().equalsIgnoreCase ("TABS"))
    {
        sink.element (tabs);

        if (scratch.report != nullptr)
            scratch.report->addAttributes (scratch.budget->takeLeftOut(), "the workspace tabs", namesWhy());
    }
}

std::unique_ptr<juce::XmlElement> ProjectWriter::createXml() const
{
    TreeSink sink;
    Scratch scratch;
    writeProject (sink, scratch);
    sink.endElement();
    return sink.take();
}

juce::Result ProjectWriter::writeTo (juce::OutputStream& out, const std::function<void (XmlTextWriter&)>& writeLast,
                                     std::initializer_list<const char*> namesOfLast, juce::StringArray& leftOut) const
{
    NameBudget budget;
    LeftOutReport report;

    for (const auto* name : namesOfLast)
        budget.reserve (name);

    BoundedStream bounded (out);

    {
        XmlTextWriter xml (bounded);
        xml.setAttributeGate (&budget);
        TextSink sink (xml);
        Scratch scratch;
        scratch.budget = &budget;
        scratch.report = &report;

        xml.writeDeclaration();
        writeProject (sink, scratch);

        if (writeLast)
        {
            writeLast (xml);
            report.addAttributes (budget.takeLeftOut(), "the presets", namesWhy());
        }

        xml.endElement();
        xml.finish();
    }

    leftOut = report.take();

    if (bounded.wasTooLarge())
        return juce::Result::fail ("the project takes more than " + FileLimits::sizeText (FileLimits::maxBytes (FileLimits::Kind::project))
                                   + ", the most a project file may hold");

    return juce::Result::ok();
}

void ProjectWriter::writeSnapshot (juce::OutputStream& out, const WireFilter& keep) const
{
    XmlTextWriter xml (out);
    TextSink sink (xml);
    Scratch scratch;
    writeProject (sink, scratch, keep);
    xml.endElement();
    xml.finish();
}

std::unique_ptr<juce::XmlElement> ProjectWriter::createXml (const juce::Array<NodeID>& nodeIds) const
{
    std::set<juce::uint32> listed;
    for (auto id : nodeIds)
        listed.insert (id.uid);

    const auto isListed = [&] (NodeID id) { return listed.count (id.uid) > 0; };
    const auto isListedOrNone = [&] (NodeID id) { return id.uid == 0 || isListed (id); };

    Scratch scratch;
    scratch.attributes.set (Names::get().processingEnabled, ! graph.isSuspended());

    TreeSink sink;
    sink.startElement ("FILTERGRAPH");
    sink.attributes (scratch.attributes);

    if (! listed.empty())
        for (auto* node : graph.getNodes())
            if (isListed (node->nodeID))
                writeNode (sink, *node, scratch);

    for (const auto& c : graph.getConnections())
        if (! graph.isLeaving (c) && isListed (c.source.nodeID) && isListed (c.destination.nodeID)
             && isListedOrNone (c.source.visibleNodeID) && isListedOrNone (c.destination.visibleNodeID))
            writeConnection (sink, c, false, scratch.attributes);

    sink.endElement();
    return sink.take();
}

} // namespace deduvave
