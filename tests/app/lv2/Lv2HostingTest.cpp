#include "app/ExAudioPluginFormatManager.h"
#include "app/PluginTrial.h"
#include "app/lv2/Lv2PluginFormat.h"
#include "app/lv2/Lv2PluginInstance.h"
#include "app/lv2/Lv2StateCheck.h"
#include "document/DocumentFixture.h"
#include "engine/graph/AudioGraphIOProcessor.h"
#include "support/BuildFolders.h"
#include "support/Display.h"
#include "support/Installed.h"
#include "support/GraphHarness.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstdlib>
#include <csignal>

using namespace deduvave;
using namespace deduvave::test;

namespace lv2_hosting_test
{

namespace
{
const juce::String fomp ("http://drobilla.net/plugins/fomp/"), swh ("http://plugin.org.uk/swh-plugins/");

std::unique_ptr<juce::AudioPluginInstance> make (const juce::String& uri, double rate, int block, juce::String& error)
{
    Lv2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        error = "not found";
        return {};
    }
    return format.createInstanceFromDescription (*found[0], rate, block, error);
}

/** A bundle of one of our fixture plug-ins (tests/fixtures/test_lv2.c), one audio input and one
    output, read by the world: "urn:deduvave:test:<name>". The caller deletes it. */
juce::File fixtureBundle (const juce::String& name)
{
    const auto bundle = juce::File::createTempFile ("").getSiblingFile ("deduvave-" + name + "-"
                                                                        + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)) + ".lv2");
    if (! bundle.createDirectory()
        || ! buildFolder().getChildFile ("fixtures/test_lv2.so").copyFileTo (bundle.getChildFile ("test_lv2.so")))
        return {};

    bundle.getChildFile ("manifest.ttl").replaceWithText (
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
        "<urn:deduvave:test:" + name + "> a lv2:Plugin ; lv2:binary <test_lv2.so> ; doap:name \"" + name + "\" ;\n"
        "  lv2:port [ a lv2:AudioPort , lv2:InputPort ; lv2:index 0 ; lv2:symbol \"in\" ; lv2:name \"In\" ] ,\n"
        "           [ a lv2:AudioPort , lv2:OutputPort ; lv2:index 1 ; lv2:symbol \"out\" ; lv2:name \"Out\" ] .\n");
    Lv2PluginFormat().searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    return bundle;
}

bool installed (const juce::String& uri)
{
    juce::OwnedArray<juce::PluginDescription> found;
    Lv2PluginFormat().findAllTypesForFile (found, uri);
    return ! found.isEmpty();
}

/** Noise into every audio input, notes into the MIDI input, every output read: the plug-in runs
    through the graph as a musician's project would run it. Returns the reason when it is refused. */
juce::String runThroughGraph (const juce::String& uri, double& outputRms)
{
    juce::String error;
    auto instance = make (uri, 48000.0, 256, error);
    if (instance == nullptr)
        return error.isEmpty() ? juce::String ("refused without a reason") : error;

    GraphHarness h ({ 48000.0, 256 });
    auto& in = h.addDevice (AudioGraphIOProcessor::audioInputNode);
    auto& notes = h.add<SourceBlock> (0, 1, 0);
    auto& plugin = *instance;
    h.graph.addNode (std::move (instance));
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);

    for (int ch = 0; ch < plugin.getTotalNumInputChannels(); ++ch)
        h.connect (in, ch % 2, plugin, ch);
    for (int ch = 0; ch < std::min (2, plugin.getTotalNumOutputChannels()); ++ch)
        h.connect (plugin, ch, out, ch);
    if (plugin.acceptsMidi())
        h.connect (notes, GraphHarness::midi (0), plugin, GraphHarness::midi (0));

    for (int i = 0; i < 8; ++i)
    {
        notes.scheduleMidi (0, juce::MidiMessage::noteOn (1, 48 + i * 3, 0.8f), i * 6000);
        notes.scheduleMidi (0, juce::MidiMessage::noteOff (1, 48 + i * 3), i * 6000 + 4000);
    }

    juce::Random random (7);
    h.input = [&random] (int, juce::int64) { return random.nextFloat() * 0.5f - 0.25f; };
    h.prepare();
    h.run (100);
    h.runRandomSizes (48000, 1500);

    double sum = 0.0;
    size_t n = 0;
    for (auto& channel : h.output)
        for (auto v : channel)
            if (std::isfinite (v)) { sum += (double) v * v; ++n; }
            else return "its output is not finite";
    outputRms = n > 0 ? std::sqrt (sum / (double) n) : 0.0;
    return {};
}
}

