/*
 * Drives a document through opening, titling, message relaying, saving and save-as proposals,
 * checking what it holds and what lands on disk. The tests build project text in memory, write it
 * to the fixture's folder and open it, then read the result from the document, from createXml() or
 * from the saved file parsed again. createXml() leaves the presets out, so they are checked apart
 * from the rest of the project. Failures come back as a juce::Result, and loadFrom's second
 * argument decides whether the user is told as well. Each test makes its own fixture, so settings,
 * windows and files start afresh.
 */
#include "document/DocumentFixture.h"
#include "document/RecentProjects.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
// With no attributes the root reads "<FILTERGRAPH >", which is still well-formed XML, so callers
// needn't care about the space. Attributes must come with their quotes already in place.
juce::String project (const juce::String& body, const juce::String& rootAttributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH " + rootAttributes + ">" + body + "</FILTERGRAPH>";
}
}

TEST (GraphHolderDocumentFile, OpeningFailuresLeaveTheCurrentProjectUntouched)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // Gives the project one of each thing a failed open could disturb: a node, a tab, a preset and
    // a tempo other than the default 120. The preset holds an empty graph because one without a
    // graph is skipped on loading.
    const auto good = f.writeFile ("good.ndg", project (f.fakeFilter ("Gain", 1, "aaaa")
                                                        + "<TABS><TAB name=\"x\"/></TABS><FilterPresets><FilterPreset FilterPresetName=\"P\">"
                                                          "<FILTERGRAPH/></FilterPreset></FilterPresets>", "BPM=\"90\""));
    ASSERT_TRUE (f.open (doc, good).wasOk());
    ASSERT_EQ (doc.getGraph().getNodes().size(), 1);
    // The whole project as text is the baseline; a change to a node, wire or root attribute would
    // show up as a difference.
    const auto before = doc.createXml()->toString();

    struct Case { const char* name; juce::String text; };
    const Case cases[] = {
        { "plain text", "this is not a project" },
        { "empty file", "" },
        { "foreign root", "<OTHER/>" },
        { "root only beginning with FILTERGRAPH", "<FILTERGRAPHX/>" },
        { "truncated inside a tag", [&] { const auto t = project (f.fakeFilter ("Gain", 1, "bbbb"));
                                          // The tag's name and its bracket take seven characters,
                                          // so cutting at twelve leaves five more and ends the
                                          // text with the element still open.
                                          return t.substring (0, t.indexOf ("<PLUGIN") + 12); }() },
    };

    // All cases run on the same document, so damage left by one failed open would still be there
    // for the next case to trip over.
    for (const auto& c : cases)
    {
        // The first false keeps the failure from being shown to the user; only the returned result
        // carries it.
        const auto result = doc.loadFrom (f.writeFile ("bad.ndg", c.text), false, false);
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Veduroz file") << c.name;
        doc.load(); // nothing parsed: does nothing

        // The document must still point at the good file, or the next save would overwrite the one
        // that failed to open.
        EXPECT_EQ (doc.getFile(), good) << c.name;
        EXPECT_EQ (doc.createXml()->toString(), before) << c.name;
        EXPECT_EQ (doc.presets.elements.size(), 1) << c.name;
        EXPECT_EQ ((double) doc.properties["bpm"], 90.0) << c.name;
        EXPECT_EQ (doc.tabsXml.getTagName(), "TABS") << c.name;
    }

    // A missing file is told apart from an unreadable one by its own message.
    EXPECT_EQ (doc.loadFrom (f.folder.getChildFile ("nowhere.ndg"), false, false).getErrorMessage(),
               "The file doesn't exist");

    // The root's name is matched as a whole but without regard to case: "filterGraph" opens, while
    // "FILTERGRAPHX" above did not. The node count falling from 1 to 0 also shows that a
    // successful open does replace the project.
    EXPECT_TRUE (f.open (doc, f.writeFile ("lower.ndg", "<filterGraph/>")).wasOk());
    EXPECT_EQ (doc.getGraph().getNodes().size(), 0);
}

TEST (GraphHolderDocumentFile, OpeningRecordsRecentProjectsAndTitle)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    EXPECT_EQ (doc.getDocumentTitle(), "Unnamed");

    const auto a = f.writeFile ("a.ndg", project ({}));
    const auto b = f.writeFile ("b.ndg", project ({}));
    // Opening a, b, then a again must leave two entries with a in front: reopening moves a project
    // up the list and doesn't add it twice.
    ASSERT_TRUE (f.open (doc, a).wasOk());
    ASSERT_TRUE (f.open (doc, b).wasOk());
    ASSERT_TRUE (f.open (doc, a).wasOk());

    EXPECT_EQ (RecentProjects::read (*f.settings.getUserSettings()),
               juce::StringArray (a.getFullPathName(), b.getFullPathName()));
    EXPECT_EQ (doc.getLastDocumentOpened(), a);
    EXPECT_EQ (doc.getDocumentTitle(), "a");

    // The title depends on the file being there at the moment of asking, so deleting it brings
    // back the name of an unsaved document without another open.
    a.deleteFile();
    EXPECT_EQ (doc.getDocumentTitle(), "Unnamed");
}

