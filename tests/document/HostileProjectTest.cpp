// Project files that once crashed, hung or changed the user's project, written by hand in
// the project format.

#include "support/GraphHarness.h"
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "document/LoadProblems.h"
#include "document/ProjectFile.h"
#include "document/ProjectXmlValues.h"
#include "support/Installed.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace deduvave;
using namespace deduvave::test;

namespace hostile_project_test
{

namespace
{
// The body goes in unescaped and unchecked, so a test can pass markup that is unclosed or
// malformed; the root's closing tag is appended all the same.
juce::String project (const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" BPM=\"120.0\">"
         + body + "</FILTERGRAPH>";
}

// A count of zero gives an empty string. A negative count must not be passed: the cast to size_t
// would ask reserve for an enormous size.
juce::String repeated (const juce::String& text, int times)
{
    // Built as a std::string: appending to a juce::String copies it every time.
    const auto piece = text.toStdString();
    std::string result;
    result.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        result += piece;

    // The length is given in bytes, so a piece with multi-byte UTF-8 letters is converted whole.
    // It has to fit an int, which bounds the result to just under 2 GB.
    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

/** A "FILTER" of a block or device node type as the block formats describe it. */
juce::String blockFilter (DocumentFixture& f, const juce::String& type, int uid, const juce::String& inner = {})
{
    // The description is taken from the registered formats and not spelled out by hand, so it
    // stays in step with what they can create. The inner text follows it inside FILTER, which is
    // where a STATE element is put; uid 5 gets the uuid "u5".
    const auto plugin = blockTypeNamed (f.formats, type).createXml();
    return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"u" + juce::String (uid) + "\">"
         + plugin->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()) + inner + "</FILTER>";
}

juce::String stateElement (const juce::MemoryBlock& bytes)
{
    // This is JUCE's own base64 form, which begins with the byte count and a dot. A standard
    // base64 encoder would not produce text that JUCE's decoder accepts.
    return "<STATE>" + bytes.toBase64Encoding() + "</STATE>";
}

// Channel numbers are written exactly as given, negative or huge ones included, because the pin
// tests need wires the application itself would not draw.
juce::String wire (int src, int srcChannel, int dst, int dstChannel, bool isMutable = false)
{
    return "<CONNECTION srcFilter=\"" + juce::String (src) + "\" srcChannel=\"" + juce::String (srcChannel)
         + "\" dstFilter=\"" + juce::String (dst) + "\" dstChannel=\"" + juce::String (dstChannel)
         + "\" mutable=\"" + (isMutable ? "1" : "0") + "\"/>";
}

juce::String problemsOf (GraphHolderDocument& doc)
{
    // Joined into one text so that a test can search every problem with a single contains() and
    // print them all when it fails.
    return doc.getLastLoadProblems().joinIntoString ("\n");
}

juce::String nodeNames (AudioProcessorGraph& graph)
{
    // Names come in the graph's node order, so a comparison with "Audio Output, Audio Input"
    // checks the order of the nodes as well as their presence.
    juce::StringArray names;

    for (auto* node : graph.getNodes())
        names.add (node->getProcessor()->getName());

    return names.joinIntoString (", ");
}

/** The library's binary XML form of a state: magic number, text length, text, 0 byte. */
juce::MemoryBlock binaryXml (const std::string& text, juce::int64 declaredLength = -1, bool terminated = true)
{
    // A text of n bytes gives 8 + n + 1 bytes, or 8 + n when unterminated. writeInt is
    // little-endian, so the magic number starts the block as 56 43 32 21, the same bytes the
    // cut-off case below writes by hand.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // A negative declared length means "use the real one". The parameter is 64 bits wide so that
    // 0xffffffff is still positive here; the cast then writes it as four FF bytes.
    out.writeInt ((int) (declaredLength >= 0 ? declaredLength : (juce::int64) text.size()));
    out.write (text.data(), text.size());

    if (terminated)
        out.writeByte (0);

    return out.getMemoryBlock();
}
}

//==============================================================================
TEST (HostileProject, DeepNestingIsRefusedBeforeParsingAndTheOpenProjectStays)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // Block A is the open project that each refused file must leave in place.
    ASSERT_TRUE (f.open (doc, f.writeFile ("good.ndg", project (f.fakeFilter ("A", 1, "a")))).wasOk());

