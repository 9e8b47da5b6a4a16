// Wires to device channels and ports this machine lacks when a project opens: a project made
// on an eight-channel interface and opened on a two-channel laptop keeps every wire, writes it
// back unchanged (also through presets and undo), and plays through it once the device offers
// the channels again.
#include "document/DocumentFixture.h"
#include "devices/FakeAudioDevices.h"
#include "app/DeviceNodeBinder.h"

#include <set>

namespace deduvave::test
{

namespace
{
    juce::String heldWiresDeviceFilter (int uid, const juce::String& name, const juce::String& category)
    {
        return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"" + juce::String::toHexString (0x4000 + uid).paddedLeft ('0', 32)
             + "\" xAsInt=\"100\" yAsInt=\"" + juce::String (uid * 100) + "\"><PLUGIN name=\"" + name + "\" descriptiveName=\"" + name
             + "\" format=\"I/O\" category=\"" + category + "\" manufacturer=\"Deduvave\" version=\"1.5.3\" file=\"\""
             + " uniqueId=\"0\" isInstrument=\"0\" numInputs=\"0\" numOutputs=\"0\"/></FILTER>\n";
    }

    juce::String heldWiresWire (int from, int fromChannel, int to, int toChannel)
    {
        return "<CONNECTION srcFilter=\"" + juce::String (from) + "\" srcChannel=\"" + juce::String (fromChannel)
             + "\" dstFilter=\"" + juce::String (to) + "\" dstChannel=\"" + juce::String (toChannel) + "\" colour=\"ff"
             + juce::String::toHexString ((juce::int64) 0x102030 * (toChannel + 1) + fromChannel).paddedLeft ('0', 6).getLastCharacters (6)
             + "\" tension=\"" + juce::String (toChannel * 10) + "\"/>\n";
    }

    /** The graph of a project made on an eight-channel interface: "Audio Input" channel 2 into
        "Audio Output" channel 1 (a pair every device has), channel 6 into output channel 2, and
        channel 1 through a Gain into output channels 3 to 8. */
    juce::String eightChannelGraph (const juce::String& inner = {})
    {
        juce::String graph = heldWiresDeviceFilter (1, "Audio Input", "Audio Input")
                           + DocumentFixture::blockFilter (2, juce::String::toHexString (0x4002).paddedLeft ('0', 32), "Gain", "Audio") + "\n"
                           + heldWiresDeviceFilter (3, "Audio Output", "Audio Output")
                           + heldWiresWire (1, 1, 3, 0) + heldWiresWire (1, 5, 3, 1) + heldWiresWire (1, 0, 2, 0);
        for (int channel = 2; channel < 8; ++channel)
            graph += heldWiresWire (2, 0, 3, channel);
        return "<FILTERGRAPH>\n" + graph + inner + "</FILTERGRAPH>\n";
    }

    /** Every wire of a graph element as "from:pin>to:pin colour tension", colours read as numbers. */
    std::set<juce::String> wiresOf (const juce::XmlElement& graph)
    {
        std::set<juce::String> wires;
        for (auto* e : graph.getChildWithTagNameIterator ("CONNECTION"))
            wires.insert (e->getStringAttribute ("srcFilter") + ":" + e->getStringAttribute ("srcChannel") + ">"
                          + e->getStringAttribute ("dstFilter") + ":" + e->getStringAttribute ("dstChannel") + " "
                          + juce::String::toHexString ((juce::int64) juce::Colour::fromString (e->getStringAttribute ("colour")).getARGB())
                          + " " + e->getStringAttribute ("tension"));
        return wires;
    }

    std::set<juce::String> wiresOf (const juce::File& file)
    {
        const auto xml = juce::parseXML (file);
        return xml != nullptr ? wiresOf (*xml) : std::set<juce::String>();
    }

    /** A laptop with two channels each way and an interface with eight, the document's player
        on the manager as the application has it. */
    struct HeldWiresRig
    {
        HeldWiresRig()
            : devices ({ deviceWith ("Laptop", 2), deviceWith ("Interface", 8) })
        {
            devices.setNumChannelsNeeded (2, 2);
            EXPECT_EQ (devices.initialiseDefault(), "");
            f.doc->getPlayer().setProcessor (&f.doc->getGraph());
            devices.addAudioCallback (&f.doc->getPlayer());
            useDevice ("Laptop", 2);
        }

        ~HeldWiresRig()
        {
            devices.removeAudioCallback (&f.doc->getPlayer());
            f.doc->getPlayer().setProcessor (nullptr);
        }