TEST (GraphHolderDocumentFile, RelaysOnlyAttachMessages)
{
    DocumentFixture f;
    struct Receiver : juce::ActionListener
    {
        juce::StringArray got;
        void actionListenerCallback (const juce::String& m) override { got.add (m); }
    } receiver;

    f.doc->addActionListener (&receiver);
    // The test for the prefix is case-sensitive and looks no further: "Attach_12" is dropped,
    // while "attach_" passes with nothing after the underscore.
    for (auto* m : { "attach_12", "Attach_12", "detach_12", "attach_" })
        f.doc->actionListenerCallback (m);

    // Action messages arrive through the message loop, not during the call. Waiting for two isn't
    // enough to prove the others were dropped, so what is still queued is delivered before the
    // list is compared.
    pumpUntil ([&] { return receiver.got.size() >= 2; });
    deliverPendingMessages();
    EXPECT_EQ (receiver.got, juce::StringArray ({ "attach_12", "attach_" }));
    // The receiver is declared after the fixture and so is destroyed before it; without this the
    // document would be left with a pointer to a dead listener.
    f.doc->removeActionListener (&receiver);
}

// Saves the same document twice, first with its defaults and then with awkward values, and finally
// opens the second file in another document to see which of them survive.
TEST (GraphHolderDocumentFile, SavesTheFixedFormat)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    const auto file = f.folder.getChildFile ("saved.ndg");

    ASSERT_TRUE (doc.saveDocument (file).wasOk());
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "FILTERGRAPH");
    // The orientation is written only once it has been set; after the second save it must be the
    // first attribute of the root.
    EXPECT_FALSE (xml->hasAttribute ("orientation"));
    EXPECT_EQ (xml->getStringAttribute ("processingEnabled"), "1");
    EXPECT_EQ (xml->getStringAttribute ("BPM"), "120.0");
    EXPECT_EQ (xml->getStringAttribute ("timeSigN"), "4");
    EXPECT_EQ (xml->getStringAttribute ("timeSigD"), "4");
    ASSERT_NE (xml->getChildByName ("FilterPresets"), nullptr);
    EXPECT_EQ (xml->getChildByName ("FilterPresets")->getNumChildElements(), 0);
    // The header is compared as raw text because parsing would hide both its exact wording and the
    // CRLF that ends the line.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // A tempo of 0 can't be played. The file then carries both names, which differ only in case:
    // BPM gets the usable 120.0, while bpm keeps the property's own 0.0.
    doc.properties.set ("bpm", 0.0);
    doc.properties.set ("orientation", 1);
    doc.properties.set ("timeSigN", 0);
    auto* preset = doc.presets.elements.add (new GraphHolderDocument::PresetsModel::PresetElement());
    preset->name = "Verse";
    preset->withPreload = true;
    preset->uuid = "0123";
    preset->playingStatus = 3;
    doc.setProcessingEnabled (false);

    ASSERT_TRUE (doc.saveDocument (file).wasOk());
    xml = juce::parseXML (file);
    EXPECT_EQ (xml->getAttributeName (0), "orientation");
    EXPECT_EQ (xml->getStringAttribute ("processingEnabled"), "0");
    EXPECT_EQ (xml->getStringAttribute ("BPM"), "120.0");
    EXPECT_EQ (xml->getStringAttribute ("bpm"), "0.0");
    EXPECT_EQ (xml->getStringAttribute ("timeSigN"), "0");

    auto* p = xml->getChildByName ("FilterPresets")->getChildElement (0);
    ASSERT_NE (p, nullptr);
    // Attributes are checked by index because their order is part of the format; looking them up
    // by name would pass in whatever order they came.
    const juce::StringArray expectedOrder { "FilterPresetName", "WithPreload", "WithStatePreload", "Uuid", "PlayingStatus" };
    for (int i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (p->getAttributeName (i), expectedOrder[i]);
    EXPECT_EQ (p->getStringAttribute ("WithPreload"), "1");
    EXPECT_EQ (p->getStringAttribute ("WithStatePreload"), "0");
    EXPECT_EQ (p->getStringAttribute ("PlayingStatus"), "3");
    // The preset was never given a graph, yet an empty one is written. The reader skips presets
    // without a FILTERGRAPH, so this is what lets it come back below.
    EXPECT_EQ (p->getChildElement (0)->getTagName(), "FILTERGRAPH");

    // Read back: "bpm" 0 comes back as 120; the metre "0" stays "0".
    auto other = f.makeDocument();
    ASSERT_TRUE (f.open (*other, file).wasOk());
    EXPECT_EQ ((double) other->properties["bpm"], 120.0);
    EXPECT_EQ ((int) other->properties["timeSigN"], 0);
    EXPECT_FALSE (other->isProcessingEnabled());
    EXPECT_EQ (other->presets.elements.size(), 1);
    EXPECT_EQ (other->presets.elements[0]->playingStatus, 3);
}