    struct Case { const char* name; juce::String text; };
    // Every case must fail with the same message. In the quotes case the "/>" and '>' sit inside
    // attribute values and the "</t>" inside a comment, so none of them closes anything: each
    // piece adds one level, 300 in all. A depth count that ignored quoting would come out too low.
    const Case refused[] = {
        { "30,000 nested elements (about 210 KB)", project ("<TABS>" + repeated ("<t>", 30000) + repeated ("</t>", 30000) + "</TABS>") },
        { "nested and never closed", project (repeated ("<FILTER a=\"1\">", 30000)) },
        { "nested inside a preset", project ("<FilterPresets><FilterPreset>" + repeated ("<FILTERGRAPH>", 20000)) },
        { "quotes and comments do not hide the nesting",
          project (repeated ("<t a=\"/>\" b='>'><!-- </t> -->", 300)) },
        { "a stray quote the parser does not read as one", project ("<t a\"/>" + repeated ("<n>", 30000)) },
        { "an attribute without a quoted value", project ("<t a=" + repeated ("<n>", 30000)) },
        { "names with letters beyond ASCII", project (repeated (juce::String (juce::CharPointer_UTF8 ("<t \xc3\xa9=\"x\">")), 300)) },
        { "an entity that names itself", "<?xml version=\"1.0\"?><!DOCTYPE FILTERGRAPH [<!ENTITY e \"&e;\">]>"
                                         "<FILTERGRAPH a=\"&e;\"/>" },
        { "a document type that names another file", "<!DOCTYPE FILTERGRAPH SYSTEM \"/etc/passwd\"><FILTERGRAPH/>" },
    };

    for (const auto& c : refused)
    {
        // Two things are checked per file: the open fails with the plain message, and the graph
        // still holds A, so a refusal must come before the open project is replaced.
        const auto result = f.open (doc, f.writeFile ("hostile.ndg", c.text));
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Veduroz file") << c.name;
        EXPECT_EQ (nodeNames (doc.getGraph()), "A") << c.name;
    }

    // Far deeper than any real project, still well inside the bound: it opens.
    const auto deepTabs = "<TABS>" + repeated ("<t>", 200) + repeated ("</t>", 200) + "</TABS>";
    // This nests 202 elements: FILTERGRAPH, TABS and 200 times t. The bound has to stay above
    // that. B in place of A shows that the load really happened, and the tag name below that the
    // deep tree was kept.
    ASSERT_TRUE (f.open (doc, f.writeFile ("deep.ndg", project (f.fakeFilter ("B", 1, "b") + deepTabs))).wasOk());
    EXPECT_EQ (nodeNames (doc.getGraph()), "B");
    EXPECT_EQ (doc.tabsXml.getTagName(), "TABS");
}

