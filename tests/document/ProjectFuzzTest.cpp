// Mutated project files: each opens or is refused with the project left as it was; what
// opens renders, saves, and reopens to the same graph. DEDUVAVE_FUZZ_FILES sets how many
// files (a few hundred by default; scripts/sanitize opens thousands).

#include "support/GraphHarness.h"
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"

#include <chrono>
#include <string>

using namespace deduvave;
using namespace deduvave::test;

namespace
{
using Bytes = std::string;

Bytes bytesOf (const juce::String& text)   { return text.toStdString(); }

/** Changes project text the ways damaged and hostile files differ from good ones, at the
    byte level, so that invalid UTF-8 can be written too. */
class Mutator
{
public:
    explicit Mutator (juce::Random& r) : random (r) {}

    Bytes mutate (Bytes s)
    {
        const int edits = 1 + random.nextInt (3);

        for (int i = 0; i < edits && ! s.empty(); ++i)
        {
            const auto pos = (size_t) random.nextInt ((int) s.size());

            switch (random.nextInt (13))
            {
                case 11:
                case 12: mutateStateContent (s); break;                                               // a block's own state reader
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

    const std::vector<Bytes> hostileValues {
        "-1", "0", "1", "2", "3", "2147483647", "-2147483648", "4294967296", "99999999999999999999", "", "nan", "NaN",
        "inf", "-inf", "1e308", "-1e308", "-0.5", "0.5", "0x7fffffff", "L R", "disabled", "Lx Ry", "L R C Lfe Ls Rs",
        "65", "4096", "4097", "8192", "8193", "8200", "12287", "abc", "&lt;&amp;", "\xc3\xa9", "12.ABCDEFGHIJ",
        "-5.xyz", "4.", "100000000.AAAA", "Audio Output", "MIDI Input", "Parameters", "Internal", "I/O", "VST3", "LV2",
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

    /** Changes what a block's state says, not how it is framed: the declared length, the
        terminator and the encoding stay right, so the block's own state reader gets it. */
    void mutateStateContent (Bytes& s)
    {
        const auto start = s.find ("<STATE>", (size_t) random.nextInt ((int) s.size()));

        if (start == Bytes::npos)
            return;

        const auto text = start + 7;
        const auto end = s.find ('<', text);

        if (end == Bytes::npos)
            return;

        juce::MemoryBlock state;

        if (! state.fromBase64Encoding (juce::String (s.substr (text, end - text))) || state.getSize() < 9)
            return;

        const auto* bytes = static_cast<const char*> (state.getData());
        Bytes content;

        if (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356)
        {
            const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

            if (length > state.getSize() - 8)
                return;

            auto xml = Bytes (bytes + 8, length);
            const int edits = 1 + random.nextInt (3);

            for (int i = 0; i < edits && ! xml.empty(); ++i)
            {
                const auto pos = (size_t) random.nextInt ((int) xml.size());

                switch (random.nextInt (4))
                {
                    case 0:  replaceValue (xml, pos); break;                                       // huge, negative, NaN settings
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
            state = out.getMemoryBlock();
        }
        else
        {
            // A plug-in's own bytes: some changed, none added or lost.
            for (int i = 0; i < 1 + random.nextInt (8); ++i)
                static_cast<char*> (state.getData())[random.nextInt ((int) state.getSize())] = (char) random.nextInt (256);
        }

        s.replace (text, end - text, state.toBase64Encoding().toStdString());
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

        if (open == Bytes::npos || open + 1 >= xml.size() || xml[open + 1] == '/')
            return "ROW";

        const auto nameEnd = xml.find_first_of (" />", open + 1);
        return nameEnd == Bytes::npos ? Bytes ("ROW") : xml.substr (open + 1, nameEnd - open - 1);
    }

    Bytes randomWire()
    {
        static const int channels[] = { 0, 1, 2, 3, 4096, 4097, 4100, 8192, 8193, 8194, 9000, 2147483647, -1, -8192 };
        const auto channel = [&] { return juce::String (channels[random.nextInt (juce::numElementsInArray (channels))]); };
        const auto node = [&] { return juce::String (random.nextInt (12) - 1); };

        return bytesOf ("<CONNECTION srcFilter=\"" + node() + "\" srcChannel=\"" + channel() + "\" dstFilter=\"" + node()
                        + "\" dstChannel=\"" + channel() + "\" mutable=\"" + (random.nextBool() ? "1" : "0") + "\"/>");
    }
};

/** A project with every block type this build makes, the device nodes, the fake hosted
    plug-in and, when installed, a VST3 and an LV2 plug-in, wired and with presets. */
Bytes everyKindProject (DocumentFixture& f)
{
    auto doc = f.makeDocument();
    auto& graph = doc->getGraph();
    graph.setPlayConfigDetails (2, 2, 44100.0, 256);

    juce::Array<juce::PluginDescription> types;

    for (int i = 0; i < f.formats.getNumFormats(); ++i)
        if (auto* internal = dynamic_cast<InternalPluginFormat*> (f.formats.getFormat (i)))
        {
            if (auto* io = dynamic_cast<IOPluginFormat*> (internal))
                io->setDevicePlugins ({ "Keys" }, { "Synth" });

            internal->getAllTypes (types);
        }

    juce::PluginDescription gate;   // made by the factory for projects that name it, never listed
    gate.name = gate.descriptiveName = gate.fileOrIdentifier = "MIDI->Gate";
    gate.pluginFormatName = "Internal";
    types.add (gate, f.fake->describe ("Hosted"));

    for (auto* name : { "ZamComp", "ZamDelay" })
    {
        juce::OwnedArray<juce::PluginDescription> found;

        for (int i = 0; i < f.formats.getNumFormats(); ++i)
        {
            auto* format = f.formats.getFormat (i);

            if (format->getName() == "VST3")
                format->findAllTypesForFile (found, "/usr/lib/vst3/" + juce::String (name) + ".vst3");
            else if (format->getName() == "LV2")
                for (auto& uri : format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), false, false))
                    if (uri.endsWith ("/" + juce::String (name)))
                        format->findAllTypesForFile (found, uri);
        }

        for (auto* d : found)
            types.add (*d);
    }

    juce::Array<GraphNodeID> made;

    for (const auto& type : types)
    {
        juce::String error;

        if (auto instance = f.formats.createPluginInstance (type, 44100.0, 256, error))
        {
            GraphNodeID id;

            if (doc->addFilterCallback (std::move (instance), error, { 20 * made.size(), 30 * made.size() }, id))
                made.add (id);
        }
    }

    // Every node's first output of each kind to the next node's first input of that kind,
    // where the graph takes it.
    for (int i = 0; i + 1 < made.size(); ++i)
        for (const int channel : { 0, 1, 4096, 8192, 8193 })
            graph.addConnection (GraphConnection ({ made[i], channel }, { made[i + 1], channel }));

    auto* preset = doc->presets.elements.add (new GraphHolderDocument::PresetsModel::PresetElement());
    preset->name = "All";
    preset->uuid = "P";
    preset->withPreload = true;
    preset->graphXml = *doc->createXml();
    pumpMessages (10);
    deliverPendingMessages();

    const auto file = f.folder.getChildFile ("every-kind.ndg");
    EXPECT_TRUE (doc->saveDocument (file).wasOk());
    EXPECT_GE (made.size(), 45);
    return file.loadFileAsString().toStdString();
}

Bytes handWrittenProject (DocumentFixture& f)
{
    const auto layout = juce::String ("<LAYOUT><INPUTS><BUS index=\"0\" layout=\"L R\"/></INPUTS>"
                                      "<OUTPUTS><BUS index=\"0\" layout=\"L R\"/><BUS index=\"1\" layout=\"disabled\"/></OUTPUTS></LAYOUT>");
    return bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" BPM=\"97.5\" timeSigN=\"7\" "
                    "timeSigD=\"8\" panelWidth=\"800\" panelHeight=\"600\" windowBounds=\"1 2 3 4\" orientation=\"1\">"
                  + f.fakeFilter ("A", 1, "a", "xAsInt=\"10\" yAsInt=\"20\" uiopen_Generic=\"1\" uiLastX_Generic=\"5\"", "one")
                        .replace ("</FILTER>", layout + "</FILTER>")
                  + f.fakeFilter ("B", 2, "b", "x=\"0.25\" y=\"0.5\" bypassed=\"1\" parentMacro=\"1\"", "two")
                  + "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"2\" dstChannel=\"0\" VsrcFilter=\"1\" VsrcChannel=\"0\" "
                    "VdstFilter=\"2\" VdstChannel=\"0\" colour=\"ff00ff00\" tension=\"3\" hidden=\"0\" mutable=\"0\"/>"
                    "<CONNECTION srcFilter=\"2\" srcChannel=\"8193\" dstFilter=\"1\" dstChannel=\"8192\" mutable=\"1\"/>"
                    "<TABS><TAB name=\"t\"/></TABS><FilterPresets>"
                    "<FilterPreset FilterPresetName=\"p\" WithPreload=\"1\" WithStatePreload=\"1\" Uuid=\"P\" PlayingStatus=\"2\"><FILTERGRAPH>"
                  + f.fakeFilter ("B", 2, "b", {}, "preset") + f.fakeFilter ("D", 4, "d")
                  + "</FILTERGRAPH></FilterPreset></FilterPresets></FILTERGRAPH>");
}
}

/** Four shards, each its own seed and a quarter of the files: side by side under ctest, and
    each well inside a test's time limit in the slow sanitizer build. */
class ProjectFuzz : public ::testing::TestWithParam<int> {};

TEST_P (ProjectFuzz, MutatedProjectsOpenOrAreRefusedThenRenderSaveAndReopenToTheSameGraph)
{
    DocumentFixture f;
    f.formats.addFormat (new juce::VST3PluginFormat());
    f.formats.addFormat (new juce::LV2PluginFormat());

    const std::vector<Bytes> seeds { everyKindProject (f), handWrittenProject (f),
                                     juce::File (DEDUVAVE_SOURCE_DIR).getChildFile ("resources/Resources/Examples/Welcome.ndg")
                                         .loadFileAsString().toStdString() };

    constexpr int shards = 4;
    const auto total = juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_FUZZ_FILES", "300").getIntValue();
    const auto count = juce::jmax (1, total / shards);
    auto& doc = *f.doc;
    auto& graph = f.prepareGraph (2, 2, 44100.0, 256);
    auto reopened = f.makeDocument();
    reopened->getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);

    juce::Random random (20260514 + GetParam());
    Mutator mutator (random);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    int opened = 0, refused = 0;
    double slowestMs = 0.0;
    const auto file = f.folder.getChildFile ("fuzz.ndg");
    const auto resaved = f.folder.getChildFile ("resaved.ndg");

    for (int i = 0; i < count; ++i)
    {
        const auto text = mutator.mutate (seeds[(size_t) i % seeds.size()]);
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        const auto before = DocumentFixture::graphText (doc);

        const auto started = std::chrono::steady_clock::now();
        const auto result = f.open (doc, file);
        slowestMs = juce::jmax (slowestMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count());
        const auto where = "file " + std::to_string (i) + ":\n" + text.substr (0, 3000);

        if (result.failed())
        {
            ++refused;
            ASSERT_EQ (result.getErrorMessage(), "Not a valid Veduroz file") << where;
            ASSERT_EQ (DocumentFixture::graphText (doc), before) << "a refused file changed the project, " << where;
            continue;
        }

        ++opened;
        graph.rebuildNow();

        for (int block = 0; block < 2; ++block)
        {
            audio.clear();
            midi.clear();
            GraphHarness::render (graph, audio, midi);
        }

        ASSERT_TRUE (doc.saveDocument (resaved).wasOk()) << where;
        ASSERT_TRUE (f.open (*reopened, resaved).wasOk()) << where;
        const auto original = DocumentFixture::graphText (doc), again = DocumentFixture::graphText (*reopened);

        if (again != original)
        {
            const auto a = juce::StringArray::fromLines (original), b = juce::StringArray::fromLines (again);
            int line = 0;

            while (line < a.size() && a[line] == b[line])
                ++line;

            FAIL() << "saving and reopening changed the graph at line " << line << ":\n- " << a[line] << "\n+ " << b[line]
                   << "\n" << where;
        }

        pumpMessages (1);
    }

    std::cout << "[ FUZZ     ] " << opened << " opened, " << refused << " refused, slowest open " << slowestMs << " ms" << std::endl;
    EXPECT_GT (opened, count / 4);
    EXPECT_GT (refused, count / 20);
    graph.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Shards, ProjectFuzz, ::testing::Range (0, 4));
