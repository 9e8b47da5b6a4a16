/*
 * Drives the edits object through exporting a macro block to a file and importing one, then checks
 * what reached the graph, the selection, the undo history and the alerts. Each test works on its
 * own EditsFixture, whose folder takes the files and whose alerts list holds the reported
 * messages. An import or undo is followed by project() before graph() is read, so keep that order
 * when adding checks. The input comes from a real export, from hand-written XML and from broken or
 * incomplete files.
 */
#include "ui/structure/EditsFixture.h"
#include "ui/structure/MacroFile.h"
#include "blocks/macro/Macro.h"
#include "document/LoadProblems.h"

using namespace deduvave;
using namespace deduvave::test;

using ID = NodeID;

namespace
{
struct Imported
{
    ID macro;
    juce::Array<ID> members;
};

// Projects the document, then finds the macro and its direct children in two passes, since a child
// may come before its macro in the node list. With several macros the last one wins. Members keep
// the graph's node order, which the tests rely on when they index them.
Imported importedMacro (EditsFixture& f)
{
    Imported result;
    f.project();

    for (auto* n : f.graph().getNodes())
        if (ClipboardXml::isMacro (n))
            result.macro = n->nodeID;

    // The validity check keeps the list empty when no macro was found, instead of comparing
    // parents with a default ID.
    for (auto* n : f.graph().getNodes())
        if (result.macro.isValid() && ClipboardXml::parentOf (*n) == result.macro)
            result.members.add (n->nodeID);

    return result;
}
}

TEST (MacroFiles, ExportedMacroImportsIntoAnotherProject)
{
    EditsFixture f;
    const auto a = f.add ("MIDI Transposer Up", { 0, 0 });
    const auto b = f.add ("MIDI Transposer Up", { 100, 0 });
    f.wire (a, b);
    f.select ({ a, b });
    f.edits.toggleMacro();

    // "Export" needs exactly one selected Macro block.
    const auto file = f.folder.getChildFile ("pair.ndm");
    // After the toggle, block a sits inside the macro; selecting it alone does not stand for its
    // parent, so the export is refused.
    f.select ({ a });
    EXPECT_TRUE (f.edits.exportMacro ({}, file).failed());
    // A wire selected beside the macro is enough to refuse the export, so connections count as
    // well as nodes.
    f.select ({ f.parentOf (a) }, { EditsFixture::midiWire (a, b) });
    EXPECT_TRUE (f.edits.exportMacro ({}, file).failed());
    // Checked before the good export, as both refused attempts used this same path and must not
    // leave a file there.
    EXPECT_FALSE (file.exists());

    f.select ({ f.parentOf (a) });
    ASSERT_TRUE (f.edits.exportMacro ({}, file).wasOk());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.contains ("mutable"));
    const auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("FILTERGRAPH"));
    EXPECT_TRUE (root->hasAttribute ("processingEnabled"));

    // A second fixture is a separate project, so the blocks and the wire found in it can only have
    // come from the file.
    EditsFixture other;
    other.edits.setLastPressPoint ({ 400, 400 });
    ASSERT_TRUE (other.edits.importMacro (file).wasOk());
    const auto imported = importedMacro (other);
    ASSERT_TRUE (imported.macro.isValid());
    ASSERT_EQ (imported.members.size(), 2);
    EXPECT_TRUE (other.wired (imported.members[0], midiSignal, imported.members[1], midiSignal));
    // Only the macro ends up selected, not the blocks that came in with it.
    EXPECT_EQ (other.edits.getSelection().nodes, juce::Array<ID> ({ imported.macro }));
    EXPECT_TRUE (other.alerts.isEmpty()) << other.alerts.joinIntoString ("\n");
}

TEST (MacroFiles, HandWrittenFileInTheDocumentedFormat)
{
    EditsFixture f;
    const auto existing = f.add ("MIDI Transposer Up", { 0, 0 });   // holds ID 1: the file's ids are taken
    // Here the root is MACROS and the wire tag is lower case, while an export writes FILTERGRAPH
    // as its root; import has to take both. The numbers after each name are id, parent id and
    // position, so blocks 2 and 3 lie inside macro 1.
    const auto file = f.writeFile ("hand.ndm",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MACROS>\n"
        + EditsFixture::handFilter ("Macro", 1, 0, 200, 200)
        + EditsFixture::handFilter ("Macro Input (MIDI)", 2, 1, 10, 10)
        + EditsFixture::handFilter ("MIDI Transposer Up", 3, 1, 60, 10)
        + "<connection srcFilter=\"2\" srcChannel=\"4096\" dstFilter=\"3\" dstChannel=\"4096\"/>\n</MACROS>\n");

    ASSERT_TRUE (f.edits.importMacro (file).wasOk());
    const auto imported = importedMacro (f);
    ASSERT_TRUE (imported.macro.isValid());
    // The file's macro also claims ID 1, so import must give out new IDs and carry the parent
    // links and the wire over to them.
    EXPECT_NE (imported.macro, existing);
    ASSERT_EQ (imported.members.size(), 2);

    const auto port = imported.members[0], transposer = imported.members[1];
    EXPECT_EQ (f.node (port)->getProcessor()->getName(), "Macro Input (MIDI)");
    EXPECT_TRUE (f.wired (port, midiSignal, transposer, midiSignal));
    // The macro's own pins follow from the port blocks inside it: one MIDI input block gives one
    // MIDI input.
    EXPECT_EQ (dynamic_cast<Macro*> (f.node (imported.macro)->getProcessor())->getPinCounts().midiIns, 1);

    // The wired() check above already demands a wire from this port, so the loop cannot pass
    // unnoticed by finding none.
    for (const auto& c : f.graph().getConnections())
        if (c.source.nodeID == port)
        {
            EXPECT_EQ (c.colour, 0xff4d6a75u);   // a wire without "colour" takes the default

    // inner blocks keep their places inside the macro
    EXPECT_EQ (f.doc->getNodePosition (transposer), juce::Point<int> (60, 10));
        }
    EXPECT_TRUE (f.alerts.isEmpty()) << f.alerts.joinIntoString ("\n");

    // One undo step takes back the whole import: of four nodes, the macro and its two members go
    // and the existing block stays.
    f.undo.undo();
    f.project();
    EXPECT_EQ (f.graph().getNumNodes(), 1);
}