TEST (GraphHolderDocumentFile, NodesAndWiresAreWrittenWithTheirAttributesInOrder)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // The node has a relative x of 0.5 and the panel is 1000 wide, so its position is 0.5 * 1000 =
    // 500. The save writes that as xAsInt and drops x.
    const auto file = f.writeFile ("in.ndg", project (
        f.fakeFilter ("A", 3, "u-a", "x=\"0.5\" Note=\"hello\" uiopen_Generic=\"0\" uiLastX_Generic=\"40\"")
        + f.fakeFilter ("B", 4, "u-b")
        + "<CONNECTION srcFilter=\"3\" srcChannel=\"0\" dstFilter=\"4\" dstChannel=\"0\" colour=\"ff000000\" tension=\"7\" hidden=\"0\"/>"
          "<CONNECTION srcFilter=\"3\" srcChannel=\"1\" dstFilter=\"4\" dstChannel=\"1\" VsrcFilter=\"3\" VsrcChannel=\"1\" colour=\"0\"/>",
        "panelWidth=\"1000\""));
    ASSERT_TRUE (f.open (doc, file).wasOk());

    auto xml = doc.createXml();
    auto* a = xml->getChildByName ("FILTER");
    ASSERT_NE (a, nullptr);
    EXPECT_FALSE (a->hasAttribute ("x"));
    EXPECT_EQ (a->getStringAttribute ("xAsInt"), "500");
    EXPECT_EQ (a->getStringAttribute ("Note"), "hello");
    EXPECT_EQ (a->getStringAttribute ("uid"), "3");
    EXPECT_EQ (a->getStringAttribute ("bypassed"), "0");
    EXPECT_EQ (a->getStringAttribute ("uuid"), "u-a");
    EXPECT_EQ (a->getStringAttribute ("uiopen_Generic"), "0");
    EXPECT_EQ (a->getStringAttribute ("uiLastX_Generic"), "40");
    EXPECT_EQ (a->getChildElement (0)->getTagName(), "PLUGIN");
    EXPECT_EQ (a->getChildElement (1)->getTagName(), "STATE");
    EXPECT_EQ (a->getChildElement (2)->getTagName(), "LAYOUT");

    // The filter came without a state, so what is saved is the plug-in's own current one, which
    // for the fake is its starting text "default".
    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (a->getChildElement (1)->getAllSubText()));
    EXPECT_EQ (state.toString(), "default");

    juce::Array<juce::XmlElement*> wires;
    for (auto* c : xml->getChildWithTagNameIterator ("CONNECTION"))
        wires.add (c);
    ASSERT_EQ (wires.size(), 2);

    const juce::StringArray order { "srcFilter", "srcChannel", "dstFilter", "dstChannel", "VsrcFilter", "VsrcChannel",
                                    "VdstFilter", "VdstChannel", "colour", "tension", "hidden", "mutable" };
    // The file gave the first wire seven attributes; the save fills in the other five, so a
    // written wire carries the full set of twelve in this order.
    ASSERT_EQ (wires[0]->getNumAttributes(), 12);
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (wires[0]->getAttributeName (i), order[i]);

    EXPECT_EQ (wires[0]->getStringAttribute ("colour"), "ff000000");
    EXPECT_EQ (wires[0]->getStringAttribute ("tension"), "7");
    EXPECT_EQ (wires[0]->getStringAttribute ("hidden"), "0");   // a hidden wire is a Send's link, kept only between those
    EXPECT_EQ (wires[0]->getStringAttribute ("mutable"), "0");
    // The colour goes back as the text it came as; "0" isn't padded to eight digits.
    EXPECT_EQ (wires[1]->getStringAttribute ("colour"), "0");
    EXPECT_EQ (wires[1]->getStringAttribute ("VsrcFilter"), "3");
}

