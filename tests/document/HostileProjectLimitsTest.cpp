// Hostile and huge projects written by hand in shapes the other hostile-file tests do not take:
// many attributes on one block, macros nested deep or inside each other, huge preset and tab
// lists, many wires at one pin, long labels, many texts nested just under the limit.

#include "app/lv2/Lv2PluginFormat.h"
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "document/ProjectFile.h"
#include "engine/properties/NodeProperties.h"
#include "support/AllocationCounter.h"
#include "support/SpecialFiles.h"
#include "ui/structure/ProcessingBlockComponent.h"

#include <fcntl.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace deduvave;
using namespace deduvave::test;

namespace hostile_project_limits_test
{

namespace
{
std::string filter (DocumentFixture& f, const juce::String& type, int uid, const std::string& attributes = {},
                    const std::string& inner = {})
{
    static std::map<juce::String, std::string> plugins;
    auto& plugin = plugins[type];
    if (plugin.empty())
        plugin = blockTypeNamed (f.formats, type).createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()).toStdString();
    return "<FILTER uid=\"" + std::to_string (uid) + "\" uuid=\"u" + std::to_string (uid) + "\" " + attributes + ">" + plugin + inner + "</FILTER>";
}

std::string wire (int src, int srcChannel, int dst, int dstChannel, const std::string& more = {})
{
    return "<CONNECTION srcFilter=\"" + std::to_string (src) + "\" srcChannel=\"" + std::to_string (srcChannel) + "\" dstFilter=\""
         + std::to_string (dst) + "\" dstChannel=\"" + std::to_string (dstChannel) + "\" " + more + "/>";
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

juce::File writeBytes (const juce::File& file, const std::string& bytes)
{
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    return file;
}
}

namespace
{
/** Opens a file, saves it, opens the saved file and saves that: how long the first open took,
    and whether the reopened graph and the second file are the first ones. */
struct OpenSaveReopen
{
    OpenSaveReopen (DocumentFixture& f, GraphHolderDocument& doc, const juce::File& file)
    {
        const auto started = std::chrono::steady_clock::now();
        opened = f.open (doc, file);
        openSeconds = secondsSince (started);
        deliverPendingMessages();

        if (opened.failed())
            return;

        const auto saved = f.folder.getChildFile ("saved.ndg"), savedAgain = f.folder.getChildFile ("saved-again.ndg");
        auto again = f.makeDocument();
        again->getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);
        saveOk = doc.saveDocument (saved).wasOk();
        savedBytes = saved.getSize();
        reopened = saveOk ? f.open (*again, saved) : juce::Result::fail ("not saved");
        sameGraph = reopened.wasOk() && DocumentFixture::graphText (doc) == DocumentFixture::graphText (*again);
        sameBytes = reopened.wasOk() && again->saveDocument (savedAgain).wasOk() && savedAgain.hasIdenticalContentTo (saved);
        saved.deleteFile();
        savedAgain.deleteFile();
    }

    juce::Result opened = juce::Result::ok(), reopened = juce::Result::ok();
    double openSeconds = 0.0;
    juce::int64 savedBytes = 0;
    bool saveOk = false, sameGraph = false, sameBytes = false;
};

struct Shape { const char* name; std::function<std::string()> make; int nodes, wires; };

void expectEachOpensInSecondsAndComesBackTheSame (DocumentFixture& f, const std::vector<Shape>& shapes)
{
    auto& doc = *f.doc;
    doc.getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);
    const auto file = f.folder.getChildFile ("shape.ndg");

    for (const auto& shape : shapes)
    {
        writeBytes (file, shape.make());
        const OpenSaveReopen run (f, doc, file);
        std::cout << "[ THIRD    ] " << shape.name << ": " << file.getSize() << " bytes opened in " << run.openSeconds << " s, saved as "
                  << run.savedBytes << " bytes" << std::endl;
        EXPECT_LT (run.openSeconds, 20.0) << shape.name;
        ASSERT_TRUE (run.opened.wasOk()) << shape.name << ": " << run.opened.getErrorMessage();
        EXPECT_EQ (doc.getGraph().getNumNodes(), shape.nodes) << shape.name;
        EXPECT_EQ ((int) doc.getGraph().getConnections().size(), shape.wires) << shape.name;
        EXPECT_TRUE (run.saveOk) << shape.name;
        EXPECT_TRUE (run.reopened.wasOk()) << shape.name << ": the saved project is refused: " << run.reopened.getErrorMessage();
        EXPECT_TRUE (run.sameGraph) << shape.name;
        EXPECT_TRUE (run.sameBytes) << shape.name;
    }

