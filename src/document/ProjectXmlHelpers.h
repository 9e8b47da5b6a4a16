#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "engine/graph/AudioProcessorGraph.h"
#include "formats/XmlAttributes.h"

namespace deduvave
{

/** Pieces of reading project XML shared by loading, node creation and restoring. */
namespace ProjectXmlHelpers
{
    /** File "uid" of a node element -> the ID the node really got. Wires and macro
        membership in a file name nodes by "uid"; when a "uid" was taken (a duplicate in
        the file, or a live node on restore) the node got another ID, and the file's
        references follow the node, never a stranger that happens to hold that ID.
        One sorted table: a tree made a heap piece per block of the project, each reached
        and freed on its own. */
    class UidMap
    {
    public:
        using Entry = std::pair<juce::uint32, NodeID>;

        UidMap() = default;

        /** From (file uid, ID got) in the file's order: a uid given twice names the first node
            that had it, and uid 0 names none. */
        explicit UidMap (std::vector<Entry> entries);

        /** The ID of the node the file calls `uid`; null when it names none. */
        const NodeID* find (juce::uint32 uid) const noexcept;

    private:
        std::vector<Entry> table;   // by uid
    };

    const juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& parent, juce::StringRef tag);

    /** The values of an element's attributes of the given names, as XmlElement::getAttribute
        finds them (the first of a name given twice), found in one walk over the attributes:
        asked for one at a time, each name walks them all comparing texts. Names are compared
        as identifiers, by their pooled text, so the table of names is made once. The values
        share the element's text (no text is copied) and last as long as this does. */
    template <size_t numNames>
    struct AttributeValues
    {
        std::array<std::optional<juce::String>, numNames> values {};   // empty: the element has no such attribute

        AttributeValues (const juce::XmlElement& element, const std::array<juce::Identifier, numNames>& names)
        {
            XmlAttributes::forEach (element, [&] (const juce::String& name, const juce::String& value)
            {
                const auto* const text = name.getCharPointer().getAddress();

                for (size_t n = 0; n < numNames; ++n)
                {
                    if (text == names[n].getCharPointer().getAddress())
                    {
                        if (! values[n].has_value())
                            values[n] = value;

                        return;
                    }
                }
            });
        }

        /** The value, or `otherwise` when the element has no such attribute (then the reference is
            to `otherwise`: good for the expression it is given in). */
        const juce::String& operator() (size_t n, const juce::String& otherwise = {}) const noexcept
        {
            return values[n].has_value() ? *values[n] : otherwise;
        }
    };

    /** The first child that is an element (not text). */
    const juce::XmlElement* firstElementChild (const juce::XmlElement& parent);

    /** The description from the first child that JUCE accepts as "PLUGIN". */
    bool readPluginDescription (const juce::XmlElement& filter, juce::PluginDescription& result);

    /** 2 without editor and parameters; 0 for internal blocks and device nodes; else 1. */
    GraphEditorType editorKindFor (juce::AudioPluginInstance& instance);

    /** Whether a property belongs to the node rather than to the block it holds: identity,
        position, label and note (its own and its pins'), colour, bypass, compact view, macro
        membership and view, window keys. A block's other properties are its settings, which
        its "STATE" carries. */
    bool isNodeKey (const juce::String& name);

    /** "xAsInt"/"yAsInt" from "x"/"y" (fractions of the panel size, older files) or
        from "xAsInt"/"yAsInt". */
    void setNodePositionFromXml (GraphNode& node, const juce::XmlElement& element, const juce::NamedValueSet& documentProperties);

    /** A "CONNECTION" with its node IDs mapped through the file's uids; nothing when a
        real end names no node of the file. A visible end that names none becomes 0. Pins
        are not checked here (the document checks them against its nodes). */
    std::optional<GraphConnection> readConnection (const juce::XmlElement& element, const UidMap& idsByUid);
}

} // namespace deduvave