/** A save writes, byte for byte, what JUCE writes for the whole project element with the
    presets after it, though it never holds that element: long attributes wrapped, nested
    elements indented, text with line breaks of its own kept as it is. */
TEST (GraphHolderDocumentFile, SavedTextIsTheWholeProjectElementAsJuceWritesIt)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // Picks content that strains the layout of the text: a Note long enough to wrap, escaped
    // characters, nested elements, and text mixing "\n" with "\r\n". The latter is expected back
    // as a plain "\n", with the two spaces before "third" untouched.
    const auto in = f.writeFile ("in.ndg", project (
        f.fakeFilter ("A", 3, "u-a", "Note=\"a note long enough to wrap the line &amp; &quot;quoted&quot;\" uiopen_Generic=\"1\"")
        + f.fakeFilter ("B", 4, "u-b")
        + "<CONNECTION srcFilter=\"3\" srcChannel=\"0\" dstFilter=\"4\" dstChannel=\"0\" colour=\"ff102030\" tension=\"7\"/>"
          "<TABS><TAB name=\"one\"><TEXT>first line\nsecond &lt;line&gt;\r\n  third</TEXT></TAB><TAB name=\"two\"/></TABS>"
          "<FilterPresets><FilterPreset FilterPresetName=\"Verse\" Uuid=\"p1\"><FILTERGRAPH BPM=\"90\">"
          + f.fakeFilter ("A", 3, "u-a") + "</FILTERGRAPH></FilterPreset></FilterPresets>",
        "BPM=\"96.5\" orientation=\"1\""));
    ASSERT_TRUE (f.open (doc, in).wasOk());
    ASSERT_EQ (doc.presets.elements.size(), 1);

    const auto file = f.folder.getChildFile ("saved.ndg");
    ASSERT_TRUE (doc.saveDocument (file).wasOk());
    juce::MemoryBlock saved;
    ASSERT_TRUE (file.loadFileAsData (saved));

    // The whole element: the project, then the presets as the save wrote them.
    auto whole = doc.createXml();
    const auto reread = juce::parseXML (file);
    ASSERT_NE (reread, nullptr);
    ASSERT_NE (reread->getChildByName ("FilterPresets"), nullptr);
    // An element belongs to its parent, so a copy is added and the parsed file keeps its own. As
    // the presets are taken from the saved file, this compares how they are laid out, not what
    // they contain.
    whole->addChildElement (new juce::XmlElement (*reread->getChildByName ("FilterPresets")));
    juce::MemoryOutputStream expected;
    whole->writeTo (expected, juce::XmlElement::TextFormat());

    EXPECT_EQ (saved.toString(), expected.toString());
    EXPECT_TRUE (saved.toString().contains ("first line\nsecond &lt;line&gt;\n  third")) << "the text's own line breaks, not indented";
    // The text comparison above gives a readable failure; this one compares the raw bytes.
    EXPECT_TRUE (saved == expected.getMemoryBlock());
}

TEST (GraphHolderDocumentFile, FailedSaveKeepsTheOldFile)
{
    DocumentFixture f;
    const auto file = f.writeFile ("keep.ndg", "<FILTERGRAPH old=\"1\"/>");
    // The folders "no/such" don't exist, so the write fails and is reported through the result.
    EXPECT_EQ (f.doc->saveDocument (f.folder.getChildFile ("no/such/folder.ndg")).getErrorMessage(),
               "Couldn't write to the file");
    EXPECT_EQ (file.loadFileAsString(), "<FILTERGRAPH old=\"1\"/>");
}

