// Reading a project's elements one at a time gives what parsing the whole file gives: the same
// root, the same elements in the same order, the same refusals; and the graph opens the same.

#include "catalogue/InternalPluginFormat.h"
#include "document/DocumentFixture.h"
#include "document/ProjectElements.h"
#include "document/ProjectFile.h"
#include "document/ProjectMutator.h"
#include "support/BuildFolders.h"

#include <gtest/gtest.h>

using namespace deduvave;
using namespace deduvave::test;

namespace
{
// The block copies the bytes, so a reading made from it doesn't depend on the caller's string. The
// length is given, so a zero byte wouldn't end the text early.
juce::MemoryBlock bytesOfText (const std::string& text)   { return { text.data(), text.size() }; }

/** Compares the one-at-a-time reading with the whole parse; the text of the first difference,
    empty when they agree. */
juce::String differenceFromWholeParse (const std::string& text, const ProjectElements* elements)
{
    // The reason for a refusal is taken but not compared: two readings that both refuse agree,
    // whatever each says about why.
    juce::String problem;
    auto whole = ProjectFile::parseText (bytesOfText (text), problem);

    // The root's tag is checked here so that a well-formed file with another root counts as
    // refused. For "<OTHER><FILTER/></OTHER>" the tree is dropped and the one-at-a-time reading
    // must have returned null too.
    if (whole != nullptr && ! whole->getTagName().equalsIgnoreCase ("FILTERGRAPH"))
        whole.reset();

    // Acceptance is settled before any content is compared. Past this line both results are null
    // or both are set, and the dereferences below rely on that.
    if ((whole == nullptr) != (elements == nullptr))
        return whole == nullptr ? "only the one-at-a-time reading accepts it" : "only the whole parse accepts it";

    // An agreed refusal gives the same empty answer as equal content, so a caller that expects a
    // particular outcome has to test for null itself.
    if (whole == nullptr)
        return {};

    // The roots are compared by tag and attributes alone, on copies without children, because the
    // children of the whole parse are still needed for the loop below. The false passed to
    // isEquivalentTo makes the order of attributes count as well.
    juce::XmlElement rootAlone (*whole);
    rootAlone.deleteAllChildElements();
    juce::XmlElement readRoot (elements->getRoot());
    readRoot.deleteAllChildElements();

    if (! readRoot.isEquivalentTo (&rootAlone, false))
        return "the roots differ: " + readRoot.toString() + " / " + rootAlone.toString();

    // Counts the elements handed over and also serves as the position of the matching child in the
    // whole parse, which is how a change of order shows up.
    int index = 0;
    juce::String difference;
    elements->forEach ([&] (const juce::XmlElement& e)
    {
        // The index moves on even after a difference was found, so it ends as the full count. Past
        // the last child getChildElement gives null, which the next condition reports as a surplus
        // element.
        const auto* expected = whole->getChildElement (index++);

        // Only the first difference is kept, since one missing element would make those after it
        // differ too. The index has already moved on, hence the minus one in the message.
        if (difference.isEmpty() && (expected == nullptr || ! e.isEquivalentTo (expected, false)))
            difference = "element " + juce::String (index - 1) + " differs: " + e.toString();
    });

    // Catches a reading that stops early: if it gives 2 elements and the whole parse has 3, both
    // comparisons in the callback pass and only the count tells.
    if (difference.isEmpty() && index != whole->getNumChildElements())
        difference = "read " + juce::String (index) + " elements, the whole parse has " + juce::String (whole->getNumChildElements());

    return difference;
}

// Gives null for a refused text. The reason is dropped, as the tests here look only at whether a
// text is accepted and how it was read.
std::unique_ptr<ProjectElements> readText (const std::string& text)
{
    juce::String problem;
    return ProjectElements::fromBytes (bytesOfText (text), problem);
}
}