        static FakeDeviceOptions deviceWith (const juce::String& name, int channels)
        {
            FakeDeviceOptions options;
            options.name = name;
            options.inputChannelNames.clear();
            options.outputChannelNames.clear();
            for (int c = 1; c <= channels; ++c)
            {
                options.inputChannelNames.add ("In " + juce::String (c));
                options.outputChannelNames.add ("Out " + juce::String (c));
            }
            return options;
        }

        /** Opens the device with its first `channels` channels each way, as the device setup does. */
        void useDevice (const juce::String& name, int channels)
        {
            auto setup = devices.getAudioDeviceSetup();
            setup.outputDeviceName = setup.inputDeviceName = name;
            setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
            setup.inputChannels.clear();
            setup.outputChannels.clear();
            setup.inputChannels.setRange (0, channels, true);
            setup.outputChannels.setRange (0, channels, true);
            ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
            settle();
        }

        void settle()
        {
            auto& graph = f.doc->getGraph();
            ASSERT_TRUE (pumpUntil ([&] { return graph.isPreparedToRender() && graph.getPendingChangeCount() == 0; }, 10000));
            deliverPendingMessages();
        }

        GraphNode* node (const juce::String& name) const
        {
            for (auto* n : f.doc->getGraph().getNodes())
                if (n->getProcessor()->getName() == name)
                    return n;
            return nullptr;
        }

        /** One device callback with input channel c carrying (c + 1) / 10; the level of each output. */
        std::vector<float> play()
        {
            auto* device = devices.fakeDevice();
            const int ins = device->getActiveInputChannels().countNumberOfSetBits();
            const int outs = device->getActiveOutputChannels().countNumberOfSetBits();
            constexpr int samples = 64;
            juce::AudioBuffer<float> in (ins, samples), out (outs, samples);
            for (int c = 0; c < ins; ++c)
                juce::FloatVectorOperations::fill (in.getWritePointer (c), (float) (c + 1) / 10.0f, samples);
            out.clear();
            device->processInto (in, out, samples);
            std::vector<float> levels;
            for (int c = 0; c < outs; ++c)
                levels.push_back (out.getRMSLevel (c, 0, samples));
            return levels;
        }

        std::set<juce::String> graphWires() const   { return wiresOf (*f.doc->createXml()); }

        DocumentFixture f;
        TestDeviceManager devices;
    };

    const std::vector<float> laptopSound { 0.2f, 0.0f };
    const std::vector<float> interfaceSound { 0.2f, 0.6f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f };

