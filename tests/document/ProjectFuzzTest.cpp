// Mutated project files: each opens or is refused with the project left as it was; what
// opens renders, saves, and reopens to the same graph, which saves to the same bytes. DEDUVAVE_FUZZ_FILES sets how many
// files (a few hundred by default; scripts/sanitize opens thousands). DEDUVAVE_FUZZ_PART=k/n
// opens only the k-th of n equal runs of each shard's files (the others are still made, so
// the files are those of the whole run), for runs split over processes; DEDUVAVE_FUZZ_SEED
// picks another set of files (shard k mutates with seed + k).

#include "app/lv2/Lv2PluginFormat.h"
#include "support/GraphHarness.h"
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "document/ProjectMutator.h"
#include "engine/graph/TeleportLinks.h"
#include "support/BuildFolders.h"

#include <chrono>
#include <set>
#include <string>

using namespace deduvave;
using namespace deduvave::test;

namespace
{
using Bytes = ProjectMutator::Bytes;

Bytes bytesOf (const juce::String& text)   { return text.toStdString(); }

int firstDifferentLine (const juce::StringArray& a, const juce::StringArray& b)
{
    int line = 0;

    while (line < a.size() && a[line] == b[line])
        ++line;

    return line;
}

/** A saved project's text with each time a plug-in's description was made left empty. In
    bytes: a String finds its n-th character by walking from its start, which made this
    quadratic and a saved project of some hundred kilobytes take minutes. */
juce::String withoutMadeTimes (const juce::String& text)
{
    static const std::string key ("infoUpdateTime=\"");
    const auto bytes = text.toStdString();
    std::string result;
    size_t from = 0;

    for (auto at = bytes.find (key); at != std::string::npos; at = bytes.find (key, from))
    {
        const auto end = bytes.find ('"', at + key.size());
        if (end == std::string::npos)
            break;
        result.append (bytes, from, at + key.size() - from);
        from = end;
    }

    result.append (bytes, from, std::string::npos);
    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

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

    juce::Array<NodeID> made;

    for (const auto& type : types)
    {
        juce::String error;

        if (auto instance = f.formats.createPluginInstance (type, 44100.0, 256, error))
        {
            NodeID id;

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

/** A project of the shapes the other seeds lack: a macro with ports of every kind and a macro
    inside it, wires in and out through its pins, Sends and Receives of two labels and kinds with
    their links and a hidden wire that is none, device nodes of odd names, and presets. */
Bytes macrosAndLinksProject (DocumentFixture& f)
{
    const auto block = [&] (int uid, const juce::String& type, const juce::String& attributes = {})
    {
        return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"m" + juce::String (uid) + "\" x=\"" + juce::String (uid * 40) + "\" y=\"50\" "
             + attributes + ">" + blockTypeNamed (f.formats, type).createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
             + "</FILTER>";
    };
    const auto device = [] (int uid, const juce::String& name, const juce::String& category)
    {
        return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"io" + juce::String (uid) + "\"><PLUGIN name=\"" + name + "\" descriptiveName=\""
             + name + "\" format=\"I/O\" category=\"" + category + "\" manufacturer=\"Deduvave\" version=\"1.5.3\" file=\"" + name
             + "\" uid=\"0\" isInstrument=\"0\" numInputs=\"0\" numOutputs=\"0\" isShell=\"0\"/></FILTER>";
    };
    const auto wire = [] (int src, int srcChannel, int dst, int dstChannel, const juce::String& more = {})
    {
        return "<CONNECTION srcFilter=\"" + juce::String (src) + "\" srcChannel=\"" + juce::String (srcChannel) + "\" dstFilter=\""
             + juce::String (dst) + "\" dstChannel=\"" + juce::String (dstChannel) + "\" " + more + "/>";
    };
    const juce::String link = "colour=\"0\" tension=\"0\" hidden=\"1\" mutable=\"1\"";
    const auto in9 = "parentMacro=\"9\"", in17 = "parentMacro=\"17\"";

    const auto blocks = block (1, "MIDI Input (aggregated)") + block (2, "MIDI Output (aggregated)") + block (3, "Audio Output")
                      + device (4, " (in)", "MIDI Input") + device (5, "Keys (out)", "MIDI Output")
                      + block (9, "Macro") + block (10, "Macro Input (MIDI)", in9) + block (11, "Macro Output (MIDI)", in9)
                      + block (12, "Macro Input (Value)", in9) + block (13, "Macro Output (Audio)", in9)
                      + block (14, "MIDI Transposer Up", in9) + block (15, "Constant", in9) + block (16, "Wave Gen", in9)
                      + block (17, "Macro", in9) + block (18, "Macro Input (Value)", in17) + block (19, "Abs", in17)
                      + block (20, "Send", juce::String (in9) + " displayName=\"a\" SignalType=\"4096\"")
                      + block (21, "Receive", "displayName=\"a\" SignalType=\"4096\"") + block (22, "Receive", "displayName=\"b\" SignalType=\"4096\"")
                      + block (23, "Send", "displayName=\"v\" SignalType=\"8192\"") + block (24, "Receive", juce::String (in17) + " displayName=\"v\" SignalType=\"8192\"")
                      + block (26, "Constant");
    const auto wires = wire (1, 4096, 10, 4096, "VdstFilter=\"9\" VdstChannel=\"4096\"") + wire (10, 4096, 14, 4096) + wire (14, 4096, 11, 4096)
                     + wire (11, 4096, 2, 4096, "VsrcFilter=\"9\" VsrcChannel=\"4096\"") + wire (14, 4096, 20, 4096) + wire (4, 4096, 5, 4096)
                     + wire (26, 8192, 12, 8192, "VdstFilter=\"9\" VdstChannel=\"8192\"") + wire (12, 8192, 18, 8192, "VdstFilter=\"17\" VdstChannel=\"8192\"")
                     + wire (18, 8192, 19, 8192) + wire (16, 0, 13, 0) + wire (16, 1, 13, 1) + wire (13, 0, 3, 0, "VsrcFilter=\"9\" VsrcChannel=\"0\"")
                     + wire (26, 8192, 23, 8192) + wire (20, 4096, 21, 4096, link) + wire (23, 8192, 24, 8192, link) + wire (20, 4096, 22, 4096, link)
                     + wire (21, 4096, 2, 4096);
    const auto preset = [&] (const char* name, const char* attributes, const juce::String& graph)
    {
        return "<FilterPreset FilterPresetName=\"" + juce::String (name) + "\" Uuid=\"" + name + "\" " + attributes + "><FILTERGRAPH>" + graph
             + "</FILTERGRAPH></FilterPreset>";
    };

    return bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" BPM=\"120.0\">" + blocks + wires
                  + "<FilterPresets>" + preset ("loaded", "WithPreload=\"1\" WithStatePreload=\"0\" PlayingStatus=\"1\"", block (26, "Constant") + f.fakeFilter ("H", 30, "h"))
                  + preset ("plain", "WithPreload=\"0\"", block (9, "Macro") + block (14, "MIDI Transposer Up", in9)) + "</FilterPresets></FILTERGRAPH>");
}
}

/** Four shards, each its own seed and a quarter of the files: side by side under ctest, and
    each well inside a test's time limit in the slow sanitizer build. */
class ProjectFuzz : public ::testing::TestWithParam<int> {};

TEST_P (ProjectFuzz, MutatedProjectsOpenOrAreRefusedThenRenderSaveAndReopenToTheSameGraph)
{
    DocumentFixture f;
    f.formats.addFormat (new juce::VST3PluginFormat());
    f.formats.addFormat (new Lv2PluginFormat());

    const std::vector<Bytes> seeds { everyKindProject (f), handWrittenProject (f), macrosAndLinksProject (f),
                                     test::sourceFolder().getChildFile ("resources/Resources/Examples/Welcome.ndg")
                                         .loadFileAsString().toStdString() };

    constexpr int shards = 4;
    const auto total = juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_FUZZ_FILES", "300").getIntValue();
    const auto count = juce::jmax (1, total / shards);
    const auto part = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_FUZZ_PART", "1/1"), "/", {});
    const auto parts = juce::jlimit (1, count, part[1].getIntValue());
    const auto thisPart = juce::jlimit (1, parts, part[0].getIntValue());
    const auto first = count * (thisPart - 1) / parts, last = count * thisPart / parts;
    auto& doc = *f.doc;
    auto& graph = f.prepareGraph (2, 2, 44100.0, 256);
    auto reopened = f.makeDocument();
    reopened->getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);

    const auto seed = juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_FUZZ_SEED", "20260514").getLargeIntValue();
    juce::Random random (seed + GetParam());
    ProjectMutator mutator (random);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    int opened = 0, refused = 0;
    double slowestMs = 0.0;
    const auto file = f.folder.getChildFile ("fuzz.ndg");
    const auto resaved = f.folder.getChildFile ("resaved.ndg");

    for (int i = 0; i < last; ++i)
    {
        const auto text = mutator.mutate (seeds[(size_t) i % seeds.size()]);

        if (i < first)
            continue;

        // How far a run got, should it be stopped.
        if ((i - first) % 50 == 0)
            std::cout << "[ FUZZ     ] seed " << seed + GetParam() << ": file " << i << " of " << first << ".." << last - 1 << std::endl;

        // A mutation may leave no byte at all; the library's replaceWithData deletes the file for
        // none, and the open would then be of no file, not of an empty one.
        ASSERT_TRUE (text.empty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (text.data(), text.size()));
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
            const auto line = firstDifferentLine (a, b);

            // Kept whole for whoever looks into it: the text shown is only its start.
            const auto kept = test::buildFolder().getChildFile ("fuzz-failure-" + juce::String (GetParam()) + "-" + juce::String (i) + ".ndg");
            file.copyFileTo (kept);

            FAIL() << "saving and reopening changed the graph at line " << line << ":\n- " << a[line] << "\n+ " << b[line]
                   << "\n(the file is kept as " << kept.getFullPathName() << ")\n" << where;
        }

        // Saved once more, the reopened project is byte for byte the file it was opened from,
        // but for the time a hosted plug-in's description says it was made.
        const auto savedAgain = f.folder.getChildFile ("saved-again.ndg");
        ASSERT_TRUE (reopened->saveDocument (savedAgain).wasOk()) << where;
        const auto a = juce::StringArray::fromLines (withoutMadeTimes (resaved.loadFileAsString()));
        const auto b = juce::StringArray::fromLines (withoutMadeTimes (savedAgain.loadFileAsString()));

        if (a != b)
        {
            const auto line = firstDifferentLine (a, b);

            const auto kept = test::buildFolder().getChildFile ("fuzz-bytes-" + juce::String (GetParam()) + "-" + juce::String (i) + ".ndg");
            file.copyFileTo (kept);

            FAIL() << "the reopened project saved to other bytes at line " << line << ":\n- " << a[line] << "\n+ " << b[line]
                   << "\n(the file is kept as " << kept.getFullPathName() << ")\n" << where;
        }

        // What the canvas does first on showing the reopened project: no hidden wire the open
        // kept at a Send or a Receive is one the canvas would take away.
        const auto hiddenAtLinks = [] (AudioProcessorGraph& g)
        {
            std::set<std::pair<juce::uint32, juce::uint32>> found;
            for (const auto& c : g.getConnections())
                if (c.hidden && (TeleportLinks::isTeleport (g.getNodeForId (c.source.nodeID)->getProcessor())
                                 || TeleportLinks::isTeleport (g.getNodeForId (c.destination.nodeID)->getProcessor())))
                    found.insert ({ c.source.nodeID.uid, c.destination.nodeID.uid });
            return found;
        };
        const auto keptByOpen = hiddenAtLinks (reopened->getGraph());
        TeleportLinks::update (reopened->getGraph());
        const auto keptByCanvas = hiddenAtLinks (reopened->getGraph());
        for (const auto& w : keptByOpen)
            ASSERT_TRUE (keptByCanvas.count (w) > 0) << "the canvas takes away the hidden wire " << w.first << " > " << w.second << ", " << where;

        deliverPendingMessages();
    }

    std::cout << "[ FUZZ     ] seed " << seed + GetParam() << ", files " << first << ".." << last - 1 << ": " << opened << " opened, "
              << refused << " refused, slowest open " << slowestMs << " ms" << std::endl;
    EXPECT_GT (opened, (last - first) / 4);
    EXPECT_GT (refused, (last - first) / 20);
    graph.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Shards, ProjectFuzz, ::testing::Range (0, 4));