// Each row is checked for two separate things: that the result equals the whole parse, and that it
// came about in the way the row names. Without the second check, a reader that handed each file to
// the parser would still pass.
TEST (ProjectElements, HandWrittenFilesReadAsTheWholeParseReadsThem)
{
    // The first two mean an accepted file, with isReadOneAtATime true or false; refused means a
    // null result. parserDecides allows a refusal or a whole parse, but not a one-at-a-time
    // reading.
    enum How { oneAtATime, whole, refused, parserDecides };
    struct Case { const char* what; std::string text; How how; };

    // A close tag ends the innermost open element whatever name it carries. So "</FILTR>" closes
    // FILTER and TABS becomes the root's second child, while in the row with an element not closed
    // "</FILTERGRAPH>" closes only FILTER, the root stays open and the file is refused.
    const std::vector<Case> cases {
        { "declaration, comments and processing instructions between elements",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- made by hand -->\n<FILTERGRAPH BPM=\"90\">\r\n  <!-- a block -->\n"
          "  <FILTER uid=\"1\"><PLUGIN name=\"Constant\"/></FILTER>\n <?note a?>\n  <CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"1\" dstChannel=\"0\"/>\n</FILTERGRAPH>\n",
          oneAtATime },
        { "entities in values and text, character data sections",
          "<FILTERGRAPH a=\"&lt;&amp;&gt;&quot;&apos;\"><FILTER displayName=\"A &#65;&#x42; &AMP; c\"><STATE>1.&amp;<![CDATA[<not a tag> & ]]>x</STATE></FILTER></FILTERGRAPH>",
          oneAtATime },
        { "attributes in any order, single quotes, blanks around '=' and comments in tags",
          "<FILTERGRAPH\n  timeSigN = '3'  BPM='100' ><FILTER   uid\t=\t'2' <!-- c --> xAsInt='5' yAsInt=\"6\" ><PLUGIN format='Internal' name=\"Constant\" /></FILTER  ></FILTERGRAPH>",
          oneAtATime },
        { "UTF-8 names and values, and a close tag naming another element",
          "<FILTERGRAPH><FILTER displayName=\"Überblick ♫ 𝄞\"><NOTE text=\"ü\">grüß</NOTE></FILTR><TABS><TAB name=\"Bühne\"/></TABS></FILTERGRAPH>",
          oneAtATime },
        { "nested deeply and empty elements",
          "<FILTERGRAPH><FILTER><A><B><C><D/></C></B></A><E/></FILTER><FILTER/></FILTERGRAPH>", oneAtATime },
        { "what follows the root is not read", "<FILTERGRAPH><FILTER/></FILTERGRAPH>trailing <junk", oneAtATime },
        { "root tag in other case", "<filterGraph bpm=\"80\"><Filter uid=\"3\"/></filterGraph>", oneAtATime },
        { "a comment before the root that its own opening dashes do not close",
          "<!--> still a comment --><FILTERGRAPH><FILTER/></FILTERGRAPH>", oneAtATime },

        { "a root without children", "<FILTERGRAPH BPM=\"90\"/>", whole },
        { "text of the root's own", "<FILTERGRAPH>loose text<FILTER/></FILTERGRAPH>", whole },
        { "an entity the file would have to declare", "<FILTERGRAPH><FILTER a=\"&unknown;\"/></FILTERGRAPH>", whole },
        { "a bad character number", "<FILTERGRAPH><FILTER a=\"&#xZ1;\"/></FILTERGRAPH>", whole },
        { "a value without quotes", "<FILTERGRAPH><FILTER uid=1/><FILTER/></FILTERGRAPH>", whole },
        { "a blank after '<'", "<FILTERGRAPH>< FILTER/></FILTERGRAPH>", whole },
        { "a name beyond ASCII (the parser's letters depend on the locale)", "<FILTERGRAPH><FILTER><NÖTE/></FILTER></FILTERGRAPH>", parserDecides },
        { "a byte order mark", "\xef\xbb\xbf<FILTERGRAPH><FILTER/></FILTERGRAPH>", whole },
        { "character data in the root", "<FILTERGRAPH><![CDATA[x]]><FILTER/></FILTERGRAPH>", whole },

        { "an element not closed", "<FILTERGRAPH><FILTER><STATE>1.</STATE></FILTERGRAPH>", refused },
        { "a comment not closed", "<FILTERGRAPH><FILTER/><!-- open </FILTERGRAPH>", refused },
        { "a value not closed", "<FILTERGRAPH><FILTER uid=\"1/></FILTERGRAPH>", refused },
        { "an attribute without a value", "<FILTERGRAPH><FILTER uid/></FILTERGRAPH>", refused },
        { "another root", "<OTHER><FILTER/></OTHER>", refused },
        { "no root", "  <!-- nothing -->  ", refused },
    };

    for (const auto& c : cases)
    {
        const auto elements = readText (c.text);
        EXPECT_EQ (differenceFromWholeParse (c.text, elements.get()), juce::String()) << c.what;
        // Whether the whole parse accepts this name may vary with the locale, so the checks for a
        // fixed outcome are skipped. The comparison above has still required both readings to
        // agree.
        if (c.how == parserDecides)
        {
            EXPECT_TRUE (elements == nullptr || ! elements->isReadOneAtATime()) << c.what;
            continue;
        }

        // Both sides are truth values: a refused row must give null, and the other rows must not.
        EXPECT_EQ (elements == nullptr, c.how == refused) << c.what;

        if (elements != nullptr)
        {
            // A row marked whole fails here if it is read one at a time, even when the content
            // agrees.
            EXPECT_EQ (elements->isReadOneAtATime(), c.how == oneAtATime) << c.what;
        }
    }
}

