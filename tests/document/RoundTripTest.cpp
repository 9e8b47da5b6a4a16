/*
 * Builds a project of MIDI blocks and, where the bundle is installed, two instances of a VST3
 * compressor, saves it, reloads it and checks that nothing changed. The check comes in three
 * stages: the XML of the two documents is compared, a further save and load must give the same
 * file text apart from description times, and both graphs then render the same input block by
 * block. Each document is paired with a sink that records the MIDI it sends out. The channel
 * layout has to be set before blocks are added or a file is opened, and the graphs are prepared
 * for playback after the file comparisons are done.
 */
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "support/GraphHarness.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

const juce::File vst3Bundle ("/usr/lib/vst3/ZamCompX2.vst3");

// A document together with its own sink, so what the original sends out is never mixed with what
// the reloaded one sends.
struct Project
{
    std::unique_ptr<GraphHolderDocument> doc;
    RecordingSink::Ptr sink { new RecordingSink() };

    AudioGraphIOProcessor* io (const juce::String& name) const { return ioNodeNamed (doc->getGraph(), name); }

    /** The device's channels come first, as in the application: device node pins follow them. */
    void configure() { doc->getGraph().setPlayConfigDetails (2, 2, sampleRate, blockSize); }

    // Must run before the first render: it attaches the sink, delivers pending messages and then
    // rebuilds at once, so that rendering does not depend on a rebuild still waiting to happen.
    void prepare()
    {
        auto& graph = doc->getGraph();
        graph.prepareToPlay (sampleRate, blockSize);
        recordOutput (graph, sink);
        deliverPendingMessages();
        graph.rebuildNow();
    }

    /** One block: a sine in, a note now and then; returns the audio that came out. */
    juce::AudioBuffer<float> render (int block)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        // The phase counts samples from block 0, so the sine runs on unbroken from block to block.
        // Channel 1 is one radian ahead of channel 0, which makes swapped channels show up as a
        // difference.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample (ch, i, 0.8f * std::sin (0.05f * (float) (block * blockSize + i) + (float) ch));

        juce::MidiBuffer midi;
        // Channel, note and velocity all follow from the block number, so both projects get the
        // same events: block 9 sends note 49 at velocity 39 on channel 2. The note number stays
        // within MIDI's 127 up to block 87.
        if (block % 3 == 0)
        {
            auto* input = io ("MIDI Input (aggregated)");
            // Anything still queued is dropped first, so the block starts from this one note. The
            // graph must hold a node of this name, as the pointer is used unchecked.
            input->discardQueuedMessages();
            input->queueMessageNow (juce::MidiMessage::noteOn (1 + block % 4, 40 + block, (juce::uint8) (30 + block)));
        }

        deduvave::test::GraphHarness::render (doc->getGraph(), audio, midi);
        return audio;
    }
};

}

// Cuts each entry at its first " @", so "X @12" becomes "X"; an entry without that mark is kept
// whole.
static juce::StringArray bytesOnly (const juce::StringArray& received)
{
    juce::StringArray bytes;
    for (const auto& r : received)
        bytes.add (r.upToFirstOccurrenceOf (" @", false, false));
    return bytes;
}