    void expectSound (const std::vector<float>& heard, const std::vector<float>& expected, const juce::String& where)
    {
        ASSERT_EQ (heard.size(), expected.size()) << where;
        for (size_t c = 0; c < heard.size(); ++c)
            EXPECT_NEAR (heard[c], expected[c], 1.0e-5f) << where << ", output channel " << c + 1;
    }
}

/** Opened on the laptop: the output node has two pins, yet every wire is kept; the saved file
    holds exactly the wires written, nothing is reported as left out, and on the interface all
    of them carry audio through the graph. */
TEST (HeldDeviceWires, OpenedOnFewerChannelsSavedUnchangedAndPlayedOnMore)
{
    HeldWiresRig rig;
    auto& f = rig.f;
    const auto written = f.writeFile ("interface.ndg", eightChannelGraph());
    ASSERT_EQ (wiresOf (written).size(), 9u);

    ASSERT_TRUE (f.open (*f.doc, written).wasOk());
    rig.settle();
    EXPECT_TRUE (f.doc->getLastLoadProblems().isEmpty()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    ASSERT_NE (rig.node ("Audio Output"), nullptr);
    EXPECT_EQ (rig.node ("Audio Output")->getPinCounts().audioIns, 2);
    EXPECT_EQ (rig.node ("Audio Input")->getPinCounts().audioOuts, 2);
    EXPECT_EQ (f.doc->getGraph().getConnections().size(), 9u);
    expectSound (rig.play(), laptopSound, "on the laptop");

    const auto saved = f.folder.getChildFile ("saved-on-laptop.ndg");
    ASSERT_TRUE (f.doc->saveDocument (saved).wasOk());
    EXPECT_EQ (wiresOf (saved), wiresOf (written));

    // Back on the interface, and opened again from the saved file: every wire plays.
    rig.useDevice ("Interface", 8);
    EXPECT_EQ (rig.node ("Audio Output")->getPinCounts().audioIns, 8);
    expectSound (rig.play(), interfaceSound, "on the interface, as opened on the laptop");

    ASSERT_TRUE (f.open (*f.doc, saved).wasOk());
    rig.settle();
    EXPECT_EQ (rig.graphWires(), wiresOf (written));
    expectSound (rig.play(), interfaceSound, "on the interface, saved on the laptop");
}

/** A preset recall and an undo restore the graph through another path than opening: the
    wires waiting for channels stay, whether the project was opened on the laptop or the
    device lost its channels while it was open. A preset stored in the file keeps them too. */
TEST (HeldDeviceWires, PresetsAndUndoKeepTheWaitingWires)
{
    const auto preset = "<FilterPresets><FilterPreset FilterPresetName=\"Stage\" Uuid=\"" + juce::Uuid().toString() + "\">"
                      + eightChannelGraph() + "</FilterPreset></FilterPresets>\n";

    for (const bool openedOnInterface : { false, true })
    {
        SCOPED_TRACE (openedOnInterface ? "opened on the interface, then the laptop" : "opened on the laptop");
        HeldWiresRig rig;
        auto& f = rig.f;
        const auto written = f.writeFile ("presets.ndg", eightChannelGraph (preset));
        const auto expected = wiresOf (written);
        if (openedOnInterface)
            rig.useDevice ("Interface", 8);
        ASSERT_TRUE (f.open (*f.doc, written).wasOk());
        rig.settle();
        if (openedOnInterface)
            rig.useDevice ("Laptop", 2);
        ASSERT_EQ (rig.graphWires(), expected);

        // An undo step: the snapshot taken before an edit is restored.
        const auto snapshot = f.doc->createXml();
        EXPECT_EQ (wiresOf (*snapshot), expected);
        f.doc->getGraph().removeConnection ({ { NodeID (1), 1 }, { NodeID (3), 0 } });
        deliverPendingMessages();
        f.doc->restoreFromXmlPreserving (*snapshot, {});
        rig.settle();
        EXPECT_EQ (rig.graphWires(), expected) << "after the undo";
        EXPECT_TRUE (f.doc->getLastLoadProblems().isEmpty()) << f.doc->getLastLoadProblems().joinIntoString ("\n");

        // The preset the file holds, recalled on the laptop.
        ASSERT_EQ (f.doc->presets.elements.size(), 1);
        const auto& stage = *f.doc->presets.elements[0];
        EXPECT_EQ (wiresOf (stage.graphXml), expected);
        f.doc->restoreFromXmlPreserving (stage.graphXml, stage.uuid);
        rig.settle();
        EXPECT_EQ (rig.graphWires(), expected) << "after the recall";
        expectSound (rig.play(), laptopSound, "on the laptop");

        const auto saved = f.folder.getChildFile ("presets-saved.ndg");
        ASSERT_TRUE (f.doc->saveDocument (saved).wasOk());
        const auto savedXml = juce::parseXML (saved);
        ASSERT_NE (savedXml, nullptr);
        EXPECT_EQ (wiresOf (*savedXml), expected);
        auto* savedPreset = savedXml->getChildByName ("FilterPresets");
        ASSERT_NE (savedPreset, nullptr);
        ASSERT_NE (savedPreset->getChildByName ("FilterPreset"), nullptr);
        ASSERT_NE (savedPreset->getChildByName ("FilterPreset")->getChildByName ("FILTERGRAPH"), nullptr);
        EXPECT_EQ (wiresOf (*savedPreset->getChildByName ("FilterPreset")->getChildByName ("FILTERGRAPH")), expected);

        rig.useDevice ("Interface", 8);
        expectSound (rig.play(), interfaceSound, "on the interface");
    }
}

/** What stays strict: a wire to a pin no device can give a node (a Gain's fifth input, an
    output of the output node, a value pin of it, a MIDI pin of an audio node) is left out and
    reported. */
TEST (HeldDeviceWires, OnlyAudioChannelsOfTheDeviceNodesWait)
{
    HeldWiresRig rig;
    auto& f = rig.f;
    const auto text = eightChannelGraph (heldWiresWire (1, 0, 2, 4) + heldWiresWire (2, 0, 3, (int) valueSignal)
                                         + heldWiresWire (1, (int) midiSignal, 3, 0) + heldWiresWire (3, 9, 2, 0));
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("strict.ndg", text)).wasOk());
    rig.settle();
    EXPECT_EQ (f.doc->getLastLoadProblems().size(), 4) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    EXPECT_EQ (rig.graphWires(), wiresOf (*juce::parseXML (eightChannelGraph())));