//==============================================================================
// The plug-ins that took the program down: CV ports left without a buffer (fomp), an instance
// freed before it was ever activated (swh), a second group of input ports (x42 X-Fade).
TEST (Lv2Hosting, PluginsThatNeedEveryPortConnectedAndAnActivatedInstanceRunThroughTheGraph)
{
    const juce::StringArray uris {
        fomp + "cs_phaser1", fomp + "mvchpf1", fomp + "mvclpf1", fomp + "mvclpf2", fomp + "mvclpf3", fomp + "mvclpf4",
        fomp + "pulse_vco", fomp + "rec_vco", fomp + "saw_vco",
        swh + "allpass_c", swh + "allpass_l", swh + "allpass_n", swh + "bandpass_a_iir", swh + "bandpass_iir",
        swh + "butthigh_iir", swh + "buttlow_iir", swh + "bwxover_iir", swh + "comb_c", swh + "comb_l", swh + "comb_n",
        swh + "delay_c", swh + "highpass_iir", swh + "lowpass_iir", swh + "revdelay",
        "http://gareus.org/oss/lv2/xfade" };

    if (! installed (uris[0]) || ! installed (uris[9]) || ! installed (uris[24]))
        GTEST_SKIP() << "fomp, swh-lv2 or x42-plugins is not installed (scripts/setup installs them)";

    int ran = 0, sounding = 0;
    for (auto& uri : uris)
    {
        double rms = 0.0;
        const auto refused = runThroughGraph (uri, rms);
        EXPECT_TRUE (refused.isEmpty()) << uri << ": " << refused;
        ran += refused.isEmpty() ? 1 : 0;
        sounding += rms > 1.0e-4 ? 1 : 0;
    }

    std::cout << "[ LV2      ] " << ran << " of " << uris.size() << " ran, " << sounding << " made sound" << std::endl;
    EXPECT_EQ (ran, uris.size());
    // The oscillators and filters are fed: all but a few make sound within a second.
    EXPECT_GE (sounding, 20);
}

TEST (Lv2Hosting, CvPortsGetBuffersSoAVcoSounds)
{
    if (! installed (fomp + "saw_vco"))
        GTEST_SKIP() << "fomp is not installed";

    double rms = 0.0;
    EXPECT_EQ (runThroughGraph (fomp + "saw_vco", rms), juce::String());
    EXPECT_GT (rms, 0.01) << "a saw oscillator at its default frequency makes a tone";
}

TEST (Lv2Hosting, NamesAndLabelsAreReadAsUtf8)
{
    juce::OwnedArray<juce::PluginDescription> found;
    Lv2PluginFormat().findAllTypesForFile (found, swh + "ulaw");
    if (found.isEmpty())
        GTEST_SKIP() << "swh-lv2 is not installed";

    EXPECT_EQ (found[0]->name, juce::String (juce::CharPointer_UTF8 ("\xce\xbc-Law Compressor")));
    EXPECT_EQ (found[0]->pluginFormatName, "LV2");
    EXPECT_EQ (found[0]->fileOrIdentifier, swh + "ulaw");
    EXPECT_FALSE (found[0]->name.containsChar (0xce)) << "no Latin-1 reading of UTF-8 bytes";
}