    file.deleteFile();
}

std::string attributes (int count, const std::string& prefix = "a")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_string (i) + "=\"1\" ";
    return text;
}
}

//==============================================================================
TEST (HostileProjectLimits, LargeShapesOpenInSecondsAndComeBackTheSameSavedTwice)
{
    DocumentFixture f;
    const std::vector<Shape> shapes {
        { "500 macros each inside the one before", [&]
          {
              std::string s = "<FILTERGRAPH>";
              for (int i = 1; i <= 500; ++i)
                  s += filter (f, "Macro", i, i > 1 ? "parentMacro=\"" + std::to_string (i - 1) + "\"" : std::string());
              return s + "</FILTERGRAPH>";
          }, 500, 0 },
        // Macros in loops: each is brought to the top level, and saving keeps what the canvas shows.
        { "macros inside each other and inside themselves", [&]
          {
              return "<FILTERGRAPH>" + filter (f, "Macro", 1, "parentMacro=\"2\"") + filter (f, "Macro", 2, "parentMacro=\"1\"")
                   + filter (f, "Macro", 3, "parentMacro=\"3\"") + filter (f, "Macro Input (MIDI)", 4, "parentMacro=\"3\"")
                   + filter (f, "Macro Output (MIDI)", 5, "parentMacro=\"1\"") + wire (4, 4096, 5, 4096) + "</FILTERGRAPH>";
          }, 5, 1 },
        { "10,000 presets, each a graph", [&]
          {
              std::string s = "<FILTERGRAPH><FilterPresets>";
              for (int i = 0; i < 10000; ++i)
                  s += "<FilterPreset FilterPresetName=\"p\" WithPreload=\"1\"><FILTERGRAPH><FILTER uuid=\"x\"/></FILTERGRAPH></FilterPreset>";
              return s + "</FilterPresets></FILTERGRAPH>";
          }, 0, 0 },
        { "1,000 wires into one pin", [&]
          {
              std::string s = "<FILTERGRAPH>" + filter (f, "Abs", 1), w;
              for (int i = 2; i < 1002; ++i)
              {
                  s += filter (f, "Constant", i);
                  w += wire (i, 8192, 1, 8192);
              }
              return s + w + "</FILTERGRAPH>";
          }, 1001, 1000 },
        { "1,000 wires from one pin", [&]
          {
              std::string s = "<FILTERGRAPH>" + filter (f, "Constant", 1), w;
              for (int i = 2; i < 1002; ++i)
              {
                  s += filter (f, "Abs", i);
                  w += wire (1, 8192, i, 8192);
              }
              return s + w + "</FILTERGRAPH>";
          }, 1001, 1000 },
        { "20,000 copies of one wire", [&]
          {
              std::string s = "<FILTERGRAPH>" + filter (f, "Constant", 1) + filter (f, "Abs", 2);
              for (int i = 0; i < 20000; ++i)
                  s += wire (1, 8192, 2, 8192);
              return s + "</FILTERGRAPH>";
          }, 2, 1 },
        { "10 Sends and 10 Receives of one 100 KB label, each linked", [&]
          {
              std::string s = "<FILTERGRAPH>", w;
              const std::string label (100000, 'L');
              for (int i = 1; i <= 10; ++i)
                  s += filter (f, "Send", i, "displayName=\"" + label + "\" SignalType=\"4096\"")
                     + filter (f, "Receive", 100 + i, "displayName=\"" + label + "\" SignalType=\"4096\"");
              for (int i = 1; i <= 10; ++i)
                  for (int j = 1; j <= 10; ++j)
                      w += wire (i, 4096, 100 + j, 4096, "hidden=\"1\" mutable=\"1\"");
              return s + w + "</FILTERGRAPH>";
          }, 20, 100 },
        { "50,000 tabs", []
          {
              std::string s = "<FILTERGRAPH><TABS>";
              for (int i = 0; i < 50000; ++i)
                  s += "<TAB name=\"t\"/>";
              return s + "</TABS></FILTERGRAPH>";
          }, 0, 0 },
        { "1,000 attributes on one block", [&]
          {
              return "<FILTERGRAPH>" + filter (f, "Constant", 1, attributes (1000)) + "</FILTERGRAPH>";
          }, 1, 0 },
    };

    expectEachOpensInSecondsAndComesBackTheSame (f, shapes);
}

