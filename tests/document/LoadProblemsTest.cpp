// The load report names a block as the canvas shows it, lists what a block's state reader
// refused however often the block reads its state, and on an undo or a preset recall says only
// what the open did not say already.

#include "document/DocumentFixture.h"
#include "document/LoadProblems.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
/** A Constant holding `value` in its state, with a label and further attributes of its own. */
juce::String constant (int uid, const juce::String& label, const juce::String& value, const juce::String& attributes = {})
{
    const auto filter = DocumentFixture::blockFilter (uid, "c" + juce::String (uid), "Constant", "Events",
                                                      "<PLUGINSETTINGSConstant><PROPERTIES Value=\"" + value
                                                          + "\"/></PLUGINSETTINGSConstant>");
    return filter.replaceFirstOccurrenceOf ("<FILTER ", "<FILTER displayName=\"" + label + "\" " + attributes + " ");
}

/** A project of the filters, with presets ("FilterPreset" elements) when given. */
juce::String project (const juce::String& filters, const juce::String& presets = {})
{
    return "<FILTERGRAPH>" + filters + (presets.isEmpty() ? juce::String() : "<FilterPresets>" + presets + "</FilterPresets>")
         + "</FILTERGRAPH>";
}

juce::String preset (const juce::String& uuid, const juce::String& filters)
{
    return "<FilterPreset FilterPresetName=\"" + uuid + "\" Uuid=\"" + uuid + "\">" + project (filters) + "</FilterPreset>";
}

struct Logged : juce::Logger
{
    Logged()  { juce::Logger::setCurrentLogger (this); }
    ~Logged() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& m) override { lines.add (m); }
    juce::StringArray lines;
};
}

TEST (LoadProblems, ALineNamesTheBlockAsTheCanvasShowsIt)
{
    struct Case
    {
        const char* name;
        juce::String filters;
        juce::StringArray expected;
    };

    const juce::String nanValue = "the value \"nan\" of \"Value\" in the file was not a number; kept ";
    const Case cases[] = {
        { "a state that says NaN", constant (1, "Bass", "3") + constant (2, "Lead", "nan"),
          { "Constant \"0\": " + nanValue + "0" } },
        // Read when the attributes are set, after the state: the second read is listed too.
        { "an attribute that says NaN", constant (1, "Bass", "3") + constant (2, "Lead", "5", "Value=\"nan\""),
          { "Constant \"5\": " + nanValue + "5" } },
        { "both say NaN: listed once", constant (1, "Bass", "3") + constant (2, "Lead", "nan", "Value=\"nan\""),
          { "Constant \"0\": " + nanValue + "0" } },
        { "two blocks that read alike: each listed", constant (1, "Bass", "nan") + constant (2, "Lead", "nan"),
          { "Constant \"0\": " + nanValue + "0", "Constant \"0\": " + nanValue + "0" } },
        // A block that shows its name beside its value: the label says the type.
        { "the label with the name", constant (1, "Bass", "3")
                                         + DocumentFixture::blockFilter (2, "acc", "Accumulator", "Events",
                                                                         "<PLUGINSETTINGSAccumulator><PROPERTIES Value=\"inf\"/>"
                                                                         "</PLUGINSETTINGSAccumulator>")
                                               .replaceFirstOccurrenceOf ("<FILTER ", "<FILTER displayName=\"Bars\" "),
          { "Accumulator \"Bars = 0\": the value \"inf\" of \"Value\" in the file was not a finite number; kept 0" } },
    };

    for (const auto& c : cases)
    {
        DocumentFixture f;
        ASSERT_TRUE (f.open (*f.doc, f.writeFile ("two.ndg", project (c.filters))).wasOk()) << c.name;
        EXPECT_EQ (f.doc->getLastLoadProblems(), c.expected) << c.name << ":\n" << f.doc->getLastLoadProblems().joinIntoString ("\n");
    }
}

