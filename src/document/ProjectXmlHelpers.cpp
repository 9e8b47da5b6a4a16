/*
 * Turns the elements of a project file into what the engine works with: plug-in descriptions, node
 * positions and wires, and sorts node properties from block settings. Scalars go through the
 * tolerant readers of ProjectXmlValues, so an absent or malformed number becomes a default instead
 * of an error. Wires come last: readConnection needs a UidMap filled with the IDs the nodes really
 * got. The tables of names are static and built on first use, because an open asks for them again
 * for every block.
 */
#include "document/ProjectXmlHelpers.h"
#include "document/ProjectXmlValues.h"
#include "document/PluginGUIType.h"
#include "engine/properties/NodeProperties.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace deduvave::ProjectXmlHelpers
{

using namespace ProjectXmlValues;

// Looks at direct children only. The result still belongs to `parent`, and is null when no tag
// matches.
const juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& parent, juce::StringRef tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

const juce::XmlElement* firstElementChild (const juce::XmlElement& parent)
{
    for (auto* child : parent.getChildIterator())
        if (! child->isTextElement())
            return child;

    return nullptr;
}

namespace
{
    // Each value is an index into descriptionKeys(), so both lists must keep the same order: a
    // name added to one alone would make the later fields read their neighbour's attribute.
    // numDescriptionKeys stays last, as it sizes the arrays.
    enum DescriptionKey : size_t
    {
        nameKey, descriptiveNameKey, formatKey, categoryKey, manufacturerKey, versionKey, fileKey, isInstrumentKey,
        fileTimeKey, infoUpdateTimeKey, numInputsKey, numOutputsKey, isShellKey, hasARAExtensionKey, uidKey, uniqueIdKey,
        numDescriptionKeys
    };

    /** The attributes the library's PluginDescription::loadFromXml reads, by DescriptionKey. */
    const std::array<juce::Identifier, numDescriptionKeys>& descriptionKeys()
    {
        static const std::array<juce::Identifier, numDescriptionKeys> keys {
            "name", "descriptiveName", "format", "category", "manufacturer", "version", "file", "isInstrument",
            "fileTime", "infoUpdateTime", "numInputs", "numOutputs", "isShell", "hasARAExtension", "uid", "uniqueId"
        };
        return keys;
    }
}

// Stops at the first match, so a second "PLUGIN" is ignored. Without one, `result` is left as it
// was. True says only that the element was found: one without attributes still gives empty texts,
// zeros and false flags.
bool readPluginDescription (const juce::XmlElement& filter, juce::PluginDescription& result)
{
    for (auto* child : filter.getChildIterator())
    {
        if (child->isTextElement() || ! child->hasTagName ("PLUGIN"))
            continue;

        // What PluginDescription::loadFromXml reads, each value as it reads it, from one walk
        // over the attributes: it asks for sixteen names one at a time, every block of an open.
        const AttributeValues<numDescriptionKeys> a (*child, descriptionKeys());
        const auto flag = [&a] (DescriptionKey k) { return a.values[k].has_value() && ProjectXmlValues::parseBool (*a.values[k]); };

        result.name = a (nameKey);
        // The name stands in for an absent descriptive name, so it has to be read first.
        result.descriptiveName = a (descriptiveNameKey, result.name);
        result.pluginFormatName = a (formatKey);
        result.category = a (categoryKey);
        result.manufacturerName = a (manufacturerKey);
        result.version = a (versionKey);
        result.fileOrIdentifier = a (fileKey);
        result.isInstrument = flag (isInstrumentKey);
        // Both times are hexadecimal milliseconds since 1970: "3e8" is 1000, one second.
        result.lastFileModTime = juce::Time (a (fileTimeKey).getHexValue64());
        result.lastInfoUpdateTime = juce::Time (a (infoUpdateTimeKey).getHexValue64());
        result.numInputChannels = a (numInputsKey).getIntValue();
        result.numOutputChannels = a (numOutputsKey).getIntValue();
        result.hasSharedContainer = flag (isShellKey);
        result.hasARAExtension = flag (hasARAExtensionKey);
        result.deprecatedUid = a (uidKey).getHexValue32();
        result.uniqueId = a (uniqueIdKey).getHexValue32();   // absent reads as "0" does
        return true;
    }

    return false;
}

// The comparison is case-sensitive. Pin keys are matched by prefix because they hold a pin number,
// so no fixed table could list them.
bool isNodeKey (const juce::String& name)
{
    // Made once, looked up by hash: a project's open asks this for every attribute of every block.
    static const std::unordered_set<juce::String> keys = []
    {
        using namespace NodeProperties;
        std::unordered_set<juce::String> all { "uid", uuid, bypassed, compactView, parentMacro, displayName, note, dominantColour,
                                               "x", "y", xAsInt, yAsInt, "panelX", "panelY", "panelWidth", "panelHeight" };

        // Window keys exist once per GUI type, so the loop over the enum also covers a type added
        // before numPluginGUITypes.
        for (int t = 0; t < numPluginGUITypes; ++t)
        {
            const auto type = (PluginGUIType) t;
            all.insert (WindowKeys::open (type));
            all.insert (WindowKeys::alwaysOnTop (type));

            for (const auto& key : WindowKeys::boundsKeys (type))
                all.insert (key);
        }

        return all;
    }();

    // The canvas's notes and labels of single pins ("InPin.0.Note", "OutPin.2.Label").
    return keys.count (name) > 0 || name.startsWith ("InPin.") || name.startsWith ("OutPin.");
}

GraphEditorType editorKindFor (juce::AudioPluginInstance& instance)
{
    // Asked before the format, so an internal block with neither editor nor parameters gets
    // `programs` too.
    if (! instance.hasEditor() && instance.getParameters().isEmpty())
        return GraphEditorType::programs;

    const auto format = instance.getPluginDescription().pluginFormatName;
    return format == "Internal" || format == "I/O" ? GraphEditorType::normal : GraphEditorType::generic;
}

void setNodePositionFromXml (GraphNode& node, const juce::XmlElement& element, const juce::NamedValueSet& documentProperties)
{
    // Made once: every block of a project being opened is placed.
    static const juce::String xAsInt { NodeProperties::xAsInt }, yAsInt { NodeProperties::yAsInt };
    // Kept as a double so that values are clamped before they are cast: casting a double beyond
    // the int range is undefined.
    constexpr auto limit = (double) NodeProperties::maxPosition;   // where the canvas can draw it

    // A fraction wins over pixels when the element has both. With x="0.5" and a panelWidth of 800,
    // xAsInt becomes 400; without a stored panel size it becomes 0.
    const auto place = [&] (const char* fraction, const juce::String& pixels, const char* panelSize)
    {
        if (element.hasAttribute (fraction))
        {
            const auto f = readDouble (element, fraction, 0.0);
            const auto size = (double) (int) documentProperties.getWithDefault (panelSize, 0);
            node.setProperty (fraction, f, false);
            node.setProperty (pixels, (int) juce::jlimit (-limit, limit, f * size), false);
        }
        else
        {
            // Whole numbers stay integers, so a position reads back as it was written.
            const auto value = juce::jlimit (-limit, limit, readDouble (element, pixels, 0.0));
            // "120" is stored as the integer 120, "120.5" as a double.
            node.setProperty (pixels, value == std::floor (value) ? juce::var ((int) value) : juce::var (value), false);
        }
    };

    place ("x", xAsInt, "panelWidth");
    place ("y", yAsInt, "panelHeight");
}

UidMap::UidMap (std::vector<Entry> entries) : table (std::move (entries))
{
    const auto byUid = [] (const Entry& a, const Entry& b) { return a.first < b.first; };
    // The sort must be stable: std::unique keeps the first of each run, which is then the first in
    // file order. (7, A), (3, B), (7, C) becomes (3, B), (7, A).
    std::stable_sort (table.begin(), table.end(), byUid);
    table.erase (std::unique (table.begin(), table.end(), [] (const Entry& a, const Entry& b) { return a.first == b.first; }),
                 table.end());

    // After sorting and removing duplicates, uid 0 can only be the single front entry.
    if (! table.empty() && table.front().first == 0)
        table.erase (table.begin());
}

// The binary search relies on the order the constructor made. The pointer leads into the table, so
// it lasts no longer than the map.
const NodeID* UidMap::find (juce::uint32 uid) const noexcept
{
    const auto found = std::lower_bound (table.begin(), table.end(), uid, [] (const Entry& e, juce::uint32 u) { return e.first < u; });
    return found != table.end() && found->first == uid ? &found->second : nullptr;
}

std::optional<GraphConnection> readConnection (const juce::XmlElement& e, const UidMap& idsByUid)
{
    const auto lookUp = [&] (const char* attribute) -> std::optional<NodeID>
    {
        // An absent or negative uid, such as "-5", becomes 0, which the map never holds, so it
        // finds nothing instead of wrapping to a large unsigned uid.
        if (const auto* id = idsByUid.find ((juce::uint32) juce::jmax (0, readInt (e, attribute, 0))))
            return *id;

        return std::nullopt;
    };

    const auto source = lookUp ("srcFilter");
    const auto destination = lookUp ("dstFilter");

    if (! source || ! destination)
        return std::nullopt;

    GraphConnection c ({ *source, readInt (e, "srcChannel", 0), lookUp ("VsrcFilter").value_or (NodeID()),
                         readInt (e, "VsrcChannel", 0) },
                       { *destination, readInt (e, "dstChannel", 0), lookUp ("VdstFilter").value_or (NodeID()),
                         readInt (e, "VdstChannel", 0) });
    // The text is hexadecimal ARGB: "ffff0000" is opaque red, and an absent colour reads as 0.
    c.colour = colourFromText (e.getStringAttribute ("colour"));
    c.tension = readInt (e, "tension", 0);
    c.hidden = readBool (e, "hidden", false);
    c.isMutable = readBool (e, "mutable", false);
    return c;
}

} // namespace deduvave::ProjectXmlHelpers