//==============================================================================
// Each attribute of a block becomes a property found by a walk over all the others, and every
// attribute name of the file goes into the library's one sorted pool of names: beyond the caps a
// file is refused before it is parsed.
TEST (HostileProjectLimits, ManyAttributeNamesAreRefusedBeforeTheParserTakesThemIn)
{
    DocumentFixture f;
    const std::vector<Shape> shapes {
        // 0.3 MB: 10,000 took 5.4 s, 20,000 23 s, 200,000 more than ten minutes.
        { "30,000 attributes on one block", [&]
          {
              return "<FILTERGRAPH>" + filter (f, "Constant", 1, attributes (30000)) + "</FILTERGRAPH>";
          }, 1, 0 },
        // 200,000 took 61 s, all of it in the library's parser pooling the names.
        { "150,000 attributes on one wire", [&]
          {
              return "<FILTERGRAPH>" + filter (f, "Constant", 1) + filter (f, "Abs", 2) + wire (1, 8192, 2, 8192, attributes (150000))
                   + "</FILTERGRAPH>";
          }, 2, 1 },
        { "150,000 tabs, each with an attribute name of its own", []
          {
              std::string s = "<FILTERGRAPH><TABS>";
              for (int i = 0; i < 150000; ++i)
                  s += "<TAB n" + std::to_string (i) + "=\"t\"/>";
              return s + "</TABS></FILTERGRAPH>";
          }, 0, 0 },
    };

    auto& doc = *f.doc;
    const auto file = f.folder.getChildFile ("names.ndg");

    // What grows with the count is the work on each name the parser takes in: refused before
    // it parses, the open (on this thread) takes little more memory than the file's bytes,
    // where the parser would take every name in, one allocation or more each.
    for (const auto& shape : shapes)
    {
        writeBytes (file, shape.make());
        juce::Result result = juce::Result::ok();
        std::size_t allocations = 0, bytesTaken = 0;
        {
            const ScopedAllocationCounter counter;
            result = f.open (doc, file);
            allocations = counter.getCount();
            bytesTaken = counter.getBytes();
        }
        std::cout << "[ NAMES    ] " << shape.name << ": " << (result.failed() ? result.getErrorMessage() : juce::String ("opened"))
                  << " in " << allocations << " allocations of " << bytesTaken << " bytes, the file " << file.getSize() << " bytes" << std::endl;
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Not a valid Veduroz file: it holds ")) << shape.name << ": " << result.getErrorMessage();
        if (ScopedAllocationCounter::seesMalloc())
        {
            EXPECT_LT (allocations, 50000u) << shape.name << ": the names were parsed";
            EXPECT_LT (bytesTaken, 2 * (std::size_t) file.getSize()) << shape.name << ": the names were parsed";
        }
    }
}

TEST (HostileProjectLimits, AttributesUpToTheCapsOpenAndOneMoreIsRefusedWithTheReason)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    const auto file = f.folder.getChildFile ("caps.ndg");
    const auto onOneTab = [] (int count) { return "<FILTERGRAPH><TABS><TAB " + attributes (count) + "/></TABS></FILTERGRAPH>"; };
    const auto eachOnATab = [] (int count)
    {
        std::string s = "<FILTERGRAPH><TABS>";
        for (int i = 0; i < count; ++i)
            s += "<TAB b" + std::to_string (i) + "=\"t\"/>";
        return s + "</TABS></FILTERGRAPH>";
    };
    const juce::String onOneRefused = "Not a valid Veduroz file: it holds an element with more than "
                                    + juce::String (ProjectFile::maxAttributesPerElement) + " attributes";
    const juce::String namesRefused = "Not a valid Veduroz file: it holds more than " + juce::String (ProjectFile::maxAttributeNames)
                                    + " different attribute names";

    const struct { const char* name; std::string text; juce::String refused; } cases[] {
        { "as many attributes on one element as may be", onOneTab (ProjectFile::maxAttributesPerElement), {} },
        { "one more", onOneTab (ProjectFile::maxAttributesPerElement + 1), onOneRefused },
        { "as many attribute names as may be", eachOnATab (ProjectFile::maxAttributeNames), {} },
        { "one name more", eachOnATab (ProjectFile::maxAttributeNames + 1), namesRefused },
    };

    for (const auto& c : cases)
    {
        writeBytes (file, c.text);
        const auto result = f.open (doc, file);
        EXPECT_EQ (result.failed() ? result.getErrorMessage() : juce::String(), c.refused) << c.name;
    }
}

