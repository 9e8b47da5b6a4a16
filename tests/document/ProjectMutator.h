#pragma once
// Changes project text the ways damaged and hostile files differ from good ones, for the
// fuzz tests of opening projects and of the blocks' own state readers.

#include "document/ProjectXmlValues.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace deduvave::test
{

/** Changes project text the ways damaged and hostile files differ from good ones, at the
    byte level, so that invalid UTF-8 can be written too. */
class ProjectMutator
{
public:
    using Bytes = std::string;

    explicit ProjectMutator (juce::Random& r) : random (r) {}

    Bytes mutate (Bytes s)
    {
        const int edits = 1 + random.nextInt (3);

        for (int i = 0; i < edits && ! s.empty(); ++i)
        {
            const auto pos = (size_t) random.nextInt ((int) s.size());

            switch (random.nextInt (13))
            {
                case 11:
                case 12: mutateStateContent (s, (size_t) random.nextInt ((int) s.size())); break;                                              // a block's own state reader
                case 0:  s.resize (pos); break;                                                      // truncated
                case 1:  s.erase (pos, (size_t) random.nextInt (60)); break;                          // a piece missing
                case 2:  duplicateElement (s); break;                                                 // duplicate ids, wires, nodes
                case 3:  removeElement (s); break;
                case 4:  s.insert (pos, pick (invalidUtf8)); break;
                case 5:  s.insert (nextTagStart (s, pos), nesting()); break;                          // deep nesting
                case 6:  damageState (s); break;
                case 7:  s.insert (nextTagStart (s, pos), randomWire()); break;                       // wires to missing nodes or pins
                default: replaceValue (s, pos); break;                                                // huge, negative, NaN numbers ...
            }
        }

        return s;
    }

private:
    juce::Random& random;
    int hostileScriptsPlaced = 0;

    const std::vector<Bytes> hostileValues {
        "-1", "0", "1", "2", "3", "2147483647", "-2147483648", "4294967296", "99999999999999999999", "", "nan", "NaN",
        "inf", "-inf", "1e308", "-1e308", "-0.5", "0.5", "0x7fffffff", "L R", "disabled", "Lx Ry", "L R C Lfe Ls Rs",
        "65", "4096", "4097", "8192", "8193", "8200", "12287", "abc", "&lt;&amp;", "\xc3\xa9", "12.ABCDEFGHIJ",
        "-5.xyz", "4.", "100000000.AAAA", "Audio Output", "MIDI Input", "Parameters", "Internal", "I/O", "VST3", "LV2",
        // numbers a float cannot hold, or holds only as a denormal; counts and sizes far too big
        "1e-310", "-4e-320", "3.5e38", "-3.5e38", "1e400", "-0", "1e-45", "100000000", "-100000000", "1000000000",
        "-2147483649", "18446744073709551615", "0.1e-7",
    };
    // As they stand in an attribute of the state's XML.
    const std::vector<Bytes> hostileScripts {
        "for (var p := 0; p &lt; 1e6; p += 1) { for (var q := 0; q &lt; 1e6; q += 1) { } }",
        "var n := 0; while (n &gt;= 0) { var m := 0; while (m &lt; 1e6) { m += 1; }; n += 1; }; n",
        "var v[2000000000]; 1",
        "var v[1e9] := [1]; v[0]",
        "var a[6e6]; var b[6e6]; sum(a + b)",
        "var w := 'ab'; for (var p := 0; p &lt; 40; p += 1) { w := w + w }; 1",
        "var w := 'ab'; repeat w += w; until (w[] &lt; 0); 1",
    };
    const std::vector<Bytes> invalidUtf8 { "\xff", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xed\xa0\x80", "\xc0\xaf", "\x80\x80", std::string (1, '\0') };

    const Bytes& pick (const std::vector<Bytes>& list)   { return list[(size_t) random.nextInt ((int) list.size())]; }

    static size_t nextTagStart (const Bytes& s, size_t pos)
    {
        const auto found = s.find ('<', pos);
        return found == Bytes::npos ? s.size() : found;
    }

    Bytes nesting()
    {
        const int depth = random.nextBool() ? 100 + random.nextInt (200) : 2000 + random.nextInt (30000);
        Bytes open, close;

        for (int i = 0; i < depth; ++i)
        {
            open += "<n>";
            close += "</n>";
        }

        return random.nextBool() ? open + close : open;
    }

    /** The start and end of an element of one of the project's tags, or nothing. */
    std::pair<size_t, size_t> someElement (const Bytes& s)
    {
        static const char* tags[] = { "<FILTER ", "<CONNECTION ", "<LAYOUT", "<BUS ", "<STATE>", "<FilterPreset ", "<PLUGIN " };
        const Bytes tag = tags[random.nextInt (juce::numElementsInArray (tags))];
        auto start = s.find (tag, (size_t) random.nextInt ((int) s.size()));

        if (start == Bytes::npos)
            start = s.find (tag);

        if (start == Bytes::npos)
            return { Bytes::npos, Bytes::npos };

        const auto name = tag.substr (1, tag.find_first_of (" >") - 1);
        const auto selfClosed = s.find ("/>", start);
        const auto closing = s.find ("</" + name + ">", start);
        const auto nextOpen = s.find ('<', start + 1);

        if (selfClosed != Bytes::npos && selfClosed < nextOpen)
            return { start, selfClosed + 2 };

        if (closing != Bytes::npos)
            return { start, closing + name.size() + 3 };

        return { Bytes::npos, Bytes::npos };
    }

    void duplicateElement (Bytes& s)
    {
        const auto [start, end] = someElement (s);

        if (start != Bytes::npos)
            s.insert (end, s.substr (start, end - start));
    }

    void removeElement (Bytes& s)
    {
        const auto [start, end] = someElement (s);

        if (start != Bytes::npos)
            s.erase (start, end - start);
    }

    void replaceValue (Bytes& s, size_t pos)
    {
        const auto quote = s.find ('"', pos);

        if (quote == Bytes::npos)
            return;

        const auto end = s.find ('"', quote + 1);

        if (end != Bytes::npos)
            s.replace (quote + 1, end - quote - 1, pick (hostileValues));
    }

    void damageState (Bytes& s)
    {
        const auto start = s.find ("<STATE>", (size_t) random.nextInt ((int) s.size()));

        if (start == Bytes::npos)
            return;

        const auto text = start + 7;
        const auto end = s.find ('<', text);

        if (end == Bytes::npos || end <= text)
            return;

        switch (random.nextInt (4))
        {
            case 0:  s.erase (text + (size_t) random.nextInt ((int) (end - text)), 1); break;   // a digit missing
            case 1:  s[text + (size_t) random.nextInt ((int) (end - text))] = (char) ('+' + random.nextInt (80)); break;
            case 2:  s.replace (text, s.find ('.', text) - text, pick (hostileValues)); break;     // the byte count
            default:
            {
                // The library's binary XML whose text ends in a lead byte and is not terminated.
                juce::MemoryOutputStream out;
                const Bytes body = "<Damaged a=\"" + pick (invalidUtf8);
                out.writeInt (0x21324356);
                out.writeInt ((int) body.size());
                out.write (body.data(), body.size());
                s.replace (text, end - text, out.getMemoryBlock().toBase64Encoding().toStdString());
                break;
            }
        }
    }

public:
    /** How many scripts the states were given that never end or ask for too much memory. */
    int getHostileScriptsPlaced() const noexcept   { return hostileScriptsPlaced; }

    /** Changes what a block's state says, not how it is framed: the declared length, the
        terminator and the encoding stay right, so the block's own state reader gets it. The
        first state from `from` on is changed; none when there is none. */
    void mutateStateContent (Bytes& s, size_t from)
    {
        const auto start = s.find ("<STATE>", from);

        if (start == Bytes::npos)
            return;

        const auto text = start + 7;
        const auto end = s.find ('<', text);

        if (end == Bytes::npos)
            return;

        // Read as the program reads it: an earlier edit may have made the byte count hostile.
        auto state = ProjectXmlValues::decodeState (juce::String (s.substr (text, end - text)));

        if (state.getSize() < 9)
            return;

        if (auto xml = mutatedXmlState (state); xml.getSize() > 0)
        {
            state = xml;
        }
        else if (auto tree = treeIn (state); tree.isValid())
        {
            // A value tree the block wrote: settings changed in the tree and written again,
            // so every count and length in its bytes stays right.
            for (int i = 1 + random.nextInt (3); --i >= 0;)
                mutateTree (tree);

            juce::MemoryOutputStream out;
            tree.writeToStream (out);
            state = out.getMemoryBlock();
        }
        else if (auto script = mutatedScriptState (state); script.getSize() > 0)
        {
            state = script;
        }
        else
        {
            // A plug-in's own bytes: some changed, none added or lost.
            for (int i = 0; i < 1 + random.nextInt (8); ++i)
                static_cast<char*> (state.getData())[random.nextInt ((int) state.getSize())] = (char) random.nextInt (256);
        }

        s.replace (text, end - text, state.toBase64Encoding().toStdString());
    }

private:
    /** The library's binary XML with its text changed and its length, terminator and
        encoding right; nothing when the bytes are not that. */
    juce::MemoryBlock mutatedXmlState (const juce::MemoryBlock& state)
    {
        const auto* bytes = static_cast<const char*> (state.getData());

        if (state.getSize() < 9 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
            return {};

        const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (length > state.getSize() - 8)
            return {};

        auto xml = Bytes (bytes + 8, length);
        const int edits = 1 + random.nextInt (3);

        // Edits inside the block's element, past the text's XML declaration: an element put
        // before it would be read as the state instead.
        const auto root = xml.compare (0, 2, "<?") == 0 ? xml.find ('<', 2) : 0;

        for (int i = 0; i < edits && root != Bytes::npos && root + 1 < xml.size(); ++i)
        {
            // A block that runs a script the state holds: a script that never ends, or asks for
            // all the memory there is, at once or bit by bit.
            if (random.nextInt (3) == 0 && replaceScript (xml))
                continue;

            const auto pos = root + 1 + (size_t) random.nextInt ((int) (xml.size() - root - 1));

            switch (random.nextInt (4))
            {
                case 0:  replaceAttributeValue (xml, pos); break;                              // huge, negative, NaN settings
                case 1:  removeAttribute (xml, pos); break;                                    // a setting missing
                case 2:  xml.insert (nextTagStart (xml, pos), "<" + pickName (xml) + " a=\"" + pick (hostileValues) + "\"/>"); break;
                default: duplicateAttributeValue (xml); break;
            }
        }

        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.size());
        out.write (xml.data(), xml.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** A script block's state (its settings' values, its script and saved data, each text
        after its length, the view's bytes, then the binary XML of the rest) with its fields
        changed and every length written again; nothing when the bytes are not that. */
    juce::MemoryBlock mutatedScriptState (const juce::MemoryBlock& state)
    {
        juce::MemoryInputStream in (state, false);
        const auto numValues = in.readInt();

        if (numValues < 0 || numValues > 1024 || (juce::int64) numValues * 8 > in.getNumBytesRemaining())
            return {};

        std::vector<double> values;
        for (int i = 0; i < numValues; ++i)
            values.push_back (in.readDouble());

        const auto readText = [&in] (Bytes& text)
        {
            const auto length = in.getNumBytesRemaining() >= 4 ? in.readInt() : -1;
            if (length < 0 || length > in.getNumBytesRemaining())
                return false;
            const auto* start = static_cast<const char*> (in.getData()) + in.getPosition();
            text.assign (start, strnlen (start, (size_t) length));
            in.skipNextBytes (length);
            return true;
        };

        Bytes code, saved;
        juce::uint8 view[12];

        if (! readText (code) || ! readText (saved) || in.read (view, 12) != 12)
            return {};

        juce::MemoryBlock rest;
        in.readIntoMemoryBlock (rest);
        auto xml = mutatedXmlState (rest);

        if (xml.getSize() == 0)
            return {};

        const double hostile[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0, 2.0, 1.0e308, 1.0e-310 };

        for (int i = 1 + random.nextInt (3); --i >= 0;)
        {
            switch (random.nextInt (6))
            {
                case 0:  if (! values.empty()) values[(size_t) random.nextInt ((int) values.size())] = hostile[random.nextInt (juce::numElementsInArray (hostile))]; break;
                case 1:  values.resize ((size_t) random.nextInt (2 * numValues + 2)); break;     // more or fewer values than the block has
                case 2:  code = random.nextBool() ? Bytes() : code.substr (0, (size_t) random.nextInt ((int) code.size() + 1)) + pick (hostileValues); break;
                case 3:  saved = random.nextBool() ? pick (hostileValues) : pick (invalidUtf8); break;
                case 4:  view[random.nextInt (4)] = (juce::uint8) random.nextInt (256); break;
                default: xml = rest; break;                                                     // the rest as it was
            }
        }

        juce::MemoryOutputStream out;
        out.writeInt ((int) values.size());
        for (const auto v : values)
            out.writeDouble (v);
        for (const auto* text : { &code, &saved })
        {
            out.writeInt ((int) text->size() + 1);
            out.write (text->data(), text->size());
            out.writeByte (0);
        }
        out.write (view, 12);
        out.write (xml.getData(), xml.getSize());
        return out.getMemoryBlock();
    }

    /** The bytes as a value tree, when they are exactly one written by the library (and not
        some other layout that happens to read as one); invalid otherwise. */
    static juce::ValueTree treeIn (const juce::MemoryBlock& bytes)
    {
        auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

        if (! tree.isValid())
            return {};

        juce::MemoryOutputStream again;
        tree.writeToStream (again);
        return again.getMemoryBlock() == bytes ? tree : juce::ValueTree();
    }

    /** One change to a node of the tree: a setting of the wrong kind or beyond its range,
        a setting or a child missing, a child repeated or of a made-up type. */
    void mutateTree (juce::ValueTree& root)
    {
        juce::Array<juce::ValueTree> nodes { root };

        for (int i = 0; i < nodes.size(); ++i)
        {
            const auto parent = nodes[i];   // a handle: adding to the list moves its elements

            for (const auto& child : parent)
                nodes.add (child);
        }

        auto node = nodes[random.nextInt (nodes.size())];
        const auto numProperties = node.getNumProperties();
        const auto someProperty = [&] { return node.getPropertyName (random.nextInt (numProperties)); };
        const juce::var values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), -1.0e308, 1.0e308, 1.0e-310, 3.5e38, -3.5e38,
                                     -1, 0, 2147483647, -2147483647 - 1, 100000000, (juce::int64) 1 << 40,
                                     (juce::int64) -9223372036854775807LL - 1, true,
                                     juce::String (pick (hostileValues)), juce::var(), juce::var (juce::Array<juce::var> { 1, "a" }) };

        switch (random.nextInt (6))
        {
            case 0:
            case 1:
                if (numProperties > 0)
                    node.setProperty (someProperty(), values[random.nextInt (juce::numElementsInArray (values))], nullptr);
                break;
            case 2:
                if (numProperties > 0)
                    node.removeProperty (someProperty(), nullptr);
                break;
            case 3:
            {
                // Another setting's value, of whatever kind it is.
                const auto other = nodes[random.nextInt (nodes.size())];

                if (numProperties > 0 && other.getNumProperties() > 0)
                    node.setProperty (someProperty(), other.getProperty (other.getPropertyName (random.nextInt (other.getNumProperties()))), nullptr);
                break;
            }
            case 4:
                if (node.getNumChildren() > 0)
                    node.removeChild (random.nextInt (node.getNumChildren()), nullptr);
                break;
            default:
                node.appendChild (node.getNumChildren() > 0 && random.nextBool() ? node.getChild (random.nextInt (node.getNumChildren())).createCopy()
                                                                               : juce::ValueTree (juce::Identifier (random.nextBool() ? "ROW" : "Damaged")),
                                  nullptr);
                break;
        }
    }

    /** The value of the first attribute from `pos` on replaced by a hostile one, the element
        kept well formed (replaceValue, from inside a value, may take the next name with it). */
    void replaceAttributeValue (Bytes& xml, size_t pos)
    {
        const auto equals = xml.find ("=\"", pos);
        const auto valueEnd = equals == Bytes::npos ? Bytes::npos : xml.find ('"', equals + 2);

        if (valueEnd != Bytes::npos)
            xml.replace (equals + 2, valueEnd - equals - 2, pick (hostileValues));
    }

    /** The text of a script the state holds replaced by a hostile one; false when it holds none. */
    bool replaceScript (Bytes& xml)
    {
        static const char* const names[] { " expression=\"", " expressionText=\"", " data1Expression=\"", " data2Expression=\"" };
        std::vector<size_t> values;

        for (auto* name : names)
            if (const auto at = xml.find (name); at != Bytes::npos)
                values.push_back (at + std::strlen (name));

        if (values.empty())
            return false;

        const auto value = values[(size_t) random.nextInt ((int) values.size())];
        const auto valueEnd = xml.find ('"', value);

        if (valueEnd == Bytes::npos)
            return false;

        xml.replace (value, valueEnd - value, pick (hostileScripts));
        ++hostileScriptsPlaced;
        return true;
    }

    void removeAttribute (Bytes& xml, size_t pos)
    {
        const auto equals = xml.find ("=\"", pos);

        if (equals == Bytes::npos)
            return;

        const auto nameStart = xml.rfind (' ', equals);
        const auto valueEnd = xml.find ('"', equals + 2);

        if (nameStart != Bytes::npos && valueEnd != Bytes::npos && nameStart < equals)
            xml.erase (nameStart, valueEnd + 1 - nameStart);
    }

    /** One setting's value given to another: values of the wrong kind for their place. */
    void duplicateAttributeValue (Bytes& xml)
    {
        const auto from = xml.find ("=\"", (size_t) random.nextInt ((int) xml.size()));
        const auto to = xml.find ("=\"", (size_t) random.nextInt ((int) xml.size()));

        if (from == Bytes::npos || to == Bytes::npos)
            return;

        const auto fromEnd = xml.find ('"', from + 2), toEnd = xml.find ('"', to + 2);

        if (fromEnd != Bytes::npos && toEnd != Bytes::npos)
            xml.replace (to + 2, toEnd - to - 2, xml.substr (from + 2, fromEnd - from - 2));
    }

    /** The name of an element the state has (a row, a child list), or a made-up one. */
    Bytes pickName (const Bytes& xml)
    {
        const auto open = xml.find ('<', (size_t) random.nextInt ((int) xml.size()));

        if (open == Bytes::npos || open + 1 >= xml.size() || xml[open + 1] == '/' || xml[open + 1] == '?')
            return "ROW";

        const auto nameEnd = xml.find_first_of (" />", open + 1);
        return nameEnd == Bytes::npos ? Bytes ("ROW") : xml.substr (open + 1, nameEnd - open - 1);
    }

    Bytes randomWire()
    {
        static const int channels[] = { 0, 1, 2, 3, 4096, 4097, 4100, 8192, 8193, 8194, 9000, 2147483647, -1, -8192 };
        const auto channel = [&] { return juce::String (channels[random.nextInt (juce::numElementsInArray (channels))]); };
        const auto node = [&] { return juce::String (random.nextInt (12) - 1); };

        return ("<CONNECTION srcFilter=\"" + node() + "\" srcChannel=\"" + channel() + "\" dstFilter=\"" + node()
                + "\" dstChannel=\"" + channel() + "\" mutable=\"" + (random.nextBool() ? "1" : "0") + "\"/>").toStdString();
    }
};

} // namespace deduvave::test