TEST (ProjectElements, ElementsOfATagComeInTheFilesOrderAndFirstFindsTheFirst)
{
    // The n values number the elements by position, so the assertions can tell which of several
    // equal tags was delivered.
    const std::string text = "<FILTERGRAPH><CONNECTION n=\"1\"/><FILTER n=\"2\"/><tabs n=\"3\"/><FILTER n=\"4\"/><TABS n=\"5\"/>"
                              "<FILTERS n=\"6\"/></FILTERGRAPH>";
    const auto elements = readText (text);
    ASSERT_NE (elements, nullptr);
    // Stops the test if the file went to the parser as a whole, because the lookups below are
    // meant to exercise the other way.
    ASSERT_TRUE (elements->isReadOneAtATime());

    juce::StringArray seen;
    // Tags match over their full length, so FILTERS with n=6 is left out although it begins with
    // FILTER.
    elements->forEach ("FILTER", [&] (const juce::XmlElement& e) { seen.add (e.getStringAttribute ("n")); });
    EXPECT_EQ (seen.joinIntoString (" "), "2 4");

    // Case is ignored: the lower-case tabs element with n=3 comes before TABS with n=5 and is the
    // one found. A tag that doesn't occur gives null, as the last line checks.
    const auto tabs = elements->first ("TABS");
    ASSERT_NE (tabs, nullptr);
    EXPECT_EQ (tabs->getStringAttribute ("n"), "3");
    EXPECT_EQ (elements->first ("FilterPresets"), nullptr);
}

TEST (ProjectElements, TheExampleAndEveryBlockTypeReadOneAtATimeAsTheWholeParseDoes)
{
    DocumentFixture f;
    std::vector<std::string> texts;
    texts.push_back (test::sourceFolder().getChildFile ("resources/Resources/Examples/Welcome.ndg").loadFileAsString().toStdString());

    {
        auto doc = f.makeDocument();
        juce::Array<juce::PluginDescription> types;

        // Formats other than the internal one fail the cast and are passed over, so the test
        // places only the program's own block types.
        for (int i = 0; i < f.formats.getNumFormats(); ++i)
            if (auto* internal = dynamic_cast<InternalPluginFormat*> (f.formats.getFormat (i)))
                internal->getAllTypes (types);

        int placed = 0;

        for (const auto& type : types)
        {
            juce::String error;
            NodeID id;

            // A type that can't be created or added is skipped without failing the test. Only
            // placed blocks are counted, and the count also spreads them out: the third one goes
            // to 40, 60.
            if (auto instance = f.formats.createPluginInstance (type, 44100.0, 256, error))
                if (doc->addFilterCallback (std::move (instance), error, { 20 * placed, 30 * placed }, id))
                    ++placed;
        }

        // Keeps the test from passing on a nearly empty document if creating blocks fails across
        // the board.
        ASSERT_GT (placed, 50);
        const auto file = f.folder.getChildFile ("every.ndg");
        ASSERT_TRUE (doc->saveDocument (file).wasOk());
        texts.push_back (file.loadFileAsString().toStdString());
    }

    for (const auto& text : texts)
    {
        // A file that can't be loaded comes back as an empty string, which both readings would
        // refuse alike; the minimum size turns that into a failure.
        ASSERT_GT (text.size(), 1000u);
        const auto elements = readText (text);
        ASSERT_NE (elements, nullptr);
        EXPECT_TRUE (elements->isReadOneAtATime());
        EXPECT_EQ (differenceFromWholeParse (text, elements.get()), juce::String());
    }
}