TEST (HostileProject, BusLayoutsAHostedPluginDoesNotOfferAreRefusedAndReported)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case { const char* name; const char* layout; juce::AudioChannelSet expectedOutput; const char* problem; };
    // An empty problem text means the load must report nothing. The first three layouts are
    // refused, so the plug-in keeps stereo and the reason is reported. An input list with no bus
    // at all is not an error: the main input simply stays. The last case shows that a supported
    // layout, mono here, is really applied.
    const Case cases[] = {
        { "the main output disabled", "<OUTPUTS><BUS index=\"0\" layout=\"disabled\"/></OUTPUTS>", stereo, "disables a main bus" },
        { "a layout naming no channel", "<OUTPUTS><BUS index=\"0\" layout=\"Lx Rx\"/></OUTPUTS>", stereo, "names no channel" },
        { "a layout the plug-in refuses", "<OUTPUTS><BUS index=\"0\" layout=\"L R C\"/></OUTPUTS>", stereo, "does not support" },
        { "the main input removed", "<INPUTS/><OUTPUTS><BUS index=\"0\" layout=\"L R\"/></OUTPUTS>", stereo, "" },
        { "a layout the plug-in supports", "<INPUTS><BUS index=\"0\" layout=\"C\"/></INPUTS>"
                                           "<OUTPUTS><BUS index=\"0\" layout=\"C\"/></OUTPUTS>", juce::AudioChannelSet::mono(), "" },
    };

    for (const auto& c : cases)
    {
        // The layout is spliced in ahead of the closing tag and so becomes the last child of
        // FILTER. If fakeFilter stopped writing that tag, replace would change nothing and the
        // cases would test no layout.
        const auto text = project (f.fakeFilter ("A", 1, "a").replace ("</FILTER>", "<LAYOUT>" + juce::String (c.layout)
                                                                                       + "</LAYOUT></FILTER>"));
        // A refused layout is no reason to refuse the file or drop the node: the open succeeds and
        // the graph has its one node in every case.
        ASSERT_TRUE (f.open (doc, f.writeFile ("layout.ndg", text)).wasOk()) << c.name;
        ASSERT_EQ (doc.getGraph().getNumNodes(), 1) << c.name;

        const auto layout = doc.getGraph().getNode (0)->getProcessor()->getBusesLayout();
        EXPECT_EQ (layout.outputBuses.size(), 1) << c.name;
        EXPECT_EQ (layout.getMainOutputChannelSet(), c.expectedOutput) << c.name;
        // A layout without any input bus also yields a disabled set here, so this catches a
        // removed main input as well as one that was switched off.
        EXPECT_FALSE (layout.getMainInputChannelSet().isDisabled()) << c.name;

        if (juce::String (c.problem).isEmpty())
        {
            EXPECT_TRUE (doc.getLastLoadProblems().isEmpty()) << c.name << ": " << problemsOf (doc);
        }
        else
            EXPECT_TRUE (problemsOf (doc).contains (c.problem)) << c.name << ": " << problemsOf (doc);
    }
}

TEST (HostileProject, RealPluginsKeepTheirMainBusesAndRun)
{
    // The plug-ins that crashed in their process call with a disabled main bus, an unreadable
    // layout, or a discrete channel where they have a named set (ZamEQ2, mono, read "1e-320").
    DocumentFixture f;
    // The format manager owns the format once it is added; the raw pointer is kept just to scan
    // bundles with and must not be deleted here.
    auto* vst3 = new juce::VST3PluginFormat();
    f.formats.addFormat (vst3);
    int tried = 0;

    for (auto* name : { "ZamComp", "ZamDelay", "ZamGEQ31", "ZamVerb", "ZamEQ2" })
    {
        const auto bundle = juce::File ("/usr/lib/vst3").getChildFile (juce::String (name) + ".vst3");
        juce::OwnedArray<juce::PluginDescription> found;

        if (bundle.exists())
            vst3->findAllTypesForFile (found, bundle.getFullPathName());

        // A bundle that is absent, or in which no plug-in is found, is passed over without being
        // counted.
        if (found.isEmpty())
            continue;

        // Each pair is the input layout, then the output layout. The third damages the input
        // alone: "C" is a readable mono layout, yet the refusal must still be reported.
        const std::pair<const char*, const char*> layouts[] = { { "disabled", "disabled" }, { "Lx", "Lx" }, { "1e-320", "C" } };
        for (const auto& [inputLayout, outputLayout] : layouts)
        {
            // A new document for each layout, so that no plug-in instance and no load problem
            // carries over from the one before.
            auto doc = f.makeDocument();
            auto& graph = doc->getGraph();
            graph.setPlayConfigDetails (2, 2, 48000.0, 256);
            const auto filter = "<FILTER uid=\"1\">"
                              + found[0]->createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
                              + "<LAYOUT><INPUTS><BUS index=\"0\" layout=\"" + inputLayout + "\"/></INPUTS><OUTPUTS><BUS index=\"0\" layout=\""
                              + outputLayout + "\"/></OUTPUTS></LAYOUT></FILTER>";

            // The plug-in is wired between the audio input (2) and the audio output (3) on channel
            // 0, which puts it in the signal path when the graph renders.
            ASSERT_TRUE (f.open (*doc, f.writeFile ("zam.ndg", project (blockFilter (f, "Audio Input", 2) + filter
                                                                          + blockFilter (f, "Audio Output", 3)
                                                                          + wire (2, 0, 1, 0) + wire (1, 0, 3, 0)))).wasOk());
            auto* node = graph.getNodeForId (NodeID (1));
            ASSERT_NE (node, nullptr) << name << ": " << problemsOf (*doc);
            EXPECT_TRUE (problemsOf (*doc).contains ("Bus layout refused")) << name << ": " << problemsOf (*doc);
            EXPECT_FALSE (node->getProcessor()->getBusesLayout().getMainOutputChannelSet().isDisabled()) << name;

            // The order matters: messages queued by loading and preparing are delivered before the
            // rebuild, so that what they change is in place when the first block is rendered.
            graph.prepareToPlay (48000.0, 256);
            deliverPendingMessages();
            graph.rebuildNow();
            juce::AudioBuffer<float> audio (2, 256);
            juce::MidiBuffer midi;

            // Nothing is asserted about the sound; getting through 20 process calls without a
            // crash is the test. The buffer is refilled per block, and the phase runs on: block 3
            // starts at sample 768, so the sine has no jump between blocks.
            for (int block = 0; block < 20; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        audio.setSample (ch, i, 0.5f * std::sin (0.03f * (float) (block * 256 + i)));

                GraphHarness::render (graph, audio, midi);
            }

            graph.releaseResources();
        }

        ++tried;
    }

    // With none of the plug-ins found the loop above has checked nothing, so the test is marked as
    // skipped and does not count as a pass.
    DEDUVAVE_SKIP_UNLESS_INSTALLED (tried > 0, "no zam-plugins VST3 in /usr/lib/vst3 (Debian package zam-plugins)")
}

