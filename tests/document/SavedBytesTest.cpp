#include "document/DocumentFixture.h"
#include "document/FakeHostedFormat.h"
#include "support/BuildFolders.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
juce::File savedBytesFixture (const juce::String& name)
{
    return test::sourceFolder().getChildFile ("tests/document/fixtures").getChildFile (name);
}

/** Saves the document and compares what it wrote with the fixture, byte for byte. */
void expectSavedAs (DocumentFixture& f, const juce::String& expectedFixture)
{
    const auto saved = f.folder.getChildFile ("saved.ndg");
    ASSERT_TRUE (f.doc->saveDocument (saved).wasOk());
    juce::MemoryBlock bytes, expected;
    ASSERT_TRUE (saved.loadFileAsData (bytes));
    ASSERT_TRUE (savedBytesFixture (expectedFixture).loadFileAsData (expected));

    EXPECT_EQ (bytes.toString(), expected.toString());
    EXPECT_TRUE (bytes == expected);
}
}

/** A save writes exactly the bytes the writer that built each element before writing it wrote
    for the same project ("rich-saved.ndg" was saved by that writer from "rich.ndg"): the example
    project with a macro holding a port, a constant wired to it, labels, a note and tab texts
    that need escaping and wrapping (quotes, '&', '<', line breaks, an accent, an emoji), window
    keys, document properties, tabs and a preset. */
TEST (SavedBytes, ARichProjectSavesToTheSameBytesAsBefore)
{
    DocumentFixture f;
    ASSERT_TRUE (f.open (*f.doc, savedBytesFixture ("rich.ndg")).wasOk());
    ASSERT_EQ (f.doc->getGraph().getNumNodes(), 12);
    ASSERT_EQ (f.doc->presets.elements.size(), 1);
    expectSavedAs (f, "rich-saved.ndg");
}

/** A hosted plug-in's "PLUGIN" element carries what the library's own description XML carries,
    attribute for attribute, for descriptions of every odd shape. */
TEST (SavedBytes, AHostedPluginsDescriptionIsWrittenAsTheLibraryWritesIt)
{
    DocumentFixture f;
    std::vector<juce::PluginDescription> cases;
    const auto add = [&] (std::function<void (juce::PluginDescription&)> change)
    {
        auto d = f.fake->describe ("P" + juce::String ((int) cases.size()));
        change (d);
        cases.push_back (d);
    };
    add ([] (auto&) {});
    add ([] (auto& d) { d.descriptiveName = "Longer name, \"quoted\" & <odd>"; });
    add ([] (auto& d) { d.uniqueId = -1; d.deprecatedUid = std::numeric_limits<int>::min(); });
    add ([] (auto& d) { d.lastFileModTime = juce::Time (1700000000123); d.lastInfoUpdateTime = juce::Time (1800000000456); });
    add ([] (auto& d) { d.isInstrument = true; d.numInputChannels = 0; d.numOutputChannels = 64; d.hasSharedContainer = true; });
    add ([] (auto& d) { d.version = "1.2.3-\u00e9"; d.manufacturerName = {}; d.category = "Synth|Pad"; d.hasARAExtension = true; });

    for (const auto& d : cases)
    {
        NodeID id;
        ASSERT_TRUE (f.doc->addFilterCallback (std::make_unique<FakeFormatInstance> (d, f.fake->instancesAlive), {}, { 10, 10 }, id));
    }

    const auto saved = f.folder.getChildFile ("hosted.ndg");
    ASSERT_TRUE (f.doc->saveDocument (saved).wasOk());
    const auto root = juce::parseXML (saved);
    ASSERT_NE (root, nullptr);

    size_t seen = 0;
    for (auto* filter : root->getChildWithTagNameIterator ("FILTER"))
    {
        auto* plugin = filter->getChildByName ("PLUGIN");
        ASSERT_NE (plugin, nullptr);
        for (const auto& d : cases)
        {
            if (plugin->getStringAttribute ("name") != d.name)
                continue;
            ++seen;
            const auto expected = d.createXml();
            ASSERT_EQ (plugin->getNumAttributes(), expected->getNumAttributes()) << d.name;
            for (int i = 0; i < expected->getNumAttributes(); ++i)
            {
                EXPECT_EQ (plugin->getAttributeName (i), expected->getAttributeName (i)) << d.name;
                EXPECT_EQ (plugin->getAttributeValue (i), expected->getAttributeValue (i)) << d.name << " " << expected->getAttributeName (i);
            }
        }
    }
    EXPECT_EQ (seen, cases.size());
}

/** The same for a project of every block type this build makes (but "MIDI Curve", whose state
    alone is a third of a megabyte), the device nodes, wires of every kind between them and a
    preset: "every-kind.ndg" is what the writer that copied each block's description and
    properties wrote for it. A save of it is the same bytes. */
TEST (SavedBytes, EveryKindOfBlockSavesToTheSameBytesAsBefore)
{
    DocumentFixture f;
    ASSERT_TRUE (f.open (*f.doc, savedBytesFixture ("every-kind.ndg")).wasOk());
    ASSERT_GE (f.doc->getGraph().getNumNodes(), 100);
    ASSERT_EQ (f.doc->presets.elements.size(), 1);
    expectSavedAs (f, "every-kind.ndg");
}