// The program adds keys of its own to a block's element as it saves it: a block read from an
// element of as many attributes as a file may hold takes fewer, and the saved file opens.
TEST (HostileProjectLimits, ABlockOfTheMostAttributesSavesToAFileThatOpens)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    doc.getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);
    const auto file = writeBytes (f.folder.getChildFile ("most.ndg"), "<FILTERGRAPH>"
        + filter (f, "Constant", 1, attributes (ProjectFile::maxAttributesPerElement - 2)) + "</FILTERGRAPH>");

    const OpenSaveReopen run (f, doc, file);
    ASSERT_TRUE (run.opened.wasOk()) << run.opened.getErrorMessage();
    // All but "uid" and "uuid" are names new to the block; 256 are room for the program's own.
    EXPECT_EQ (doc.getLastLoadProblems(), juce::StringArray ("Left out 254 attributes of Constant \"0\" beyond the "
                                                             + juce::String (ProjectFile::maxAttributesPerElement - 256) + " a block may hold"));
    EXPECT_TRUE (run.reopened.wasOk()) << run.reopened.getErrorMessage();
    EXPECT_TRUE (run.sameGraph);
    EXPECT_TRUE (run.sameBytes);
}

// A block in a loop of macros, in a macro the project does not hold or in a block that is no
// macro would be on no level of the canvas: nobody could reach it, and it may be making sound.
// An open and a restore in place (an undo, a preset) place it at the top level alike.
TEST (HostileProjectLimits, BlocksInMacrosNoLevelShowsArePlacedAtTheTopLevel)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    doc.getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);
    const auto text = "<FILTERGRAPH>"
        + filter (f, "Macro", 1, "parentMacro=\"2\" displayName=\"Verse\"") + filter (f, "Macro", 2, "parentMacro=\"1\" displayName=\"Chorus\"")
        + filter (f, "Macro", 3, "parentMacro=\"3\" displayName=\"Bridge\"") + filter (f, "Constant", 4, "parentMacro=\"3\"")
        + filter (f, "Abs", 5, "parentMacro=\"9\" displayName=\"Lost\"")
        + filter (f, "Macro", 7) + filter (f, "Constant", 8, "parentMacro=\"7\"")
        + filter (f, "Constant", 10) + filter (f, "Abs", 11, "parentMacro=\"10\" displayName=\"Inside\"")   // in a block that is no macro
        + filter (f, "Macro", 13, "parentMacro=\"8\" displayName=\"Fill\"") + filter (f, "Constant", 14, "parentMacro=\"13\"")
        + "</FILTERGRAPH>";
    const auto file = writeBytes (f.folder.getChildFile ("loops.ndg"), text);

    // The level the canvas shows each block on: 0 is the top.
    const std::map<int, int> levels { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 3 }, { 5, 0 }, { 7, 0 }, { 8, 7 },
                                      { 10, 0 }, { 11, 0 }, { 13, 0 }, { 14, 13 } };
    auto lines = juce::StringArray ({
        "Abs \"Lost\" was in macro 9, which the project does not hold; placed at the top level",
        "Macro \"Verse\" was in a macro that contains itself; placed at the top level",
        "Macro \"Chorus\" was in a macro that contains itself; placed at the top level",
        "Macro \"Bridge\" was in a macro that contains itself; placed at the top level",
        "Abs \"Inside\" was in Constant \"0\", which is no macro; placed at the top level",
        "Macro \"Fill\" was in Constant \"0\", which is no macro; placed at the top level" });
    lines.sort (false);

    const auto expectLevels = [&] (const char* after)
    {
        for (const auto& [uid, level] : levels)
        {
            auto* node = doc.getGraph().getNodeForId (NodeID ((juce::uint32) uid));
            ASSERT_NE (node, nullptr) << after << ": " << uid;
            EXPECT_EQ ((int) ProcessingBlockComponent::readNodeProperty (*node, NodeProperties::parentMacro, -1), level) << after << ": " << uid;
        }

        auto problems = doc.getLastLoadProblems();
        problems.sort (false);
        EXPECT_EQ (problems, lines) << after;
    };

    const OpenSaveReopen run (f, doc, file);
    ASSERT_TRUE (run.opened.wasOk()) << run.opened.getErrorMessage();
    expectLevels ("open");
    EXPECT_TRUE (run.reopened.wasOk()) << run.reopened.getErrorMessage();
    EXPECT_TRUE (run.sameGraph);
    EXPECT_TRUE (run.sameBytes);

    // A restore of the same element into a project that holds none of it.
    ASSERT_TRUE (f.open (doc, writeBytes (f.folder.getChildFile ("empty.ndg"), "<FILTERGRAPH/>")).wasOk());
    const auto element = juce::parseXML (juce::String (text));
    ASSERT_NE (element, nullptr);
    doc.restoreFromXmlPreserving (*element, {});
    expectLevels ("restore");
}