TEST (HostileProject, DamagedStatesNeverReachAStateReader)
{
    using ProjectXmlValues::checkState;

    struct Check { const char* name; juce::MemoryBlock bytes; bool ok; };
    // Bytes without the magic number are a plug-in's private format and must pass unchecked. With
    // it, length and text must both hold up. E2 82 is the start of a three-byte character: a
    // decoder that trusted the lead byte would take the terminator as its third byte and read on
    // past the end. C0 AF is an overlong "/", ED A0 80 is U+D800 and F4 90 80 80 is U+110000, all
    // forbidden in UTF-8.
    const Check checks[] = {
        { "a good state", binaryXml ("<S a=\"\xc3\xa9\"/>"), true },
        { "a plug-in's own bytes", juce::MemoryBlock ("\xff\xfe\x00\x01", 4), true },
        { "a lead byte at the very end, not terminated", binaryXml ("<S a=\"\xc3", -1, false), false },
        { "a lead byte before the terminator", binaryXml ("<S a=\"\xe2\x82"), false },
        { "a stray continuation byte", binaryXml ("<S a=\"\x80\"/>"), false },
        { "an overlong form", binaryXml ("<S a=\"\xc0\xaf\"/>"), false },
        { "a surrogate", binaryXml ("<S a=\"\xed\xa0\x80\"/>"), false },
        { "beyond U+10FFFF", binaryXml ("<S a=\"\xf4\x90\x80\x80\"/>"), false },
        { "a 0 byte inside the text", binaryXml (std::string ("<S a=\"\0\"/>", 9)), false },
        { "a length beyond the bytes", binaryXml ("<S/>", 4000), false },
        { "a length of 2^32 - 1", binaryXml ("<S/>", 0xffffffffLL), false },
        { "cut off after the magic number", juce::MemoryBlock ("\x56\x43\x32\x21\x05", 5), false },
        { "nested too deeply", binaryXml (repeated ("<a>", 5000).toStdString()), false },
    };

    for (const auto& c : checks)
        EXPECT_EQ (checkState (c.bytes).wasOk(), c.ok) << c.name;

    // Through a file: a block and a hosted plug-in with damaged states keep their defaults.
    DocumentFixture f;
    auto& doc = *f.doc;
    const auto type = blockTypeNamed (f.formats, "MIDI Velocity Amplifier");
    juce::String error;
    auto block = f.formats.createPluginInstance (type, 44100.0, 512, error);
    ASSERT_NE (block, nullptr) << error;
    const auto defaultValue = block->getParameters()[0]->getValue();
    // The default has to lie well away from 0.3. Results are compared within 0.005 further down,
    // so a default close to 0.3 would make an applied state look the same as a refused one.
    ASSERT_GT (std::abs (defaultValue - 0.3f), 0.05f);
    block->getParameters()[0]->setValueNotifyingHost (0.3f);
    juce::MemoryBlock good;
    // Taken after the parameter was set, so this state carries 0.3 while a newly made block starts
    // at its default.
    block->getStateInformation (good);

    // Needs a state in the layout binaryXml writes, longer than cut + 1 bytes. lastBytes is added
    // without its own 0 byte, which leaves the text unterminated.
    const auto damaged = [&] (int cut, const char* lastBytes)
    {
        // The block's own state with its end replaced and the terminator gone.
        juce::MemoryBlock bytes (good.getData(), good.getSize() - 1 - (size_t) cut);
        bytes.append (lastBytes, std::strlen (lastBytes));
        // The length field at offset 4 is rewritten to match, so that the broken text is the sole
        // fault and a plain length check cannot reject it first. With a good state of 100 bytes,
        // cut 3 and one new byte, 97 bytes remain and the field says 89.
        const auto length = (juce::uint32) (bytes.getSize() - 8);
        bytes.copyFrom (&length, 4, 4);
        return bytes;
    };

    struct FileCase { const char* name; juce::MemoryBlock state; bool applied; };
    const FileCase files[] = {
        { "the block's own state", good, true },
        { "ending in a lead byte, unterminated", damaged (3, "\xc3"), false },
        { "a four-byte lead at the end", damaged (3, "\"/\xf0"), false },
    };

    for (const auto& c : files)
    {
        // Each file holds two nodes. The block carries the state under test, while plug-in A gets
        // a state ending in a lone lead byte every time, so a problem about A is expected even
        // when the block's state is good.
        const auto text = project (blockFilter (f, "MIDI Velocity Amplifier", 1, stateElement (c.state))
                                   + f.fakeFilter ("A", 2, "a").replace ("</FILTER>", stateElement (damaged (0, "\xe2")) + "</FILTER>"));
        ASSERT_TRUE (f.open (doc, f.writeFile ("state.ndg", text)).wasOk()) << c.name;
        auto* node = doc.getGraph().getNodeForId (NodeID (1));
        ASSERT_NE (node, nullptr) << c.name << ": " << problemsOf (doc);
        // An applied state shows as 0.3 and a refused one as the block's default; the node itself
        // exists in both cases.
        EXPECT_NEAR (node->getProcessor()->getParameters()[0]->getValue(), c.applied ? 0.3f : defaultValue, 0.005f) << c.name;
        EXPECT_EQ (problemsOf (doc).contains ("MIDI Velocity Amplifier: damaged state"), ! c.applied) << c.name << ": " << problemsOf (doc);

        auto* hosted = dynamic_cast<FakeFormatInstance*> (doc.getGraph().getNodeForId (NodeID (2))->getProcessor());
        ASSERT_NE (hosted, nullptr);
        // The fake plug-in's text is still "default", so the damaged bytes were not handed to it.
        EXPECT_EQ (hosted->stateText, "default") << c.name;
        EXPECT_TRUE (problemsOf (doc).contains ("A: damaged state")) << c.name << ": " << problemsOf (doc);
    }
}