TEST (MacroFiles, FailuresAreReportedAndChangeNothing)
{
    struct Case
    {
        const char* name;
        std::function<juce::Result (EditsFixture&)> run;
        // Describes the returned Result only. An import that leaves blocks out still succeeds, yet
        // raises an alert.
        bool ok;
        const char* alert;
        int nodesAfter;   // the project holds one block before
    };

    const Case cases[] = {
        { "a write into a folder that cannot exist",
          [] (EditsFixture& f)
          {
              // This adds a second block before exporting, hence two nodes afterwards although the
              // export itself changes nothing.
              f.select ({ f.add ("Macro", { 0, 0 }) });
              // A plain file stands where the folder would have to be, so the write fails whatever
              // rights the user has.
              const auto blocker = f.writeFile ("blocker", "a file, not a folder");
              return f.edits.exportMacro ({}, blocker.getChildFile ("macro.ndm"));
          },
          false, "Couldn't export macro: Could not write", 2 },
        { "a file that is no XML",
          [] (EditsFixture& f) { return f.edits.importMacro (f.writeFile ("bad.ndm", "<FILTERGRAPH><FILTER uid=\"1\">")); },
          false, "Couldn't import macro: bad.ndm is not a macro file", 1 },
        { "a missing file",
          [] (EditsFixture& f) { return f.edits.importMacro (f.folder.getChildFile ("none.ndm")); },
          false, "Couldn't import macro: There is no macro file", 1 },
        { "a hosted plug-in outside the standard folders and the known list",
          [] (EditsFixture& f)
          {
              // Block 5 cannot be loaded but block 6 can: the one existing block plus block 6
              // makes two nodes, and the wire between 5 and 6 goes with its missing source.
              auto plugin = f.fake->describe ("Evil");
              plugin.fileOrIdentifier = "/elsewhere/Evil.fake";
              const auto filter = "<FILTER uid=\"5\" uuid=\"e\">" + plugin.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader()) + "</FILTER>";
              return f.edits.importMacro (f.writeFile ("evil.ndm", "<FILTERGRAPH>" + filter + EditsFixture::handFilter ("MIDI Transposer Up", 6, 0)
                                                                   + "<CONNECTION srcFilter=\"5\" srcChannel=\"0\" dstFilter=\"6\" dstChannel=\"0\"/></FILTERGRAPH>"));
          },
          true, "Some blocks were left out: Missing plug-in: Evil (/elsewhere/Evil.fake)", 2 },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture for each case keeps alerts, node counts and the instance counter from
        // carrying over.
        EditsFixture f;
        f.add ("MIDI Transposer Up", { 0, 0 });
        const auto result = c.run (f);
        f.project();

        EXPECT_EQ (result.wasOk(), c.ok) << c.name;
        ASSERT_EQ (f.alerts.size(), 1) << c.name << ": " << f.alerts.joinIntoString ("\n");
        EXPECT_TRUE (f.alerts[0].startsWith (c.alert)) << c.name << ": " << f.alerts[0];
        EXPECT_EQ (f.graph().getNumNodes(), c.nodesAfter) << c.name;
        // Holds for the left-out plug-in too: it is reported without an instance of it ever being
        // created.
        EXPECT_EQ (f.fake->instancesCreated, 0) << c.name;
        EXPECT_TRUE (f.graph().getConnections().empty()) << c.name;
    }
}

TEST (MacroFiles, AnImportWithManyMissingPlugInsListsTheFirstAndCountsTheRest)
{
    EditsFixture f;
    juce::String filters;
    for (int i = 0; i < 30; ++i)
    {
        auto plugin = f.fake->describe ("Gone" + juce::String (i));
        plugin.fileOrIdentifier = "/elsewhere/Gone" + juce::String (i) + ".fake";
        // Ids run from 5 to 34, clear of the loadable block's 40.
        filters << "<FILTER uid=\"" << (i + 5) << "\" uuid=\"g" << i << "\">"
                << plugin.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader()) << "</FILTER>";
    }

    const auto result = f.edits.importMacro (f.writeFile ("gone.ndm", "<FILTERGRAPH>" + filters + EditsFixture::handFilter ("MIDI Transposer Up", 40, 0) + "</FILTERGRAPH>"));
    f.project();

    EXPECT_TRUE (result.wasOk());
    ASSERT_EQ (f.alerts.size(), 1) << f.alerts.joinIntoString ("\n");
    const auto& alert = f.alerts[0];
    EXPECT_TRUE (alert.startsWith ("Some blocks were left out: Missing plug-in: Gone0 (")) << alert;
    // Of 30 missing plug-ins, Gone0 to Gone9 are listed and 20 are counted, so Gone10 is the first
    // one left out. A change to alertLines means changing both this text and the Gone10 check.
    EXPECT_TRUE (alert.endsWith ("... and 20 more not listed")) << alert;
    EXPECT_EQ (juce::StringArray::fromLines (alert).size(), LoadProblems::alertLines + 1) << alert;
    EXPECT_FALSE (alert.contains ("Gone10 (")) << alert;
}