// Text nested deep in a project was saved indented a level at a time, so 1 MB of it was saved as
// some 250 MB, and a little more as a project larger than any project may be.
TEST (HostileProjectLimits, DeeplyNestedTextSavesToAProjectThatOpens)
{
    DocumentFixture f;
    const auto nested = [] (int count)
    {
        std::string s = "<FILTERGRAPH><TABS>";
        for (int i = 0; i < count; ++i)
        {
            for (int d = 0; d < 250; ++d) s += "<a>";
            for (int d = 0; d < 250; ++d) s += "</a>";
        }
        return s + "</TABS></FILTERGRAPH>";
    };
    auto& doc = *f.doc;
    const auto file = writeBytes (f.folder.getChildFile ("nested.ndg"), nested (2200));
    const OpenSaveReopen run (f, doc, file);
    std::cout << "[ THIRD    ] " << file.getSize() << " bytes saved as " << run.savedBytes << " bytes" << std::endl;

    ASSERT_TRUE (run.opened.wasOk()) << run.opened.getErrorMessage();
    ASSERT_TRUE (run.saveOk);
    EXPECT_TRUE (run.reopened.wasOk()) << run.reopened.getErrorMessage();
    EXPECT_LT (run.savedBytes, 20 * file.getSize());
    EXPECT_TRUE (run.sameGraph);
    EXPECT_TRUE (run.sameBytes);
}

// A file dropped on the canvas (or on the block list) goes to the plug-in formats to scan, in
// the program's own process: a pipe named like a plug-in must never be opened as a library
// (that open would wait for a writer for ever).
TEST (HostileProjectLimits, APipeDroppedAsAPlugInIsNeverWaitedOn)
{
    DocumentFixture f;
    f.formats.addFormat (new juce::VST3PluginFormat());
    f.formats.addFormat (new Lv2PluginFormat());

    for (const auto* name : { "dropped.vst3", "dropped.so" })
    {
        const auto pipe = makeFifo (f.folder.getChildFile (name));
        std::atomic<bool> done { false };
        std::thread drop ([&]
        {
            juce::KnownPluginList known;
            juce::OwnedArray<juce::PluginDescription> found;
            known.scanAndAddDragAndDroppedFiles (f.formats, { pipe.getFullPathName() }, found);
            done = true;
        });

        for (int i = 0; i < 50 && ! done; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

        EXPECT_TRUE (done) << name << ": the drop still waits on the pipe after 5 s";

        // A writer lets a reader stuck in the open go, so the test ends either way.
        while (! done)
        {
            const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close (writer);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        drop.join();
    }
}

} // namespace hostile_project_limits_test