TEST (HostileProject, WiresToPinsABlockCannotHaveAreDroppedAndReported)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // Six wires, of which the first alone joins pins that exist. The extreme numbers are there for
    // the arithmetic done on pin numbers, and the smallest int is written as -2147483647 - 1
    // because 2147483648 does not fit an int literal.
    const auto text = project (blockFilter (f, "Constant", 1) + blockFilter (f, "Abs", 2)
                               + wire (1, 8192, 2, 8192, true)               // a mutable wire to a real pin stays
                               + wire (1, 8192, 2, 2147483647, true)         // the wire key once overflowed here
                               + wire (1, 2147483647, 2, 8192, true)
                               + wire (1, 8192 + 5, 2, 8192, true)            // Constant has one output
                               + wire (1, 8192, 2, 4096 + 9)                  // an ordinary wire to no pin
                               + wire (1, 8192, 2, -2147483647 - 1, true));
    ASSERT_TRUE (f.open (doc, f.writeFile ("pins.ndg", text)).wasOk());
    deliverPendingMessages();   // the wiring hooks run

    const auto wires = doc.getGraph().getConnections();
    ASSERT_EQ (wires.size(), 1u) << problemsOf (doc);
    EXPECT_EQ (wires[0].destination.channelIndex, 8192);
    // One report per dropped wire: six written, one kept, five reported.
    EXPECT_EQ (doc.getLastLoadProblems().size(), 5) << problemsOf (doc) << "\n" << text;
    EXPECT_TRUE (problemsOf (doc).contains ("to pin 2147483647 of block 2: no such pin")) << problemsOf (doc);
}