    // Nor does the graph take such a wire from an edit; the interface's channels it does.
    auto& graph = f.doc->getGraph();
    EXPECT_FALSE (graph.addConnection ({ { NodeID (2), 0 }, { NodeID (2), 0 } }));
    EXPECT_FALSE (graph.addConnection ({ { NodeID (1), 0 }, { NodeID (2), 3 } }));
    EXPECT_FALSE (graph.addConnection ({ { NodeID (3), 3 }, { NodeID (2), 0 } }));
    EXPECT_FALSE (graph.canConnect (graph.getNodeForId (NodeID (1)), 7, graph.getNodeForId (NodeID (3)), 7));
    EXPECT_TRUE (graph.addConnection ({ { NodeID (1), 7 }, { NodeID (3), 7 } }));
    EXPECT_TRUE (graph.waitsForDeviceChannel ({ { NodeID (1), 7 }, { NodeID (3), 7 } }));
    EXPECT_FALSE (graph.waitsForDeviceChannel ({ { NodeID (1), 1 }, { NodeID (3), 0 } }));
}

/** MIDI device nodes of ports this machine does not have: the nodes and their wires survive
    open, save and open again, and play once the ports are there and ticked. */
TEST (HeldDeviceWires, MidiNodesOfAbsentPortsKeepTheirWires)
{
    DocumentFixture f;
    const auto text = "<FILTERGRAPH>\n" + heldWiresDeviceFilter (1, "Stage Keys Absent", "MIDI Input")
                    + DocumentFixture::blockFilter (2, juce::String::toHexString (0x4002).paddedLeft ('0', 32), "MIDI Transposer Up", "MIDI") + "\n"
                    + heldWiresDeviceFilter (3, "Stage Synth Absent", "MIDI Output")
                    + heldWiresDeviceFilter (4, "MIDI Output (aggregated)", "MIDI Output")
                    + heldWiresWire (1, (int) midiSignal, 2, (int) midiSignal) + heldWiresWire (2, (int) midiSignal + 11, 3, (int) midiSignal)
                    + heldWiresWire (1, (int) midiSignal, 4, (int) midiSignal) + "</FILTERGRAPH>\n";
    const auto written = f.writeFile ("ports.ndg", text);
    ASSERT_EQ (wiresOf (written).size(), 3u);

    auto file = written;
    std::unique_ptr<GraphHolderDocument> doc;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("open " + juce::String (round + 1));
        doc = f.makeDocument();
        ASSERT_TRUE (f.open (*doc, file).wasOk());
        EXPECT_TRUE (doc->getLastLoadProblems().isEmpty()) << doc->getLastLoadProblems().joinIntoString ("\n");
        EXPECT_EQ (DocumentFixture::nodeNames (doc->getGraph()),
                   "[Stage Keys Absent (in)], [MIDI Transposer Up], [Stage Synth Absent (out)], [MIDI Output (aggregated)]");
        file = f.folder.getChildFile ("ports-" + juce::String (round) + ".ndg");
        ASSERT_TRUE (doc->saveDocument (file).wasOk());
        EXPECT_EQ (wiresOf (file), wiresOf (written));
    }

    // The ports come (the interface plugged in) and are ticked: a note goes through the
    // transposer's octave to its own node, and as played through the aggregated output.
    TestDeviceManager devices ({ HeldWiresRig::deviceWith ("Laptop", 2) });
    ASSERT_EQ (devices.initialiseDefault(), "");
    doc->getPlayer().setProcessor (&doc->getGraph());
    devices.addAudioCallback (&doc->getPlayer());
    DeviceNodeBinder binder (doc->getGraph(), devices);
    ASSERT_TRUE (devices.midiPorts->createInput ("Stage Keys Absent"));
    ASSERT_TRUE (devices.midiPorts->createOutput ("Stage Synth Absent"));
    devices.setMidiInputEnabled ("Stage Keys Absent", true);
    devices.setMidiOutputEnabled ("Stage Synth Absent", true);
    auto& graph = doc->getGraph();
    ASSERT_TRUE (pumpUntil ([&] { return graph.isPreparedToRender() && graph.getPendingChangeCount() == 0; }, 10000));
    deliverPendingMessages();

    devices.midiPorts->sendToInput ("Stage Keys Absent", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    std::vector<juce::MidiMessage> heard;
    ASSERT_TRUE (pumpUntil ([&]
    {
        devices.fakeDevice()->process (64);
        for (auto& m : devices.midiPorts->readOutput ("Stage Synth Absent"))
            heard.push_back (m);
        return heard.size() >= 2;
    }, 10000)) << heard.size() << " messages heard";
    std::multiset<int> notes;
    for (auto& m : heard)
        notes.insert (m.isNoteOn() ? m.getNoteNumber() : -1);
    EXPECT_EQ (notes, (std::multiset<int> { 60, 72 }));

    devices.removeAudioCallback (&doc->getPlayer());
    doc->getPlayer().setProcessor (nullptr);
}

} // namespace deduvave::test
