/*
 * Tests the format that presents MIDI devices and audio input and output as plugin descriptions,
 * and turns a name and category back into a graph node. Device names go in through
 * setDevicePlugins and come out of getAllTypes as descriptions; the last test sends such a
 * description through a JUCE format manager to get a live instance. Each test builds its own
 * format, so no device list carries over from one to the next.
 */
#include "catalogue/IOPluginFormat.h"
#include "engine/graph/AudioGraphIOProcessor.h"
#include "engine/block/InternalPlugin.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

juce::Array<juce::PluginDescription> listOf (IOPluginFormat& format)
{
    juce::Array<juce::PluginDescription> types;
    format.getAllTypes (types);
    return types;
}

TEST (IOPluginFormat, ListsDevicesInOrderWithTheirFields)
{
    IOPluginFormat format (nullptr);
    format.setDevicePlugins ({ "A", "B" }, { "C" });
    const auto types = listOf (format);

    // Device inputs come first, then device outputs, then the four fixed entries. The name stays
    // the bare device name, which creation takes back, while the (in) or (out) ending appears in
    // descriptiveName alone.
    struct Row { const char* name; const char* descriptiveName; const char* category; };
    const Row expected[] {
        { "A", "A (in)", "MIDI Input" },
        { "B", "B (in)", "MIDI Input" },
        { "C", "C (out)", "MIDI Output" },
        { "MIDI Input (aggregated)", "MIDI Input (aggregated)", "MIDI Input" },
        { "MIDI Output (aggregated)", "MIDI Output (aggregated)", "MIDI Output" },
        { "Audio Input", "Audio Input", "Audio Input" },
        { "Audio Output", "Audio Output", "Audio Output" },
    };
    // A fatal check, since the loop indexes expected by the listing's size and would run past its
    // end if the listing were longer.
    ASSERT_EQ (types.size(), (int) std::size (expected));

    for (int i = 0; i < types.size(); ++i)
    {
        const auto& t = types.getReference (i);
        SCOPED_TRACE (t.name.toStdString());
        EXPECT_EQ (t.name, expected[i].name);
        EXPECT_EQ (t.descriptiveName, expected[i].descriptiveName);
        EXPECT_EQ (t.category, expected[i].category);
        EXPECT_EQ (t.pluginFormatName, "I/O");
        EXPECT_EQ (t.manufacturerName, "Deduvave");
        EXPECT_EQ (t.version, "1.5.3");
        EXPECT_TRUE (t.fileOrIdentifier.isEmpty());
        EXPECT_FALSE (t.isInstrument);
        EXPECT_FALSE (t.hasSharedContainer);
        EXPECT_EQ (t.numInputChannels, 0);
        EXPECT_EQ (t.numOutputChannels, 0);
        EXPECT_EQ (t.lastFileModTime, juce::Time());
        // The id hashes name and category run together, so a device named alike in both directions
        // hashes different text: "A" gives "AMIDI Input" as an input and "AMIDI Output" as an
        // output.
        EXPECT_EQ (t.uniqueId, (t.name + t.category).hashCode());
        EXPECT_EQ (t.deprecatedUid, t.uniqueId);
    }

    // Figures computed by hand.
    EXPECT_EQ (types[5].uniqueId, 1931233280);   // "Audio Input" + "Audio Input"
    // The loop compares against the hash function itself, so these literals are what would notice
    // a change in hashCode. Index 3 is the first entry after the three devices.
    EXPECT_EQ (types[3].uniqueId, 1906502108);   // "MIDI Input (aggregated)" + "MIDI Input"
}

TEST (IOPluginFormat, EdgeListings)
{
    IOPluginFormat format (nullptr);

    // Before any device list: four blank descriptions.
    auto blank = listOf (format);
    ASSERT_EQ (blank.size(), 4);
    for (auto& t : blank)
    {
        EXPECT_TRUE (t.name.isEmpty());
        EXPECT_TRUE (t.category.isEmpty());
        EXPECT_TRUE (t.pluginFormatName.isEmpty());
        EXPECT_EQ (t.uniqueId, 0);
    }

    // Two empty lists are not the same as no call: the four entries now carry their names, with no
    // device entries ahead of them.
    format.setDevicePlugins ({}, {});
    auto none = listOf (format);
    ASSERT_EQ (none.size(), 4);
    EXPECT_EQ (none[0].name, "MIDI Input (aggregated)");
    EXPECT_EQ (none[1].name, "MIDI Output (aggregated)");
    EXPECT_EQ (none[2].name, "Audio Input");
    EXPECT_EQ (none[3].name, "Audio Output");

    // A later call replaces the lists; twin devices give twin entries; appending keeps what was there.
    format.setDevicePlugins ({ "Old" }, { "Old" });
    format.setDevicePlugins ({ "Twin", "Twin" }, {});
    juce::Array<juce::PluginDescription> types;
    types.add (juce::PluginDescription());
    format.getAllTypes (types);
    // One entry already there, two twins, no outputs and four fixed entries make 7, so the first
    // twin sits at index 1.
    ASSERT_EQ (types.size(), 1 + 6);
    EXPECT_EQ (types[1].name, "Twin");
    EXPECT_TRUE (types[1].isDuplicateOf (types[2]));
    EXPECT_EQ (types[3].name, "MIDI Input (aggregated)");
}