TEST (HostileProject, DuplicateWiresAreDroppedOnLoad)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    const auto duplicate = wire (1, 4096, 2, 4096);
    // 40,102 connection records, but three distinct wires: 1 to 2, 1 to 3 and 3 to 2. Block 2
    // should therefore end with two inputs, one from block 1 and one from block 3.
    const auto text = project (blockFilter (f, "MIDI Input (aggregated)", 1) + blockFilter (f, "MIDI Output (aggregated)", 2)
                               + blockFilter (f, "MIDI Transposer Up", 3)
                               + repeated (duplicate, 40000) + wire (1, 4096, 3, 4096) + wire (3, 4096, 2, 4096)
                               + repeated (wire (1, 4096, 3, 4096), 100));
    ASSERT_TRUE (f.open (doc, f.writeFile ("duplicates.ndg", text)).wasOk());
    deliverPendingMessages();

    EXPECT_EQ (doc.getGraph().getConnections().size(), 3u);
    EXPECT_EQ (doc.getGraph().getNodeForId (NodeID (2))->inputs.size(), 2u);   // each wire once, not 40,001 records
    // Repeats are dropped silently: nothing of the project is lost, so there is nothing to report.
    EXPECT_TRUE (doc.getLastLoadProblems().isEmpty()) << problemsOf (doc);

    // The graph still takes duplicates from elsewhere, and its wiring hooks stay correct.
    auto& graph = doc.getGraph();
    // Only loading removes duplicates. addConnection accepts a wire that exists already and
    // returns true, so block 2 goes from 2 inputs to 2 + 2000.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE (graph.addConnection (GraphConnection ({ NodeID (1), 4096 }, { NodeID (2), 4096 })));

    deliverPendingMessages();
    EXPECT_EQ (graph.getNodeForId (NodeID (2))->inputs.size(), 2002u);
}

TEST (HostileProject, SaveAndReopenGivesTheSameGraph)
{
    DocumentFixture f;
    // A block's description filed under a device category, as the "Audio Output" device.
    auto packMidi = blockTypeNamed (f.formats, "Pack MIDI");
    // Only the category changes. The description still names the Pack MIDI block, so category and
    // identity contradict each other in the file.
    packMidi.category = "Audio Output";
    const auto disguised = "<FILTER uid=\"5\" uuid=\"p\">"
                         + packMidi.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()) + "</FILTER>";

    // Both file orders are tried, because a loader that kept whichever came first would keep the
    // disguised block in the second one. The real device has to win each time, with the same node
    // order and with its uid 1, which the wire refers to.
    for (const auto& body : { blockFilter (f, "Audio Output", 1) + disguised + blockFilter (f, "Audio Input", 2) + wire (2, 0, 1, 0),
                              disguised + blockFilter (f, "Audio Output", 1) + blockFilter (f, "Audio Input", 2) + wire (2, 0, 1, 0) })
    {
        auto first = f.makeDocument();
        first->getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);
        ASSERT_TRUE (f.open (*first, f.writeFile ("disguised.ndg", project (body))).wasOk());
        EXPECT_EQ (nodeNames (first->getGraph()), "Audio Output, Audio Input") << problemsOf (*first);
        EXPECT_TRUE (problemsOf (*first).contains ("Left out a second \"Audio Output\" device node")) << problemsOf (*first);

        const auto saved = f.folder.getChildFile ("saved.ndg");
        ASSERT_TRUE (first->saveDocument (saved).wasOk());
        auto second = f.makeDocument();
        second->getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);
        ASSERT_TRUE (f.open (*second, saved).wasOk());
        // The node left out on the first load must not have been saved, or reopening would report
        // it again.
        EXPECT_TRUE (second->getLastLoadProblems().isEmpty()) << problemsOf (*second);
        // Comparing the whole XML text covers ids, wires and settings at once, and also any change
        // in the order in which they are written.
        EXPECT_EQ (second->createXml()->toString(), first->createXml()->toString());
    }
}