TEST (RoundTrip, ASavedProjectReloadsEqualAndProcessesExactlyLikeTheOriginal)
{
    DocumentFixture f;
    juce::VST3PluginFormat* vst3 = nullptr;
    juce::PluginDescription zamComp;

    if (vst3Bundle.exists())
    {
        vst3 = new juce::VST3PluginFormat();
        f.formats.addFormat (vst3);
        juce::OwnedArray<juce::PluginDescription> found;
        vst3->findAllTypesForFile (found, vst3Bundle.getFullPathName());
        // An empty name in zamComp later means that no plug-in is available, whether the bundle is
        // absent or the scan found nothing in it.
        if (! found.isEmpty())
            zamComp = *found[0];
    }

    Project original { f.makeDocument() };
    original.configure();
    auto& doc = *original.doc;
    auto& graph = doc.getGraph();

    // Failures here are EXPECTs because gtest's ASSERT macros return without a value and cannot be
    // used in a lambda that returns an id.
    const auto add = [&] (const juce::PluginDescription& d, int x, int y)
    {
        juce::String error;
        auto instance = f.formats.createPluginInstance (d, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << d.name << ": " << error;
        NodeID id;
        EXPECT_TRUE (doc.addFilterCallback (std::move (instance), error, { x, y }, id));
        return id;
    };
    // Each wire gets an explicit colour and tension, so it has more to carry through the file than
    // its two ends.
    const auto wire = [&] (NodeID s, int sc, NodeID d, int dc)
    {
        GraphConnection c ({ s, sc }, { d, dc });
        c.colour = 0xff112233;
        c.tension = 4;
        EXPECT_TRUE (graph.addConnection (c)) << s.uid << ":" << sc << " -> " << d.uid << ":" << dc;
    };

    const auto stereo = [&] (NodeID s, NodeID d)
    {
        wire (s, 0, d, 0);
        wire (s, 1, d, 1);
    };

    const auto midiIn = add (blockTypeNamed (f.formats, "MIDI Input (aggregated)"), 0, 0);
    const auto midiOut = add (blockTypeNamed (f.formats, "MIDI Output (aggregated)"), 0, 500);
    const auto audioIn = add (blockTypeNamed (f.formats, "Audio Input"), 300, 0);
    const auto audioOut = add (blockTypeNamed (f.formats, "Audio Output"), 300, 500);
    const auto transpose = add (blockTypeNamed (f.formats, "MIDI Transposer Up"), 0, 100);
    const auto splitter = add (blockTypeNamed (f.formats, "MIDI Splitter 1x2"), 0, 200);
    const auto velocity = add (blockTypeNamed (f.formats, "MIDI Velocity Amplifier"), 0, 300);
    const auto merger = add (blockTypeNamed (f.formats, "MIDI Merger 2x1"), 0, 400);

    // The MIDI path forks at the splitter and joins again at the merger: one branch goes through
    // the velocity block, the other goes straight across on 4097. A reload that lost or crossed a
    // branch would change what arrives at the output.
    wire (midiIn, 4096, transpose, 4096);
    wire (transpose, 4096, splitter, 4096);
    wire (splitter, 4096, velocity, 4096);
    wire (splitter, 4097, merger, 4097);
    wire (velocity, 4096, merger, 4096);
    wire (merger, 4096, midiOut, 4096);

    // Block settings differ from their defaults, so the round trip must carry state.
    graph.getNodeForId (transpose)->setProperty ("displayName", "Up a fifth", false);
    auto& velocityParameters = graph.getNodeForId (velocity)->getProcessor()->getParameters();
    // Indexes 0 and 2 are used below, so the test stops here if there are fewer than three
    // parameters.
    ASSERT_GE (velocityParameters.size(), 3);
    velocityParameters[0]->setValueNotifyingHost (0.3f);   // lowest velocity about 38
    velocityParameters[2]->setValueNotifyingHost (0.7f);   // velocity factor

    if (zamComp.name.isNotEmpty())
    {
        const auto compA = add (zamComp, 300, 200);
        const auto compB = add (zamComp, 300, 300);
        stereo (audioIn, compA);
        stereo (compA, compB);
        stereo (compB, audioOut);
        wire (compA, 8192, compB, 8192);   // value wires: parameter index and value
        wire (compA, 8193, compB, 8193);
        auto* comp = graph.getNodeForId (compA)->getProcessor();
        comp->getParameters()[0]->setValueNotifyingHost (0.25f);
    }
    else
    {
        std::cout << "[ SKIPPING ] the VST3 part: " << vst3Bundle.getFullPathName()
                  << " is absent (Debian package zam-plugins)" << std::endl;
        // Without the plug-in the input is wired straight to the output, so the audio comparison
        // and the loudness check at the end still have a signal.
        stereo (audioIn, audioOut);
    }

    doc.properties.set ("bpm", 97.5);
    doc.properties.set ("timeSigN", 7);
    doc.properties.set ("timeSigD", 8);
    // This pointer is read again after the reload, so the element has to stay in the list until
    // then.
    auto* preset = doc.presets.elements.add (new GraphHolderDocument::PresetsModel::PresetElement());
    preset->name = "Snapshot";
    preset->uuid = juce::Uuid().toString();
    preset->graphXml = *doc.createXml();
    deliverPendingMessages();

    const auto file = f.folder.getChildFile ("roundtrip.ndg");
    ASSERT_TRUE (doc.saveDocument (file).wasOk());

    Project reloaded { f.makeDocument() };
    reloaded.configure();
    ASSERT_TRUE (f.open (*reloaded.doc, file).wasOk());
    EXPECT_TRUE (reloaded.doc->getLastLoadProblems().isEmpty()) << reloaded.doc->getLastLoadProblems().joinIntoString ("\n");
    deliverPendingMessages();

    // Equal graphs: the same nodes with the same attributes, plug-in state and layout, and
    // the same wires. A block's own state also lists its node properties, which loading
    // has added to, so for blocks the state is compared by behaviour below.
    const auto comparable = [] (GraphHolderDocument& d)
    {
        // The edits below are made on XML freshly created for this call, so the document itself is
        // not altered.
        auto xml = d.createXml();
        juce::String text;
        for (auto* child : xml->getChildIterator())
        {
            if (child->getTagName() == "FILTER")
            {
                auto* plugin = child->getChildByName ("PLUGIN");
                plugin->removeAttribute ("infoUpdateTime");   // a VST3 description says when it was made

                if (plugin->getStringAttribute ("format") == "Internal")
                    child->deleteAllChildElementsWithTagName ("STATE");
            }
            text << child->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()) << "\n";
        }
        // Of the root element, just these attributes are compared. One missing on a single side
        // reads as empty there and so shows up as a difference.
        for (auto* key : { "processingEnabled", "BPM", "timeSigN", "timeSigD" })
            text << key << "=" << xml->getStringAttribute (key) << "\n";
        return text;
    };

    EXPECT_EQ (comparable (*reloaded.doc), comparable (doc));

    // And from there on a save and a load change nothing at all.
    const auto again = f.folder.getChildFile ("again.ndg");
    ASSERT_TRUE (reloaded.doc->saveDocument (again).wasOk());
    auto third = f.makeDocument();
    third->getGraph().setPlayConfigDetails (2, 2, sampleRate, blockSize);
    ASSERT_TRUE (f.open (*third, again).wasOk());
    const auto thirdFile = f.folder.getChildFile ("third.ndg");
    ASSERT_TRUE (third->saveDocument (thirdFile).wasOk());
    const auto withoutInfoTimes = [] (const juce::File& file)
    {
        auto text = file.loadFileAsString();
        // Each pass cuts out one attribute until none is left. The search text is 16 characters
        // long, so i + 16 is where the value starts, and the next quote ends it: with i = 2 and
        // the value "5f", the closing quote is at 20 and the text resumes at 21.
        for (int i; (i = text.indexOf ("infoUpdateTime=\"")) >= 0;)
            text = text.substring (0, i) + text.substring (text.indexOfChar (i + 16, '"') + 1);
        return text;
    };
    EXPECT_EQ (withoutInfoTimes (thirdFile), withoutInfoTimes (again));
    EXPECT_EQ (reloaded.doc->presets.elements.size(), 1);
    EXPECT_EQ (reloaded.doc->presets.elements[0]->graphXml.toString(), preset->graphXml.toString());

    original.prepare();
    reloaded.prepare();

    float loudest = 0.0f;

    for (int block = 0; block < 40; ++block)
    {
        const auto a = original.render (block);
        loudest = juce::jmax (loudest, a.getMagnitude (0, blockSize));
        const auto b = reloaded.render (block);

        // The samples must match exactly, with no tolerance, and the ASSERT stops at the first
        // mismatch instead of reporting up to 20,480 of them.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << " channel " << ch << " sample " << i;

        // Device input stamps its MIDI by arrival time, so where a note lands inside the block
        // follows the wall clock; what the graph made of it must be the same.
        ASSERT_EQ (bytesOnly (original.sink->received), bytesOnly (reloaded.sink->received)) << "block " << block;
    }

    // Two empty lists would also compare equal, so this proves that MIDI came out. Notes go in on
    // 14 of the 40 blocks (0, 3, up to 39).
    EXPECT_GT (original.sink->received.size(), 5);
    EXPECT_GT (loudest, 0.01f);   // audio really went through
    original.doc->getGraph().releaseResources();
    reloaded.doc->getGraph().releaseResources();
}
