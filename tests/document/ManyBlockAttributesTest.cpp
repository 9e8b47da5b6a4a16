// Blocks written by hand with as many attributes of names unknown to them as a block may hold
// open whole, keep every one and save them back. How long they take is measured in
// bench/HostileFileBench.cpp.

#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "document/ProjectFile.h"

#include <string>

using namespace deduvave;
using namespace deduvave::test;

TEST (ManyBlockAttributes, BlocksOfTheMostUnknownAttributesOpenAndKeepThemAll)
{
    DocumentFixture f;
    auto& doc = *f.doc;

    // As many names of its own as a block takes (the rest of the cap is room for the
    // program's keys), on many blocks: a search among the names before each took 0.17 s a block.
    constexpr int numBlocks = 60, numNames = ProjectFile::maxAttributesPerElement - 256;
    std::string names;
    for (int i = 0; i < numNames; ++i)
        names += " setting" + std::to_string (i) + "=\"" + std::to_string (i % 7) + "\"";

    const auto plugin = blockTypeNamed (f.formats, "Constant").createXml()
                            ->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()).toStdString();
    std::string text = "<FILTERGRAPH>";
    for (int uid = 1; uid <= numBlocks; ++uid)
        text += "<FILTER uid=\"" + std::to_string (uid) + "\" uuid=\"u" + std::to_string (uid) + "\"" + names + ">" + plugin + "</FILTER>";
    text += "</FILTERGRAPH>";

    const auto file = f.folder.getChildFile ("many-attributes.ndg");
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    const auto opened = f.open (doc, file);
    deliverPendingMessages();

    ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
    EXPECT_TRUE (doc.getLastLoadProblems().isEmpty()) << doc.getLastLoadProblems().joinIntoString ("\n");
    ASSERT_EQ (doc.getGraph().getNumNodes(), numBlocks);

    for (auto* node : doc.getGraph().getNodes())
    {
        int kept = 0;
        for (int i = 0; i < numNames; ++i)
            kept += node->getProperty ("setting" + juce::String (i)).toString() == juce::String (i % 7) ? 1 : 0;

        EXPECT_EQ (kept, numNames) << "block " << node->nodeID.uid;
        EXPECT_EQ (node->getProperty ("uuid").toString(), "u" + juce::String (node->nodeID.uid));
    }

    // Saved, every name comes back on every block.
    const auto saved = f.folder.getChildFile ("saved.ndg");
    ASSERT_TRUE (doc.saveDocument (saved).wasOk());
    auto again = f.makeDocument();
    ASSERT_TRUE (f.open (*again, saved).wasOk());
    ASSERT_EQ (again->getGraph().getNumNodes(), numBlocks);
    EXPECT_EQ (again->getGraph().getNodes().getLast()->getProperty ("setting" + juce::String (numNames - 1)).toString(),
               juce::String ((numNames - 1) % 7));
    EXPECT_EQ (DocumentFixture::graphText (*again), DocumentFixture::graphText (doc));
}

TEST (ManyBlockAttributes, ABlockReadsEachAttributeAsTheElementHoldsItInItsOrder)
{
    DocumentFixture f;
    auto& doc = *f.doc;

    // Read in one pass, the attributes come as the file gives them: one given twice keeps the
    // value given last, and a name that starts "base64:" keeps its name and its text (the
    // library's set of named values would decode it under another name).
    const auto encoded = juce::MemoryBlock ("abc", 3).toBase64Encoding();
    std::string names;
    for (int i = 0; i < 1500; ++i)
        names += " setting" + std::to_string (i) + "=\"" + std::to_string (i % 7) + "\"";

    const auto plugin = blockTypeNamed (f.formats, "Constant").createXml()
                            ->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()).toStdString();
    const auto text = "<FILTERGRAPH><FILTER uid=\"1\" uuid=\"u1\" twice=\"first\"" + names + " base64:blob=\""
                    + encoded.toStdString() + "\" note=\"a &amp; b\" twice=\"last\">" + plugin + "</FILTER></FILTERGRAPH>";
    const auto file = f.folder.getChildFile ("attributes.ndg");
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    ASSERT_TRUE (f.open (doc, file).wasOk());
    EXPECT_TRUE (doc.getLastLoadProblems().isEmpty()) << doc.getLastLoadProblems().joinIntoString ("\n");
    ASSERT_EQ (doc.getGraph().getNumNodes(), 1);
    auto& node = *doc.getGraph().getNodes().getFirst();

    int kept = 0;
    for (int i = 0; i < 1500; ++i)
        kept += node.getProperty ("setting" + juce::String (i)).toString() == juce::String (i % 7) ? 1 : 0;

    EXPECT_EQ (kept, 1500);
    EXPECT_EQ (node.getProperty ("twice").toString(), "last");
    EXPECT_EQ (node.getProperty ("base64:blob").toString(), encoded);
    EXPECT_TRUE (node.getProperty ("blob").isVoid());
    EXPECT_EQ (node.getProperty ("note").toString(), "a & b");
    EXPECT_EQ (node.getProperty ("uuid").toString(), "u1");
}