TEST (ProjectElements, DamagedFilesReadAsTheWholeParseReadsThem)
{
    // The fuzz tests' damage, and breaks in the syntax the reading relies on.
    const auto seed = test::sourceFolder().getChildFile ("resources/Resources/Examples/Welcome.ndg").loadFileAsString().toStdString();
    const std::vector<std::string> syntax { "<", ">", "/>", "</", "\"", "'", "&", "&amp;", "&#", ";", "=", "<!--", "-->",
                                            "<?", "?>", "<![CDATA[", "]]>", " ", "\t", "<X>", "</X>", "<X/>", "\xc2\xa0" };
    // The fixed seed makes the damage repeat from run to run, so the file number in a failure
    // message can be found again.
    juce::Random random (24);
    ProjectMutator mutator (random);
    // These counts guard against a hollow pass: if nearly all damaged files were refused, both
    // readings would agree without having compared any elements.
    int oneAtATime = 0, whole = 0, refused = 0;

    for (int i = 0; i < 400; ++i)
    {
        // Even rounds use the mutator's damage; odd rounds start from the intact example and get
        // syntax inserted below.
        auto text = i % 2 == 0 ? mutator.mutate (seed) : seed;

        // Runs one to three times, but inserts only in odd rounds. The position is a byte offset
        // into the text as it has grown so far, so an insertion can also split a character of
        // several bytes.
        for (int edits = 1 + random.nextInt (3); --edits >= 0;)
            if (i % 2 == 1)
                text.insert ((size_t) random.nextInt ((int) text.size()), syntax[(size_t) random.nextInt ((int) syntax.size())]);

        const auto elements = readText (text);
        // Stops at the first disagreement, since the message prints the entire damaged file.
        ASSERT_EQ (differenceFromWholeParse (text, elements.get()), juce::String()) << "file " << i << ":\n" << text;
        // The conditional picks which of the three counters is incremented; null is tested first
        // because isReadOneAtATime needs an object.
        ++(elements == nullptr ? refused : elements->isReadOneAtATime() ? oneAtATime : whole);
    }

    // Each way was taken often enough to count.
    EXPECT_GT (oneAtATime, 40);
    EXPECT_GT (whole, 10);
    EXPECT_GT (refused, 10);
}