TEST (IOPluginFormat, CreatesKindsByCategoryAndAggregatedNodesByName)
{
    IOPluginFormat format (nullptr);

    // kind is the node type expected, or -1 where creation must fail. An aggregated name counts
    // only with its own direction: under "MIDI Output" the aggregated input's name makes an
    // ordinary output node with " (out)" added. "Gone" is created although no device list was set,
    // and "midi input" fails because categories match by case.
    struct Case { const char* name; const char* category; int kind; const char* processorName; };
    const Case cases[] {
        { "MIDI Input (aggregated)", "MIDI Input", AudioGraphIOProcessor::midiAggregatedInputNode, "MIDI Input (aggregated)" },
        { "MIDI Output (aggregated)", "MIDI Output", AudioGraphIOProcessor::midiAggregatedOutputNode, "MIDI Output (aggregated)" },
        { "Gone", "MIDI Input", AudioGraphIOProcessor::midiInputNode, "Gone (in)" },
        { "C", "MIDI Output", AudioGraphIOProcessor::midiOutputNode, "C (out)" },
        { "MIDI Input (aggregated)", "MIDI Output", AudioGraphIOProcessor::midiOutputNode, "MIDI Input (aggregated) (out)" },
        { "Audio Input", "Audio Input", AudioGraphIOProcessor::audioInputNode, "Audio Input" },
        { "Audio Output", "Audio Output", AudioGraphIOProcessor::audioOutputNode, "Audio Output" },
        { "X", "Parameters", -1, "" },
        { "X", "", -1, "" },
        { "Add", "Events", -1, "" },
        { "Gone", "midi input", -1, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " / " + c.category);
        auto instance = format.createInstance (c.name, c.category, 48000.0, 256);
        auto* io = dynamic_cast<AudioGraphIOProcessor*> (instance.get());

        if (c.kind < 0)
        {
            EXPECT_EQ (instance, nullptr);
            EXPECT_EQ (format.getCreationError (c.name, c.category), "Invalid internal filter name");
            continue;
        }

        ASSERT_NE (io, nullptr);
        EXPECT_EQ (io->getType(), c.kind);
        EXPECT_EQ (io->getDeviceName(), c.name);
        EXPECT_EQ (io->getName(), c.processorName);
        EXPECT_EQ (io->getParentGraph(), nullptr);
    }
}

TEST (IOPluginFormat, FormatManagerRoutesEachFormatsDescriptions)
{
    juce::AudioPluginFormatManager manager;
    // The manager takes ownership of the formats added to it, so io is a borrowed pointer that
    // stays valid as long as manager lives.
    auto* io = new IOPluginFormat (nullptr);
    manager.addFormat (new InternalPluginFormat (nullptr));
    manager.addFormat (io);

    io->setDevicePlugins ({ "Keys" }, {});
    juce::Array<juce::PluginDescription> types;
    io->getAllTypes (types);

    juce::String error;
    auto device = manager.createPluginInstance (types[0], 44100.0, 512, error);
    ASSERT_NE (device, nullptr) << error;
    ASSERT_NE (dynamic_cast<AudioGraphIOProcessor*> (device.get()), nullptr);
    EXPECT_EQ (device->getName(), "Keys (in)");

    juce::PluginDescription block = InternalPlugin::getPluginDescription ("MIDI Zones", true, true, {});
    auto internal = manager.createPluginInstance (block, 44100.0, 512, error);
    ASSERT_NE (dynamic_cast<InternalPlugin*> (internal.get()), nullptr) << error;

    juce::PluginDescription parameters = types[0];
    // The copy keeps its format name "I/O", which is what the manager routes by, so the request
    // still reaches this format and fails there on the category.
    parameters.category = "Parameters";
    EXPECT_EQ (manager.createPluginInstance (parameters, 44100.0, 512, error), nullptr);
    EXPECT_EQ (error, "Invalid internal filter name");

    EXPECT_EQ (io->getName(), "I/O");
    EXPECT_FALSE (io->canScanForPlugins());
}

} // namespace
} // namespace deduvave