TEST (Lv2Hosting, APluginIsDescribedAsTheEarlierHostDescribedIt)
{
    // As a project saved before this host names ZamVerb (the reproducer's "PLUGIN").
    juce::OwnedArray<juce::PluginDescription> found;
    Lv2PluginFormat().findAllTypesForFile (found, "urn:zamaudio:ZamVerb");
    if (found.isEmpty())
        GTEST_SKIP() << "zam-plugins is not installed";

    EXPECT_EQ (found[0]->name, "ZamVerb");
    EXPECT_EQ (found[0]->pluginFormatName, "LV2");
    EXPECT_EQ (found[0]->manufacturerName, "Damien Zammit");
    EXPECT_EQ (found[0]->category, "Reverb Plugin");
    EXPECT_EQ (found[0]->uniqueId, 0x3db2eb24);
    EXPECT_EQ (found[0]->deprecatedUid, 0x3db2eb24);
    EXPECT_EQ (found[0]->numInputChannels, 2);
    EXPECT_EQ (found[0]->numOutputChannels, 2);
}

TEST (Lv2Hosting, ControlPortsAreParametersWithTheirSymbolsAndReachTheAudio)
{
    if (! juce::File ("/usr/lib/lv2/eg-amp.lv2").isDirectory())
        GTEST_SKIP() << "lv2-examples is not installed";

    juce::String error;
    auto amp = make ("http://lv2plug.in/plugins/eg-amp", 48000.0, 256, error);
    ASSERT_NE (amp, nullptr) << error;
    ASSERT_EQ (amp->getParameters().size(), 1);
    auto* gain = dynamic_cast<juce::HostedAudioProcessorParameter*> (amp->getParameters()[0]);
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getParameterID(), "sym:gain");
    EXPECT_EQ (gain->getName (100), "Gain");

    // -90 dB (its lowest) silences the sine.
    gain->setValue (0.0f);
    amp->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (1, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.5f);
    juce::MidiBuffer midi;
    amp->processBlock (buffer, midi);
    EXPECT_LT (buffer.getMagnitude (0, 0, 256), 0.5f * 0.001f);
}

//==============================================================================
// Projects saved by the earlier host: the same description, the same state text (lilv's
// Turtle, the port values under lv2:port, named after the plug-in's URI + "/savedState").
TEST (Lv2State, AProjectSavedByTheEarlierHostOpensWithItsValuesAndSavesTheSameWay)
{
    if (! juce::File ("/usr/lib/lv2/eg-amp.lv2").isDirectory())
        GTEST_SKIP() << "lv2-examples is not installed";

    const juce::String turtle =
        "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n"
        "<http://lv2plug.in/plugins/eg-amp/savedState>\n"
        "\ta pset:Preset ;\n"
        "\tlv2:appliesTo <http://lv2plug.in/plugins/eg-amp> ;\n"
        "\tlv2:port [\n"
        "\t\tlv2:symbol \"gain\" ;\n"
        "\t\tpset:value -12.5\n"
        "\t] .\n";

    juce::MemoryBlock state (turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
    const auto project =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" BPM=\"120.0\" timeSigN=\"4\" timeSigD=\"4\">"
        "<FILTER xAsInt=\"500\" yAsInt=\"200\" bypassed=\"0\" uid=\"10\" parentMacro=\"0\" compactView=\"0\" uuid=\"e1e8267d533449ed8dde00a90a8904eb\">"
        "<PLUGIN name=\"Simple Amplifier\" format=\"LV2\" category=\"Amplifier Plugin\" manufacturer=\"\" version=\"\" file=\"http://lv2plug.in/plugins/eg-amp\""
        " uniqueId=\"2c5a5a1e\" isInstrument=\"0\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"1\" numOutputs=\"1\" isShell=\"0\" hasARAExtension=\"0\" uid=\"2c5a5a1e\"/>"
        "<STATE>" + state.toBase64Encoding() + "</STATE>"
        "<LAYOUT><INPUTS><BUS index=\"0\" layout=\"1\"/></INPUTS><OUTPUTS><BUS index=\"0\" layout=\"1\"/></OUTPUTS></LAYOUT>"
        "</FILTER></FILTERGRAPH>\n";

    DocumentFixture f;
    f.formats.addFormat (new Lv2PluginFormat());
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("earlier.ndg", project)).wasOk());
    EXPECT_TRUE (f.doc->getLastLoadProblems().isEmpty()) << f.doc->getLastLoadProblems().joinIntoString ("\n");

    juce::AudioPluginInstance* amp = nullptr;
    for (auto* node : f.doc->getGraph().getNodes())
        if (auto* p = dynamic_cast<Lv2PluginInstance*> (node->getProcessor()))
            amp = p;
    ASSERT_NE (amp, nullptr);
    auto* gain = dynamic_cast<Lv2Parameter*> (amp->getParameters()[0]);
    ASSERT_NE (gain, nullptr);
    EXPECT_FLOAT_EQ (gain->getPlainValue(), -12.5f);

    // Saved the way the earlier host read it: Turtle with the value, under the same subject.
    juce::MemoryBlock saved;
    amp->getStateInformation (saved);
    const auto text = saved.toString();
    EXPECT_TRUE (text.contains ("<http://lv2plug.in/plugins/eg-amp/savedState>")) << text;
    EXPECT_TRUE (text.contains ("pset:Preset")) << text;
    EXPECT_TRUE (text.contains ("lv2:symbol \"gain\"")) << text;
    EXPECT_TRUE (text.contains ("-12.5")) << text;

    // A changed value survives a save and reopen.
    gain->setPlainValue (-3.0f, true);
    const auto file = f.folder.getChildFile ("resaved.ndg");
    ASSERT_TRUE (f.doc->saveDocument (file).wasOk());
    auto reopened = f.makeDocument();
    ASSERT_TRUE (f.open (*reopened, file).wasOk());
    for (auto* node : reopened->getGraph().getNodes())
        if (auto* p = dynamic_cast<Lv2PluginInstance*> (node->getProcessor()))
        {
            EXPECT_FLOAT_EQ (dynamic_cast<Lv2Parameter*> (p->getParameters()[0])->getPlainValue(), -3.0f);
        }
}