TEST (LoadProblems, ADamagedStateNamesTheBlockItKeepsTheDefaultsOf)
{
    DocumentFixture f;
    // The library's binary XML claiming a text longer than it holds: no reader sees it.
    juce::MemoryBlock bytes;
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian (0x21324356u), juce::ByteOrder::swapIfBigEndian (4000u) };
    bytes.append (header, sizeof (header));
    bytes.append ("<S/>", 5);
    const auto damaged = DocumentFixture::blockFilter (2, "c2", "Constant", "Events")
                             .replaceFirstOccurrenceOf ("<FILTER ", "<FILTER displayName=\"Lead\" ")
                             .replaceFirstOccurrenceOf ("</FILTER>", "<STATE>" + bytes.toBase64Encoding() + "</STATE></FILTER>");
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("damaged.ndg", project (constant (1, "Bass", "3") + damaged))).wasOk());

    const auto& problems = f.doc->getLastLoadProblems();
    ASSERT_EQ (problems.size(), 1) << problems.joinIntoString ("\n");
    EXPECT_TRUE (problems[0].startsWith ("Constant \"0\": ")) << problems[0];
    EXPECT_TRUE (problems[0].endsWith ("kept its defaults")) << problems[0];
}

// An undo or a preset recall reads states again: what the open said is not said again, what is
// new is listed and logged, never lost.
TEST (LoadProblems, ARestoreSaysOnlyWhatTheOpenDidNotSay)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    const auto lead = constant (2, "Lead", "nan");
    const auto oldLine = "Constant \"0\": the value \"nan\" of \"Value\" in the file was not a number; kept 0";
    const auto newLine = "Constant \"3\": the value \"inf\" of \"Value\" in the file was not a finite number; kept 3";
    const auto text = project (constant (1, "Bass", "3") + lead,
                               preset ("same", constant (1, "Bass", "3") + lead)
                                   + preset ("new", constant (1, "Bass", "inf") + constant (2, "Lead", "4")));
    ASSERT_TRUE (f.open (doc, f.writeFile ("presets.ndg", text)).wasOk());
    ASSERT_EQ (doc.getLastLoadProblems(), juce::StringArray (oldLine));
    ASSERT_EQ (doc.presets.elements.size(), 2);

    Logged log;

    // An undo step: the graph as it is, written by the program.
    doc.restoreFromXmlPreserving (*doc.createXml(), {});
    EXPECT_TRUE (doc.getLastLoadProblems().isEmpty()) << doc.getLastLoadProblems().joinIntoString ("\n");

    // The preset holds the damage the open listed.
    const auto recall = [&doc] (int index)
    {
        const auto& p = *doc.presets.elements[index];
        doc.restoreFromXmlPreserving (p.graphXml, p.uuid);
    };

    recall (0);
    EXPECT_TRUE (doc.getLastLoadProblems().isEmpty()) << doc.getLastLoadProblems().joinIntoString ("\n");
    EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");

    // A refusal the open never saw.
    recall (1);
    EXPECT_EQ (doc.getLastLoadProblems(), juce::StringArray (newLine));
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].endsWith (newLine)) << log.lines[0];

    // Recalled again, it was said already.
    recall (1);
    EXPECT_TRUE (doc.getLastLoadProblems().isEmpty()) << doc.getLastLoadProblems().joinIntoString ("\n");
    EXPECT_EQ (log.lines.size(), 1);

    // A file opened afresh tells everything again.
    ASSERT_TRUE (f.open (doc, f.writeFile ("presets.ndg", text)).wasOk());
    EXPECT_EQ (doc.getLastLoadProblems(), juce::StringArray (oldLine));
}

// A file written by the program opens cleanly, and every undo and preset recall of it says nothing.
TEST (LoadProblems, ACleanFileStaysQuietThroughRestores)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    const auto blocks = constant (1, "Bass", "3") + constant (2, "Lead", "4");
    ASSERT_TRUE (f.open (doc, f.writeFile ("clean.ndg", project (blocks, preset ("p", blocks)))).wasOk());
    ASSERT_TRUE (doc.getLastLoadProblems().isEmpty());

    Logged log;
    doc.restoreFromXmlPreserving (*doc.createXml(), {});
    const auto& p = *doc.presets.elements[0];
    doc.restoreFromXmlPreserving (p.graphXml, p.uuid);

    EXPECT_TRUE (doc.getLastLoadProblems().isEmpty()) << doc.getLastLoadProblems().joinIntoString ("\n");
    EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
}