TEST (HostileProject, HiddenWiresThatLinkNoSendToItsReceivesAreDroppedAndReported)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // This calls the fixture's own blockFilter, which takes other arguments than the helper above.
    // The space in "<FILTER " limits the match to an opening tag that has attributes, and the new
    // ones go in right after the tag name.
    const auto teleport = [] (int uid, const char* type, const char* label, int kind)
    {
        return DocumentFixture::blockFilter (uid, "t" + juce::String (uid), type, "Teleport")
            .replace ("<FILTER ", "<FILTER displayName=\"" + juce::String (label) + "\" SignalType=\"" + juce::String (kind) + "\" ");
    };
    // Like wire(), but marked hidden and mutable. The hidden mark is what subjects these wires to
    // the rule tested here.
    const auto hidden = [] (int src, int srcChannel, int dst, int dstChannel)
    {
        return "<CONNECTION srcFilter=\"" + juce::String (src) + "\" srcChannel=\"" + juce::String (srcChannel) + "\" dstFilter=\""
             + juce::String (dst) + "\" dstChannel=\"" + juce::String (dstChannel) + "\" colour=\"0\" hidden=\"1\" mutable=\"1\"/>";
    };

    // A hidden wire stays only if it runs from a Send to a Receive with the same label and the
    // same signal kind. The four others each break a part of that, and each must give its own
    // report.
    const auto text = project (teleport (1, "Send", "a", 4096) + teleport (2, "Receive", "a", 4096)
                               + teleport (3, "Receive", "b", 4096)       // another label
                               + teleport (4, "Receive", "a", 8192)       // another kind
                               + blockFilter (f, "MIDI Transposer Up", 5) + blockFilter (f, "MIDI Transposer Up", 6)
                               + hidden (1, 4096, 2, 4096)                // the link: kept
                               + hidden (1, 4096, 3, 4096)
                               + hidden (1, 4096, 4, 8192)
                               + hidden (5, 4096, 3, 4096)                // from a block that is no Send
                               + hidden (5, 4096, 6, 4096));              // between blocks that are neither
    ASSERT_TRUE (f.open (doc, f.writeFile ("hidden.ndg", text)).wasOk());
    deliverPendingMessages();

    std::vector<std::pair<juce::uint32, juce::uint32>> kept;
    for (auto& c : doc.getGraph().getConnections())
        kept.push_back ({ c.source.nodeID.uid, c.destination.nodeID.uid });

    EXPECT_EQ (kept, (std::vector<std::pair<juce::uint32, juce::uint32>> { { 1, 2 } })) << problemsOf (doc);
    EXPECT_EQ (doc.getLastLoadProblems().size(), 4) << problemsOf (doc);
    EXPECT_TRUE (problemsOf (doc).contains ("Left out a hidden wire from \"Send\" block 1 (\"a\") to \"Receive\" block 3 (\"b\")"))
        << problemsOf (doc);
}

