#pragma once

#include "document/DocumentFixture.h"

#include <map>

#include "document/GraphTestHelpers.h"
#include "ui/structure/ClipboardXml.h"
#include "ui/structure/StructureEdits.h"

namespace deduvave::test
{

/** The whole project once the message loop has run, as the user would see it next, in a
    form two equal graphs share (the graph alone without the project's own attributes).
    A block's saved state also carries a copy of its node properties, to which the
    document's restore adds its bookkeeping ("uid", "parentMacro"); the node properties
    are compared as the "FILTER" attributes, so the copy is left out of the state. */
inline juce::String comparableProject (GraphHolderDocument& doc, bool withProjectAttributes = true)
{
    deliverPendingMessages();
    auto xml = doc.createXml();
    if (! withProjectAttributes)
        xml->removeAllAttributes();   // tempo and window places: not the graph

    for (auto* filter : xml->getChildWithTagNameIterator ("FILTER"))
    {
        // properties in name order: a restore may set them in another order
        std::map<juce::String, juce::String> attributes;

        for (int i = 0; i < filter->getNumAttributes(); ++i)
            attributes[filter->getAttributeName (i)] = filter->getAttributeValue (i);

        filter->removeAllAttributes();

        for (const auto& [name, value] : attributes)
            filter->setAttribute (name, value);

        if (auto* state = filter->getChildByName ("STATE"))
        {
            juce::MemoryBlock bytes;
            bytes.fromBase64Encoding (state->getAllSubText());

            if (auto settings = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize()))
            {
                settings->deleteAllChildElementsWithTagName ("PROPERTIES");
                state->deleteAllTextElements();
                state->addTextElement (settings->toString (juce::XmlElement::TextFormat().singleLine()));
            }
        }
    }

    // The node order is the graph's own business: a restored node joins at the end.
    struct ByUid
    {
        static int compareElements (const juce::XmlElement* a, const juce::XmlElement* b)
        {
            const auto rank = [] (const juce::XmlElement* e) { return e->hasTagName ("FILTER") ? e->getIntAttribute ("uid") : 1 << 30; };
            return rank (a) - rank (b);
        }
    } byUid;
    xml->sortChildElements (byUid, true);
    return xml->toString();
}

/** A document with the block formats, an undo manager and the edits the canvas would call. */
struct EditsFixture : DocumentFixture
{
    using ID = NodeID;

    juce::UndoManager undo;
    StructureEdits edits { *doc, undo };

    EditsFixture()
    {
        // As in the application: a project is open (its document properties set), and the
        // canvas keeps its geometry in the document from the moment it is shown.
        EXPECT_TRUE (open (*doc, writeFile ("empty.ndg", "<FILTERGRAPH/>")).wasOk());

        for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
            doc->properties.set (key, 0);
    }

    AudioProcessorGraph& graph()     { return doc->getGraph(); }
    GraphNode* node (ID id)          { return graph().getNodeForId (id); }
    ID parentOf (ID id)              { return node (id) != nullptr ? ClipboardXml::parentOf (*node (id)) : ID(); }
    juce::String uuidOf (ID id)      { return node (id)->getProperty ("uuid").toString(); }

    /** Adds a block through the edit, as the block menu does, and waits for it. */
    ID add (const juce::String& type, juce::Point<int> at)
    {
        ID made;
        edits.addBlock (blockTypeNamed (formats, type), at, [&made] (ID id) { made = id; });
        EXPECT_TRUE (pumpUntil ([&] { return made.isValid(); })) << type;
        deliverPendingMessages();
        return made;
    }

    /** Makes a macro of the blocks with the command, and returns it. */
    ID makeMacro (juce::Array<ID> blocks)
    {
        select (blocks);
        edits.toggleMacro();
        return parentOf (blocks.getFirst());
    }

    /** Wires a MIDI output to a MIDI input with the edit a wire drop makes. */
    void wire (ID from, ID to)                      { edits.addConnection (midiWire (from, to)); }

    void select (juce::Array<ID> nodes, std::vector<GraphConnection> wires = {})
    {
        edits.setSelection ({ std::move (nodes), std::move (wires) });
    }

    juce::String project()   { return comparableProject (*doc); }

    /** The first line where two projects differ, to show beside a failed comparison. */
    static juce::String firstDifference (const juce::String& a, const juce::String& b)
    {
        const auto la = juce::StringArray::fromLines (a), lb = juce::StringArray::fromLines (b);

        for (int i = 0; i < juce::jmax (la.size(), lb.size()); ++i)
            if (la[i] != lb[i])
                return "line " + juce::String (i + 1) + ":\n  " + la[i] + "\n  " + lb[i];

        return {};
    }

    bool wired (ID from, int fromChannel, ID to, int toChannel)
    {
        deliverPendingMessages();
        return graph().isConnected (GraphConnection ({ from, fromChannel }, { to, toChannel }));
    }

    static GraphConnection midiWire (ID from, ID to)  { return GraphConnection ({ from, midiSignal }, { to, midiSignal }); }

    /** A "FILTER" of a block type written by hand: only the description's name, format,
        category and file. */
    static juce::String handFilter (const juce::String& type, int uid, int parent, int x = 0, int y = 0)
    {
        return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"hand" + juce::String (uid) + "\" parentMacro=\""
             + juce::String (parent) + "\" xAsInt=\"" + juce::String (x) + "\" yAsInt=\"" + juce::String (y) + "\">\n"
             + "  <PLUGIN name=\"" + type + "\" format=\"Internal\" category=\"Macro\" file=\"" + type + "\"/>\n</FILTER>\n";
    }
};

} // namespace deduvave::test