TEST (Lv2State, ACutShortOrMalformedStateIsRefusedWithAMessageAndKeptForSaving)
{
    if (! juce::File ("/usr/lib/lv2/ZamVerb.lv2").isDirectory() || ! juce::File ("/usr/lib/lv2/ZamComp.lv2").isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";

    // A ZamVerb whose state is cut short after 43 bytes of Turtle, as a received project had it;
    // and the project a fuzzer made, with several damaged states, where the clone has it beside.
    const juce::String cutShort =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" BPM=\"120.0\" timeSigN=\"4\" timeSigD=\"4\">"
        "<FILTER xAsInt=\"500\" yAsInt=\"200\" bypassed=\"0\" uid=\"10\" parentMacro=\"0\" compactView=\"0\" uuid=\"e1e8267d533449ed8dde00a90a8904eb\">"
        "<PLUGIN name=\"ZamVerb\" format=\"LV2\" category=\"Reverb Plugin\" manufacturer=\"Damien Zammit\" version=\"\" file=\"urn:zamaudio:ZamVerb\""
        " uniqueId=\"3db2eb24\" isInstrument=\"0\" fileTime=\"1a28672eb40\" infoUpdateTime=\"1a28686d249\" numInputs=\"2\" numOutputs=\"2\""
        " isShell=\"0\" hasARAExtension=\"0\" uid=\"3db2eb24\"/>"
        "<STATE>43.7Tmbtoidg0VX0QVZuoiVg0lUkImXuLWX1UFYSQWXzUlOJjPXf.2bkQmNPA</STATE>"
        "<LAYOUT><INPUTS><BUS index=\"0\" layout=\"1 2\"/></INPUTS><OUTPUTS><BUS index=\"0\" layout=\"1 2\"/></OUTPUTS></LAYOUT>"
        "</FILTER></FILTERGRAPH>\n";

    juce::TemporaryFile cutShortFile (".ndg");
    cutShortFile.getFile().replaceWithText (cutShort);
    std::vector<juce::File> files { cutShortFile.getFile() };

    for (const auto& shared : { test::sourceFolder().getSiblingFile ("shared"), juce::File ("/work/shared") })
        if (auto fuzzed = shared.getChildFile ("repro/crash-lv2-state-malformed-turtle-lilv-sord-null.ndg"); fuzzed.existsAsFile())
        {
            files.push_back (fuzzed);
            break;
        }

    for (auto& file : files)
    {
        const auto name = file.getFileName();
        DocumentFixture f;
        f.formats.addFormat (new Lv2PluginFormat());
        f.open (*f.doc, file);
        const auto savedFile = f.folder.getChildFile ("saved.ndg");
        ASSERT_TRUE (f.doc->saveDocument (savedFile).wasOk());
        const auto fileText = file.loadFileAsString(), savedText = savedFile.loadFileAsString();

        int kept = 0;
        for (auto* node : f.doc->getGraph().getNodes())
            if (const auto* refused = node->getRefusedElements(); refused != nullptr && refused->getState() != nullptr)
            {
                ++kept;
                const auto text = "<STATE>" + refused->getState()->getAllSubText() + "</STATE>";
                EXPECT_TRUE (fileText.contains (text)) << "kept as the file had it: " << text;
                EXPECT_TRUE (savedText.contains (text)) << "saved back byte for byte: " << text;
            }

        EXPECT_GT (kept, 0) << name;
    }
}

TEST (Lv2State, TheStateCheckRefusesWhatLilvWouldChokeOnAndPassesWhatItWrites)
{
    const juce::String head = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    const juce::String preset = "<urn:p/savedState> a pset:Preset ; lv2:appliesTo <urn:p> ";

    struct Case { const char* what; juce::String text; bool ok; };
    const Case cases[] {
        { "as lilv writes it", head + preset + "; lv2:port [ lv2:symbol \"a\" ; pset:value 1.0 ] ; state:state [ <urn:k> \"v\" ] .", true },
        { "cut short", head.substring (0, 43), false },
        { "cut inside the preset", head + preset + "; lv2:port [ lv2:sym", false },
        { "no preset", head + "<urn:x> lv2:appliesTo <urn:p> .", false },
        { "two presets", head + preset + ". <urn:q> a pset:Preset ; lv2:appliesTo <urn:p> .", false },
        { "a port without a symbol", head + preset + "; lv2:port [ pset:value 1.0 ] .", false },
        { "a stored value that refers to itself", head + preset + "; state:state [ <urn:k> _:a ] . _:a <urn:n> _:a .", false },
        { "an undefined prefix", head + preset + "; foo:bar 1 .", false },
        { "a relative path", head + preset + "; state:state [ <urn:k> \"x.wav\"^^<http://lv2plug.in/ns/ext/atom#Path> ] .", false },
        { "not UTF-8", head + preset + ". \xff", false },
    };

    for (auto& c : cases)
    {
        const auto result = Lv2StateCheck::check (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8());
        EXPECT_EQ (result.wasOk(), c.ok) << c.what << ": " << result.getErrorMessage();
        if (! c.ok)
        {
            EXPECT_TRUE (result.getErrorMessage().startsWith ("the state's text is cut short or malformed (")) << c.what;
        }
    }
}

//==============================================================================
TEST (Lv2Hosting, ANewSampleRateMakesTheNewInstanceBeforeTheOldOneGoes)
{
    // Our own plug-in whose library frees what its instances share along with the last one, and
    // never makes it again (Calf Wavetable crashed so): it plays only while that lives.
    const auto bundle = fixtureBundle ("shared-tables");
    ASSERT_TRUE (bundle.isDirectory());

    // Made at the rate a project opens with, then played by a device at another.
    juce::String error;
    auto instance = make ("urn:deduvave:test:shared-tables", 44100.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;

    GraphHarness h ({ 48000.0, 256 });
    auto& in = h.addDevice (AudioGraphIOProcessor::audioInputNode);
    auto& plugin = *instance;
    h.graph.addNode (std::move (instance));
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    ASSERT_TRUE (h.connect (in, 0, plugin, 0));
    ASSERT_TRUE (h.connect (plugin, 0, out, 0));
    h.input = [] (int, juce::int64 sample) { return 0.5f * (float) std::sin (0.05 * (double) sample); };
    h.prepare();
    h.run (100);

    double sum = 0.0;
    for (auto s : h.output[0])
        sum += (double) s * s;
    EXPECT_GT (std::sqrt (sum / (double) h.output[0].size()), 0.3) << "the plug-in plays at the new rate";
    bundle.deleteRecursively();
}

//==============================================================================
// A library whose own thread builds each instance's table after it is made, and whose cleanup
// frees the table without waiting for that thread (synthv1 and padthv1 crashed so when the
// document went soon after a new sample rate). A freed instance took the process down before
// its library's thread rested: the rounds run in a child process.
TEST (Lv2Hosting, AnInstanceIsFreedOnlyOnceItsLibrarysThreadsRest)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto bundle = fixtureBundle ("shared-builder");
    ASSERT_TRUE (bundle.isDirectory());

    const auto rounds = [&bundle]
    {
        for (int round = 0; round < 3; ++round)
        {
            juce::String error;
            auto instance = make ("urn:deduvave:test:shared-builder", 44100.0, 256, error);
            if (instance == nullptr)
            {
                std::fprintf (stderr, "not made: %s\n", error.toRawUTF8());
                std::_Exit (2);
            }

            // A new rate frees the first instance while its table is built; the graph frees
            // the second one while its own is.
            GraphHarness h ({ 48000.0, 256 });
            auto& in = h.addDevice (AudioGraphIOProcessor::audioInputNode);
            auto& plugin = *instance;
            h.graph.addNode (std::move (instance));
            auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
            h.connect (in, 0, plugin, 0);
            h.connect (plugin, 0, out, 0);
            h.prepare();
            h.run (4);
        }

        bundle.deleteRecursively();
        std::_Exit (0);
    };

    EXPECT_EXIT (rounds(), ::testing::ExitedWithCode (0), "");
    bundle.deleteRecursively();
}

// The real ones, where installed (scripts/setup installs them). Qt needs a display for them.
TEST (Lv2Hosting, SynthsWhoseThreadBuildsTablesSurviveANewRateAndTheirRemoval)
{
    const juce::StringArray uris { "http://synthv1.sourceforge.net/lv2", "http://padthv1.sourceforge.net/lv2" };
    DEDUVAVE_SKIP_UNLESS_INSTALLED (installed (uris[0]) && installed (uris[1]), "synthv1-lv2 or padthv1-lv2 is not installed");
    if (! hasDisplay())
        GTEST_SKIP() << "synthv1 and padthv1 end the process without a display (their Qt needs one)";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto rounds = [&uris]
    {
        for (int round = 0; round < 3; ++round)
        {
            for (auto& uri : uris)
            {
                juce::String error;
                auto instance = make (uri, 44100.0, 256, error);
                if (instance == nullptr)
                {
                    std::fprintf (stderr, "%s not made: %s\n", uri.toRawUTF8(), error.toRawUTF8());
                    std::_Exit (2);
                }

                // Every parameter moved: each change of a wave or of the harmonics is a table
                // to build again.
                for (auto* parameter : instance->getParameters())
                    parameter->setValueNotifyingHost (1.0f - parameter->getValue());

                GraphHarness h ({ 48000.0, 256 });
                auto& notes = h.add<SourceBlock> (0, 1, 0);
                auto& plugin = *instance;
                h.graph.addNode (std::move (instance));
                auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
                h.connect (notes, GraphHarness::midi (0), plugin, GraphHarness::midi (0));
                h.connect (plugin, 0, out, 0);
                notes.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
                h.prepare();
                h.run (8);
            }
        }

        std::_Exit (0);
    };

    EXPECT_EXIT (rounds(), ::testing::ExitedWithCode (0), "");
}

TEST (Lv2Hosting, AMissingLibrarySymbolIsTheReasonGivenAtLoad)
{
    // A bundle whose library needs a symbol no C library has, as Debian's broken builds do.
    const auto bundle = juce::File::createTempFile ("").getSiblingFile ("deduvave-broken-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)) + ".lv2");
    ASSERT_TRUE (bundle.createDirectory());
    const auto source = bundle.getChildFile ("broken.c");
    source.replaceWithText ("extern float __deduvave_missing_finite (float);\n"
                            "float use (float x) { return __deduvave_missing_finite (x); }\n"
                            "const void* lv2_descriptor (unsigned i) { (void) i; return 0; }\n");
    const auto library = bundle.getChildFile ("broken.so");
    juce::ChildProcess cc;
    ASSERT_TRUE (cc.start (juce::StringArray { "cc", "-shared", "-fPIC", "-o", library.getFullPathName(), source.getFullPathName() }));
    cc.waitForProcessToFinish (60000);
    ASSERT_TRUE (library.existsAsFile()) << cc.readAllProcessOutput();
    bundle.getChildFile ("manifest.ttl").replaceWithText (
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        "<urn:deduvave:test:broken> a lv2:Plugin ; lv2:binary <broken.so> ; rdfs:seeAlso <broken.ttl> .\n");
    bundle.getChildFile ("broken.ttl").replaceWithText (
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
        "<urn:deduvave:test:broken> a lv2:Plugin ; doap:name \"Broken\" ; lv2:port [ a lv2:AudioPort , lv2:OutputPort ; lv2:index 0 ; lv2:symbol \"out\" ; lv2:name \"Out\" ] .\n");

    Lv2PluginFormat format;
    const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    EXPECT_TRUE (uris.contains ("urn:deduvave:test:broken")) << uris.joinIntoString (", ");

    juce::String error;
    auto instance = make ("urn:deduvave:test:broken", 48000.0, 256, error);
    EXPECT_EQ (instance, nullptr);
    EXPECT_TRUE (error.startsWith ("its library could not be loaded:")) << error;
    EXPECT_TRUE (error.contains ("__deduvave_missing_finite")) << error;
    bundle.deleteRecursively();
}

//==============================================================================
// A plug-in that never sets a member its processing steps by plays in memory fresh from the
// system, as a first instance's large object usually is, and crashes with notes playing in one
// made after a block was removed, when the allocator hands it another's leftovers. The scan's
// trial meets it every time, in a child process as the scan does.
namespace
{
/** Runs the scan's trial on the plug-in and exits: 0 when it came through, 3 when refused. */
[[noreturn]] void trialAndExit (const juce::String& uri)
{
    Lv2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);
    if (found.isEmpty())
        std::_Exit (2);

    const auto refused = PluginTrial (format, {}).run (*found[0], false);
    if (refused.isNotEmpty())
        std::fprintf (stderr, "refused: %s\n", refused.toRawUTF8());
    std::_Exit (refused.isEmpty() ? 0 : 3);
}
}

TEST (Lv2Hosting, TheScanTrialCrashesEveryTimeInAPluginThatUsesMemoryItNeverSet)
{
    // Each child starts afresh, since a process that ran other tests may know these plug-ins
    // from bundles already gone; it runs this body again and takes the bundles made here.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto bundleFor = [] (const juce::String& name)
    {
        const auto key = ("DEDUVAVE_TRIAL_BUNDLE_" + name.removeCharacters ("-")).toStdString();
        if (const auto* given = std::getenv (key.c_str()))
        {
            const juce::File bundle (given);
            Lv2PluginFormat().searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
            return bundle;
        }
        const auto bundle = fixtureBundle (name);
        setenv (key.c_str(), bundle.getFullPathName().toRawUTF8(), 1);
        return bundle;
    };
    const auto plain = bundleFor ("plain"), unset = bundleFor ("unset-counter");
    ASSERT_TRUE (plain.isDirectory() && unset.isDirectory());

    // The plain copy comes through the same trial: the filled memory refuses only the faulty one.
    EXPECT_EXIT (trialAndExit ("urn:deduvave:test:plain"), ::testing::ExitedWithCode (0), "");
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        EXPECT_EXIT (trialAndExit ("urn:deduvave:test:unset-counter"), ::testing::KilledBySignal (SIGSEGV), "")
            << "attempt " << attempt;
    }

    unsetenv ("DEDUVAVE_TRIAL_BUNDLE_plain");
    unsetenv ("DEDUVAVE_TRIAL_BUNDLE_unsetcounter");
    plain.deleteRecursively();
    unset.deleteRecursively();
}

TEST (Lv2Hosting, CalfWavetableIsRefusedByTheScanTrial)
{
    const juce::String uri ("http://calf.sourceforge.net/plugins/Wavetable");
    if (! installed (uri))
        GTEST_SKIP() << "calf-plugins is not installed (scripts/setup leaves it out: it is large)";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (trialAndExit (uri), ::testing::KilledBySignal (SIGSEGV), "");
}

} // namespace lv2_hosting_test