TEST (GraphHolderDocumentFile, ARefusedLayoutIsSavedBackUntilTheUserSetsOne)
{
    // Stereo is the plug-in's own; discrete channel 1 it cannot take.
    const juce::String refused = "<LAYOUT><INPUTS><BUS index=\"0\" layout=\"1e-320\"/></INPUTS><OUTPUTS><BUS index=\"0\" layout=\"C\"/></OUTPUTS></LAYOUT>";
    struct Case { const char* what; bool userSetsMono; const char* savedInput; };
    const Case cases[] { { "as opened", false, "1e-320" }, { "the user set mono", true, "C" } };

    // Each case needs a fresh document, since setting a layout discards the remembered one for
    // good.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DocumentFixture f;
        ASSERT_TRUE (f.open (*f.doc, f.writeFile ("in.ndg", project (f.fakeFilter ("Gain", 1, "aaaa").replace ("</FILTER>", refused + "</FILTER>")))).wasOk());
        // The open itself succeeds; a refused layout is only listed among the load problems.
        EXPECT_TRUE (f.doc->getLastLoadProblems().joinIntoString ("\n").contains ("saving writes the file's back")) << f.doc->getLastLoadProblems().joinIntoString ("\n");
        auto& processor = *f.doc->getGraph().getNodeForId (NodeID (1))->getProcessor();
        EXPECT_EQ (processor.getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo()) << "the plug-in runs with its own";

        // What the bus layout window does.
        if (c.userSetsMono)
        {
            // Changing just the input is enough to give up the file's layout on both sides: the
            // output is then saved as the "L R" it really has and no longer as the file's "C".
            ASSERT_TRUE (processor.setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::mono()));
        }

        const auto out = f.folder.getChildFile ("out.ndg");
        ASSERT_TRUE (f.doc->saveDocument (out).wasOk());
        const auto saved = juce::parseXML (out);
        ASSERT_NE (saved, nullptr);
        const auto* layout = saved->getChildByName ("FILTER")->getChildByName ("LAYOUT");
        ASSERT_NE (layout, nullptr);
        EXPECT_EQ (layout->getChildByName ("INPUTS")->getChildByName ("BUS")->getStringAttribute ("layout"), c.savedInput);
        EXPECT_EQ (layout->getChildByName ("OUTPUTS")->getChildByName ("BUS")->getStringAttribute ("layout"), c.userSetsMono ? "L R" : "C");
    }
}

TEST (GraphHolderDocumentFile, SaveAsProposesAFolderThatExists)
{
    // The chooser opens where the proposal lies: in the Documents folder, which a fresh machine
    // may lack, or beside a recent project whose folder has since gone.
    DocumentFixture f;
    f.writeFile ("Taken.ndg", "<FILTERGRAPH/>");
    struct Case { const char* name; juce::File suggested; juce::String expectedName; };
    // The proposal moves up to the nearest folder that exists, here always the fixture's own. The
    // name is made unique there and not in the missing folder: gone/Taken becomes Taken.ndg, which
    // exists, so Taken(2).ndg is proposed.
    const Case cases[] = {
        { "a folder that exists", f.folder.getChildFile ("Song"), "Song.ndg" },
        { "a missing folder", f.folder.getChildFile ("Documents/Song"), "Song.ndg" },
        { "two missing folders", f.folder.getChildFile ("gone/Documents/Song"), "Song.ndg" },
        { "a name already taken", f.folder.getChildFile ("gone/Taken"), "Taken(2).ndg" },
    };

    for (const auto& c : cases)
    {
        const auto proposed = f.doc->getSuggestedSaveAsFile (c.suggested);
        EXPECT_EQ (proposed.getFullPathName(), f.folder.getChildFile (c.expectedName).getFullPathName()) << c.name;
        // Saving proves that the proposed place can really be written to. The file is then
        // deleted, or the next case would get Song(2).ndg.
        EXPECT_TRUE (f.doc->saveDocument (proposed).wasOk()) << c.name;
        proposed.deleteFile();
    }
}

TEST (GraphHolderDocumentFile, AFailedOpenIsToldThroughTheWindowHostNeverInABoxOfTheDocumentsOwn)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // With the hook gone, the alert has to reach the fixture's window host, which records the
    // text.
    doc.showAlert = nullptr;   // nothing between the document and its host

    struct Case { const char* name; juce::File file; const char* reason; };
    const Case cases[] = {
        { "no project", f.writeFile ("bad.ndg", "not a project"), "Not a valid Veduroz file" },
        { "a folder", f.folder, "" },
        { "missing", f.folder.getChildFile ("nowhere.ndg"), "" },
    };

    for (const auto& c : cases)
    {
        f.windows.alerts.clear();
        const auto result = doc.loadFrom (c.file, true, false);
        ASSERT_TRUE (result.failed()) << c.name;
        // Exactly one alert: a failure must be neither swallowed nor told twice.
        ASSERT_EQ (f.windows.alerts.size(), 1) << c.name;
        EXPECT_TRUE (f.windows.alerts[0].startsWith ("Failed to open file...: ")) << f.windows.alerts[0];
        EXPECT_TRUE (f.windows.alerts[0].contains (c.file.getFullPathName())) << f.windows.alerts[0];
        EXPECT_TRUE (f.windows.alerts[0].endsWith (result.getErrorMessage())) << f.windows.alerts[0];
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.reason)) << c.name;
        // A JUCE alert window would count as a modal component, so zero shows that the document
        // opened no box itself.
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << c.name;
    }

    // Asked not to tell, it tells nobody.
    f.windows.alerts.clear();
    EXPECT_TRUE (doc.loadFrom (f.folder, false, false).failed());
    EXPECT_TRUE (f.windows.alerts.isEmpty());
}