TEST (HostileProject, ThousandsOfProblemsAreCountedAndTheFirstOnesListed)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // 20,000 wires to pins a Constant does not have.
    const auto text = project (blockFilter (f, "Constant", 1) + blockFilter (f, "Abs", 2) + repeated (wire (1, 8192 + 7, 2, 8192), 20000));
    ASSERT_TRUE (f.open (doc, f.writeFile ("problems.ndg", text)).wasOk());

    const auto& problems = doc.getLastLoadProblems();
    // The list holds the first 100 problems and then one line with the count of the rest: 20,000 -
    // 100 = 19,900.
    ASSERT_EQ (problems.size(), 101);
    EXPECT_TRUE (problems[0].startsWith ("Left out a wire from pin 8199 of block 1")) << problems[0];
    EXPECT_EQ (problems[100], "... and 19900 more not listed");
    EXPECT_TRUE (doc.getGraph().getConnections().empty());

    // An alert shows only the start of a long message and must fit on the screen: it gets the
    // first lines, and the count of all the others last, where it is never cut off.
    const auto alert = LoadProblems::alertText ("problems.ndg:\n\n", problems);
    EXPECT_LE (alert.length(), LoadProblems::alertCharacters);
    const auto lines = juce::StringArray::fromLines (alert);
    // Three lines of the alert are not problems: the file name, the blank line after it and the
    // count at the end.
    const auto shown = lines.size() - 3;
    ASSERT_EQ (shown, LoadProblems::alertLines) << alert;
    EXPECT_EQ (lines[0], "problems.ndg:");
    for (int i = 0; i < shown; ++i)
        EXPECT_EQ (lines[2 + i], problems[i]);
    // The list's own last line stands for 19,900 problems, so the alert must add that number in
    // and not count it as one line. If ten were shown, the alert would have to say 19,990.
    EXPECT_EQ (lines[lines.size() - 1], "... and " + juce::String (20000 - shown) + " more not listed");

    // Long lines are counted too once the characters an alert shows are taken.
    juce::StringArray longLines;
    for (int i = 0; i < 8; ++i)
        longLines.add (juce::String::repeatedString ("x", 450));
    const auto cut = juce::StringArray::fromLines (LoadProblems::alertText ("b.ndg:\n\n", longLines));
    // The heading, the blank line, four long lines and the count. A fifth line of 450 characters
    // would no longer fit, so the 4 depends on LoadProblems::alertCharacters and has to change
    // with it.
    EXPECT_EQ (cut.size(), 2 + 4 + 1);
    EXPECT_EQ (cut[cut.size() - 1], "... and 4 more not listed");

    // A few lines come whole; so do lines that merely look like a count.
    EXPECT_EQ (LoadProblems::alertText ("a.ndg:\n\n", { "one", "two" }), "a.ndg:\n\none\ntwo");
    EXPECT_EQ (LoadProblems::alertText ("a.ndg:\n\n", { "one", "... and 0 more not listed" }), "a.ndg:\n\none\n... and 0 more not listed");
}

TEST (HostileProject, TextsBeyondTheStateLimitAreRefusedBeforeParsing)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    ASSERT_TRUE (f.open (doc, f.writeFile ("good.ndg", project (f.fakeFilter ("A", 1, "a")))).wasOk());

    // Each a little over the text a 64 MB block state takes, in the places a file can hold text.
    const auto big = ProjectFile::maxTextBytes() + 16;
    struct Case { const char* name; const char* before; const char* after; const char* told; };
    // Before and after close up into well-formed XML, so size is the one reason to refuse. A block
    // state is reported as "a text", like any other element content.
    const Case cases[] = {
        { "a comment", "<FILTERGRAPH><!--", "--></FILTERGRAPH>", "a comment" },
        { "text in one element", "<FILTERGRAPH><TABS>", "</TABS></FILTERGRAPH>", "a text" },
        { "a block state", "<FILTERGRAPH><FILTER uid=\"1\"><STATE>", "</STATE></FILTER></FILTERGRAPH>", "a text" },
        { "an attribute value", "<FILTERGRAPH><FILTER uid=\"1\" note=\"", "\"/></FILTERGRAPH>", "an attribute value" },
    };

    for (const auto& c : cases)
    {
        const auto file = f.folder.getChildFile ("long.ndg");
        {
            // The inner scope closes the stream, and so flushes it, before the file is opened as a
            // project.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            // A JUCE file stream appends to a file that exists. Without going back to 0 and
            // truncating, each case would be written after the one before it.
            out.setPosition (0);
            out.truncate();
            out << c.before;
            // Written straight to the stream, so the test needs no string of this size in memory.
            out.writeRepeatedByte ('A', big);
            out << c.after;
        }
        const auto result = f.open (doc, file);
        ASSERT_TRUE (result.failed()) << c.name;
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Veduroz file: it holds " + juce::String (c.told)
                                             + " larger than 85 MB, the most a text in a project may hold") << c.name;
        EXPECT_EQ (nodeNames (doc.getGraph()), "A") << c.name;
    }
}

} // namespace hostile_project_test
