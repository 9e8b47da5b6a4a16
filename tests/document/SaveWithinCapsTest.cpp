// A save never writes a file the program then refuses to open. Whatever a project came to hold
// (block states naming more properties than a file may name, names just under the file's caps
// to which the save adds its own, a state or a whole project larger than a file may hold), the
// file keeps within the open's caps, the user is told what was left out, and the saved file
// reopens to the same graph.
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "document/ProjectFile.h"
#include "formats/FileLimits.h"

#include <string>

using namespace deduvave;
using namespace deduvave::test;

namespace save_within_caps_test
{
namespace
{
    std::string attributes (int first, int count, const std::string& prefix)
    {
        std::string text;
        for (int i = first; i < first + count; ++i)
            text += " " + prefix + std::to_string (i) + "=\"" + std::to_string (i % 7) + "\"";
        return text;
    }

    /** A "Constant" whose state names `numNames` properties from p<first> on, and whose element
        holds the attributes given. */
    std::string constant (DocumentFixture& f, int uid, int firstName, int numNames, const std::string& attributesOfElement = {})
    {
        const auto plugin = blockTypeNamed (f.formats, "Constant").createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
        const auto state = DocumentFixture::stateText ("<PLUGINSETTINGSConstant><PROPERTIES" + attributes (firstName, numNames, "p")
                                                       + "/></PLUGINSETTINGSConstant>");
        return "<FILTER uid=\"" + std::to_string (uid) + "\" uuid=\"u" + std::to_string (uid) + "\"" + attributesOfElement + ">" + plugin.toStdString()
             + "<STATE>" + state.toStdString() + "</STATE></FILTER>";
    }

    /** Tabs naming `count` attributes, one on each. */
    std::string tabsNaming (int count)
    {
        std::string s = "<TABS>";
        for (int i = 0; i < count; ++i)
            s += "<TAB t" + std::to_string (i) + "=\"1\"/>";
        return s + "</TABS>";
    }

    /** The document's project element without its tabs: what the graph is. */
    juce::String graphWithoutTabs (GraphHolderDocument& doc)
    {
        const auto saved = doc.tabsXml;
        doc.tabsXml = juce::XmlElement ("emptyNotInitializedTabsXml");
        const auto text = DocumentFixture::graphText (doc);
        doc.tabsXml = saved;
        return text;
    }

    juce::String bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes.toString();
    }
}

TEST (SaveWithinCaps, WhatAnOpenAcceptsSavesToAFileThatOpensToTheSameGraph)
{
    constexpr int names = ProjectFile::maxAttributeNames, perElement = ProjectFile::maxAttributesPerElement;

    const struct
    {
        const char* name;
        std::function<std::string (DocumentFixture&)> project;
        juce::String toldOf;   // what the save's report names; empty: nothing left out
        bool graphKept = true;  // the block states keep what the file's elements leave out
    } cases[] {
        { "a block of few names", [] (DocumentFixture& f) { return "<FILTERGRAPH>" + constant (f, 1, 0, 3) + "</FILTERGRAPH>"; }, {} },
        // Each state opens (a state's names are not the file's, and a state holds at most as
        // many as an element), but written as the blocks' attributes they would be 10,000
        // names in one file.
        { "five blocks whose states name 2,000 properties each", [] (DocumentFixture& f)
          {
              std::string s = "<FILTERGRAPH>";
              for (int b = 0; b < 5; ++b)
                  s += constant (f, b + 1, b * 2000, 2000);
              return s + "</FILTERGRAPH>";
          }, "attributes of \"Constant\" block 5: a project file holds at most " + juce::String (names) + " different attribute names" },
        // The state's properties and the element's own names, each within its cap, together
        // more than an element may hold.
        { "a block whose state and element name 3,000 properties", [=] (DocumentFixture& f)
          {
              return "<FILTERGRAPH>" + constant (f, 1, 0, 2000, attributes (0, 1000, "q")) + "</FILTERGRAPH>";
          }, "attributes of \"Constant\" block 1: an element holds at most " + juce::String (perElement) + " attributes", false },
        // Just under the cap on names: the save's own keys would take the file over it.
        { "tabs of as many names as a file may hold, and a block", [=] (DocumentFixture& f)
          {
              return "<FILTERGRAPH>" + constant (f, 1, 0, 1) + tabsNaming (names - 40) + "</FILTERGRAPH>";
          }, "the workspace tabs" },
    };

    for (const auto& c : cases)
    {
        DocumentFixture f;
        auto& doc = *f.doc;
        doc.getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);
        const auto file = f.writeFile ("project.ndg", c.project (f));
        ASSERT_TRUE (f.open (doc, file).wasOk()) << c.name;
        deliverPendingMessages();

        const auto saved = f.folder.getChildFile ("saved.ndg"), savedAgain = f.folder.getChildFile ("saved-again.ndg");
        ASSERT_TRUE (doc.saveDocument (saved).wasOk()) << c.name;
        const auto told = f.alerts.joinIntoString ("\n");
        f.alerts.clear();

        if (c.toldOf.isEmpty())
        {
            EXPECT_TRUE (told.isEmpty()) << c.name << ": " << told;
        }
        else
            EXPECT_TRUE (told.startsWith ("Some of the project was left out of the file: Left out ") && told.contains (c.toldOf))
                << c.name << ": " << told;

        auto again = f.makeDocument();
        again->getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);
        const auto reopened = f.open (*again, saved);
        ASSERT_TRUE (reopened.wasOk()) << c.name << ": the saved project is refused: " << reopened.getErrorMessage();
        deliverPendingMessages();

        if (c.graphKept)
        {
            EXPECT_EQ (graphWithoutTabs (*again), graphWithoutTabs (doc)) << c.name;
        }

        // What was saved saves again to the same bytes: nothing more is lost.
        ASSERT_TRUE (again->saveDocument (savedAgain).wasOk()) << c.name;
        EXPECT_EQ (bytesOf (savedAgain), bytesOf (saved)) << c.name;
        f.alerts.clear();
    }
}