TEST (ProjectElements, WiresBeforeTheirBlocksTabsAndPresetsOpenInTheDocument)
{
    DocumentFixture f;
    // The wire stands before both blocks it joins, so it can only be made once they exist. Two
    // TABS elements follow, and the preset holds a FILTERGRAPH of its own, which must not be
    // mistaken for the project's root.
    const auto file = f.writeFile ("order.ndg",
        "<FILTERGRAPH BPM=\"97\">\n"
        "  <CONNECTION srcFilter=\"1\" srcChannel=\"8192\" dstFilter=\"2\" dstChannel=\"8192\"/>\n"
        + DocumentFixture::blockFilter (1, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Constant", "Value")
        + DocumentFixture::blockFilter (2, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "Smoother", "Value")
        + "  <TABS><TAB name=\"First\"/></TABS><TABS><TAB name=\"Second\"/></TABS>\n"
          "  <FilterPresets><FilterPreset FilterPresetName=\"Verse\" Uuid=\"p1\"><FILTERGRAPH/></FilterPreset></FilterPresets>\n"
          "</FILTERGRAPH>\n");

    auto doc = f.makeDocument();
    ASSERT_TRUE (f.open (*doc, file).wasOk());
    EXPECT_EQ (DocumentFixture::nodeNames (doc->getGraph()), "[Constant], [Smoother]");
    // A wire handled at its place in the file would find neither block and be lost; the count of
    // one shows it was kept until they were there.
    EXPECT_EQ (doc->getGraph().getConnections().size(), 1u);
    EXPECT_TRUE (doc->getLastLoadProblems().isEmpty()) << doc->getLastLoadProblems().joinIntoString ("\n");
    EXPECT_DOUBLE_EQ ((double) doc->properties["bpm"], 97.0);
    // Of the two TABS elements the first one is used.
    EXPECT_EQ (doc->tabsXml.getChildElement (0)->getStringAttribute ("name"), "First");
    ASSERT_EQ (doc->presets.elements.size(), 1);
    EXPECT_EQ (doc->presets.elements[0]->name, "Verse");

    // Saving again shows that the preset was really taken into the document and is written back
    // out.
    const auto saved = f.folder.getChildFile ("saved.ndg");
    ASSERT_TRUE (doc->saveDocument (saved).wasOk());
    EXPECT_TRUE (saved.loadFileAsString().contains ("Verse"));
}

TEST (ProjectElements, LongTextsReadAsTheWholeParseReadsThem)
{
    // Beyond 1 MB a text the parser would read verbatim is made without it; every neighbour
    // that changes what the parser makes of a text leaves that text to the parser.
    const std::string a (1100000, 'A');
    // Each line is 16 bytes, so 68,750 of them make exactly 1,100,000 bytes, as long as the plain
    // text.
    std::string lines;
    while (lines.size() < a.size())
        lines += "a line of text\r\n";
    // Each round adds 7 characters in 11 bytes. The text reaches 1,100,000 bytes with only 700,000
    // characters, so a length counted in the wrong unit would show.
    std::string wide;
    while (wide.size() < a.size())
        wide += "gr\xc3\xbc\xc3\x9f \xe2\x99\xab ";

    struct Case { const char* what; std::string content; };
    // The last two rows use the name of the element that stands in for a long text. Such elements
    // in the file itself must come back as elements, not be swapped for a text.
    const Case cases[] {
        { "alone", a },
        { "between blanks", " \n\t" + a + "\n  " },
        { "after a comment", "<!-- c -->" + a },
        { "blanks, a comment, the text", "  <!-- c -->" + a },
        { "a comment inside", a + "<!-- c -->tail" },
        { "an entity inside", a + "&amp;" + a },
        { "carriage returns", lines },
        { "blanks only", std::string (a.size(), ' ') + "\n" },
        { "a section's end inside", a + "]]>" + a },
        { "beside a section", a + "<![CDATA[x]]>" + a },
        { "letters beyond ASCII", wide },
        { "around and inside children", a + "<B n=\"1\">" + a + "</B>" + a + "<C/> " + a },
        { "beside elements named like what stands in for a text", a + "<deduvave.long-text/><DEDUVAVE.LONG-TEXT>x</DEDUVAVE.LONG-TEXT>" + a },
        { "beside elements of that name in other case", a + "<DEDUVAVE.LONG-TEXT>x</DEDUVAVE.LONG-TEXT><Deduvave.Long-Text/>" + a },
    };

    for (const auto& c : cases)
    {
        // The content sits in the middle child, so the FILTER after it also shows that reading
        // goes on at the right place behind a long text.
        const auto text = "<FILTERGRAPH><FILTER uid=\"1\"/><TABS n=\"2\">" + c.content + "</TABS><FILTER uid=\"3\"/></FILTERGRAPH>";
        const auto elements = readText (text);
        ASSERT_NE (elements, nullptr) << c.what;
        // Leaving a single text to the parser is not the same as parsing the whole file: the
        // project must still count as read one at a time in each of these rows.
        EXPECT_TRUE (elements->isReadOneAtATime()) << c.what;
        EXPECT_EQ (differenceFromWholeParse (text, elements.get()), juce::String()) << c.what;
    }

    // The text comes back whole, once.
    const auto elements = readText ("<FILTERGRAPH><TABS>" + a + "</TABS></FILTERGRAPH>");
    ASSERT_NE (elements, nullptr);
    const auto tabs = elements->first ("TABS");
    ASSERT_NE (tabs, nullptr);
    // A text is a child element in the tree, so one child means that it was neither cut into
    // pieces nor added twice.
    EXPECT_EQ (tabs->getNumChildElements(), 1);
    EXPECT_EQ (tabs->getAllSubText(), juce::String (a));
}