// Names are counted by their text. The save writes a preset's keys from texts of its own; the
// same names on the workspace tabs, held apart from those, are no more names of the file: a
// project just under the cap that holds them in both places saves whole.
TEST (SaveWithinCaps, ANameHeldInTwoPlacesCountsOnceAndAProjectAtTheCapSavesWhole)
{
    const std::vector<std::string> presetKeys { "FilterPresetName", "WithPreload", "WithStatePreload", "Uuid", "PlayingStatus" };

    /** Whether the project saves whole: a block, a preset, and tabs naming t0 to t<count - 1>
        (after the preset's keys, when asked). */
    const auto savesWhole = [&presetKeys] (int count, bool presetKeysOnTabs)
    {
        DocumentFixture f;
        std::string tabs = "<TABS>";
        if (presetKeysOnTabs)
            for (const auto& key : presetKeys)
                tabs += "<TAB " + key + "=\"1\"/>";
        for (int i = 0; i < count; ++i)
            tabs += "<TAB t" + std::to_string (i) + "=\"1\"/>";

        const auto file = f.writeFile ("project.ndg", "<FILTERGRAPH>" + constant (f, 1, 0, 1) + tabs + "</TABS>"
                                       "<FilterPresets><FilterPreset FilterPresetName=\"Stage\" Uuid=\"p1\"><FILTERGRAPH>"
                                       + constant (f, 1, 0, 1) + "</FILTERGRAPH></FilterPreset></FilterPresets></FILTERGRAPH>");
        EXPECT_TRUE (f.open (*f.doc, file).wasOk());
        EXPECT_TRUE (f.doc->saveDocument (f.folder.getChildFile ("saved.ndg")).wasOk());
        return f.alerts.isEmpty();
    };

    // The most tab names with which the project saves whole: one more is left out. The save's
    // own names take the file over the cap at 40 under it.
    int whole = ProjectFile::maxAttributeNames - 400, notWhole = ProjectFile::maxAttributeNames - 40;
    ASSERT_TRUE (savesWhole (whole, false));
    ASSERT_FALSE (savesWhole (notWhole, false));

    while (notWhole - whole > 1)
    {
        const auto middle = (whole + notWhole) / 2;
        (savesWhole (middle, false) ? whole : notWhole) = middle;
    }

    EXPECT_TRUE (savesWhole (whole, true));
    EXPECT_FALSE (savesWhole (whole + 1, true));
}

// A hosted plug-in's state beyond what a block state may hold would make the whole file
// refused: it is left out, the rest saved, and the user told; a project beyond the size of a
// project file is not saved at all, and the file it would have replaced stays.
TEST (SaveWithinCaps, AStateOrAProjectTooLargeForAFileIsNeverWrittenAsOneTheOpenRefuses)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    const auto stateLimit = FileLimits::maxBytes (FileLimits::Kind::state);

    const auto addFake = [&] (const juce::String& name, juce::int64 stateBytes)
    {
        NodeID id;
        auto instance = std::make_unique<FakeFormatInstance> (f.fake->describe (name), f.fake->instancesAlive);
        instance->stateText = juce::String::repeatedString ("s", (int) stateBytes);
        EXPECT_TRUE (doc.addFilterCallback (std::move (instance), {}, { 10, 10 }, id));
        return id;
    };

    addFake ("Small", 10);
    const auto large = addFake ("Large", stateLimit + 1);

    const auto saved = f.folder.getChildFile ("saved.ndg");
    ASSERT_TRUE (doc.saveDocument (saved).wasOk());
    EXPECT_EQ (f.alerts, juce::StringArray ("Some of the project was left out of the file: Left out the state of \"Large\" block "
                                            + juce::String (large.uid) + ": it is larger than " + FileLimits::sizeText (stateLimit)
                                            + ", the most a block state may hold"));

    auto again = f.makeDocument();
    ASSERT_TRUE (f.open (*again, saved).wasOk());
    EXPECT_EQ (DocumentFixture::nodeNames (again->getGraph()), DocumentFixture::nodeNames (doc.getGraph()));
    const auto before = bytesOf (saved);

    // Three states just within the limit take the text past the size of a project file.
    for (int i = 0; i < 3; ++i)
        addFake ("Within " + juce::String (i), stateLimit - 1);

    const auto result = doc.saveDocument (saved);
    EXPECT_EQ (result.getErrorMessage(), "Couldn't write to the file: the project takes more than "
                                         + FileLimits::sizeText (FileLimits::maxBytes (FileLimits::Kind::project))
                                         + ", the most a project file may hold");
    EXPECT_EQ (bytesOf (saved), before);
}

} // namespace save_within_caps_test
