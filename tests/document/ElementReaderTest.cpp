// The elements made straight from a project's bytes are the parser's elements: for every
// element of hand-written, example and damaged files, what the reader makes equals what
// juce::XmlDocument makes of the same stretch, and what it does not take is left to the parser.

#include "document/ElementReader.h"
#include "document/ProjectFile.h"
#include "document/ProjectMutator.h"
#include "support/BuildFolders.h"

#include <gtest/gtest.h>

using namespace deduvave;
using namespace deduvave::test;

namespace
{
/** Where two elements differ (tag, attributes in order, children and texts), empty when nowhere. */
juce::String difference (const juce::XmlElement& a, const juce::XmlElement& b, const juce::String& path = "/")
{
    if (a.getTagName() != b.getTagName())
        return path + ": tag " + a.getTagName() + " / " + b.getTagName();

    if (a.getNumAttributes() != b.getNumAttributes())
        return path + ": " + juce::String (a.getNumAttributes()) + " / " + juce::String (b.getNumAttributes()) + " attributes";

    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i) || a.getAttributeValue (i) != b.getAttributeValue (i))
            return path + ": attribute " + juce::String (i) + " " + a.getAttributeName (i) + "=\"" + a.getAttributeValue (i)
                 + "\" / " + b.getAttributeName (i) + "=\"" + b.getAttributeValue (i) + "\"";

    if (a.getNumChildElements() != b.getNumChildElements())
        return path + a.getTagName() + ": " + juce::String (a.getNumChildElements()) + " / " + juce::String (b.getNumChildElements()) + " children";

    for (int i = 0; i < a.getNumChildElements(); ++i)
    {
        const auto inner = difference (*a.getChildElement (i), *b.getChildElement (i), path + a.getTagName() + "[" + juce::String (i) + "]/");

        if (inner.isNotEmpty())
            return inner;
    }

    // The same again by the library's own comparison.
    return a.isEquivalentTo (&b, false) ? juce::String() : path + ": the library finds them different";
}

std::unique_ptr<juce::XmlElement> parserElement (const char* start, const char* end)
{
    return juce::XmlDocument (juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end))).getDocumentElement();
}

struct Tally
{
    int taken = 0, leftToParser = 0, texts = 0, split = 0;
};

/** Every element of the text's root, read by the reader and by the parser: the first
    difference, empty when the reader agrees wherever it takes an element. */
juce::String compareReaders (const std::string& text, ElementReader& reader, Tally& tally)
{
    ++tally.texts;
    const auto checked = ProjectFile::checkAndSplit (text.data(), text.size());

    if (! checked.mayParse || ! checked.isSplit)
        return {};

    ++tally.split;

    for (const auto& span : checked.children)
    {
        const auto* const start = text.data() + span.start;
        const auto* const end = text.data() + span.end;
        const auto expected = parserElement (start, end);
        const auto made = reader.read (start, end);

        if (made == nullptr)
        {
            ++tally.leftToParser;
            continue;
        }

        ++tally.taken;

        if (expected == nullptr)
            return "the parser refuses what the reader takes: " + juce::String (std::string (start, end));

        const auto found = difference (*made, *expected);

        if (found.isNotEmpty())
            return found + " in " + juce::String (std::string (start, end)).substring (0, 400);
    }

    return {};
}

std::string fileText (const juce::File& file)   { return file.loadFileAsString().toStdString(); }

std::vector<std::string> exampleTexts()
{
    const auto source = test::sourceFolder();
    std::vector<std::string> texts;

    for (const auto& file : source.getChildFile ("tests/document/fixtures").findChildFiles (juce::File::findFiles, false, "*.ndg"))
        texts.push_back (fileText (file));

    for (const auto& file : source.getChildFile ("resources/Resources/Examples").findChildFiles (juce::File::findFiles, false, "*.ndg"))
        texts.push_back (fileText (file));

    return texts;
}
}

TEST (ElementReader, EachConstructReadsAsTheParserReadsIt)
{
    enum How { taken, leftToParser };
    struct Case { const char* what; std::string element; How how; };

    const std::vector<Case> cases {
        { "empty element", "<FILTER/>", taken },
        { "attributes in the file's order, both quotes, blanks and comments in the tag",
          "<FILTER b = '2'\n\tA=\"1\" <!-- c --> <?pi x?> c='\"' d=\"'\" e=\"\"/>", taken },
        { "the five entities in any case and character numbers in values",
          "<FILTER v=\"&lt;&amp;&gt;&quot;&apos;&AMP;&Lt;\" n=\"&#65;&#x42;&#X10FFFF;&#0;&#00000000065;&#xe9;\"/>", taken },
        { "a number wider than a character keeps its low bits, as the parser's does", "<FILTER n=\"&#4294967361;\"/>", taken },
        { "values keep carriage returns, tabs and '>'", "<FILTER v=\"a\r\nb\tc > d\"/>", taken },
        { "UTF-8 in values and texts", "<FILTER v=\"Überblick ♫ 𝄞\">grüß ♫</FILTER>", taken },
        { "texts: blanks around kept, blank ones dropped, entities, line ends, comments",
          "<FILTER>\n  <A> x &amp; y </A>\n  <B>\r\n</B><C>a\r\nb\rc\n</C><D> <!-- c --> t<!-- d -->u </D><E>&#32;</E><F>&#0;</F></FILTER>", taken },
        { "white space beyond ASCII, as the locale classes it", "<FILTER><A>\xe2\x80\x83</A></FILTER>", taken },
        { "character data sections, empty ones and blank ones kept",
          "<FILTER><![CDATA[<not a tag> &amp; ]]><![CDATA[]]><![CDATA[  ]]>x<![CDATA[\r\n]]></FILTER>", taken },
        { "a close tag naming another element", "<FILTER><A>x</B><C/></FILTER >", taken },
        { "nested elements and their texts in order", "<FILTER><A><B><C>1</C>2<D/>3</B></A>4<E/></FILTER>", taken },
        { "names with digits, dots, dashes, colons and underscores", "<a.b-c:d_1 x.y-z:w_2=\"1\"/>", taken },
        { "a comment and an instruction before a child", "<FILTER><!-- c --><?p?><A/></FILTER>", taken },

        { "an attribute given twice (the parser keeps both)", "<FILTER a=\"1\" b=\"2\" a=\"3\"/>", leftToParser },
        { "a name beyond ASCII", "<FILTER><NÖTE/></FILTER>", leftToParser },
        { "an attribute name beyond ASCII", "<FILTER nöte=\"1\"/>", leftToParser },
        { "a character number that is no character", "<FILTER v=\"&#xD800;\"/>", leftToParser },
        { "a character number beyond Unicode", "<FILTER>&#x110000;</FILTER>", leftToParser },
    };

    ElementReader reader;

    for (const auto& c : cases)
    {
        const auto* const start = c.element.data();
        const auto* const end = start + c.element.size();
        const auto expected = parserElement (start, end);
        const auto made = reader.read (start, end);
        EXPECT_EQ (made != nullptr, c.how == taken) << c.what;

        if (made != nullptr)
        {
            ASSERT_NE (expected, nullptr) << c.what;
            EXPECT_EQ (difference (*made, *expected), juce::String()) << c.what;
        }
    }
}

TEST (ElementReader, ManyAttributesOnOneElementAreLeftToTheParser)
{
    // Each attribute is set after a look among those before it: past a few dozen the parser,
    // which appends, reads them.
    std::string element = "<FILTER";
    for (int i = 0; i < ElementReader::maxAttributes; ++i)
        element += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";

    ElementReader reader;
    EXPECT_EQ (reader.read (element.data(), element.data() + element.size()), nullptr);   // not closed

    const auto full = element + "/>";
    const auto atCap = reader.read (full.data(), full.data() + full.size());
    ASSERT_NE (atCap, nullptr);
    EXPECT_EQ (atCap->getNumAttributes(), ElementReader::maxAttributes);

    const auto beyond = element + " more=\"1\"/>";
    EXPECT_EQ (reader.read (beyond.data(), beyond.data() + beyond.size()), nullptr);
}

TEST (ElementReader, ExampleAndFixtureFilesAreReadWholeByTheReader)
{
    ElementReader reader;
    Tally tally;

    for (const auto& text : exampleTexts())
    {
        ASSERT_GT (text.size(), 1000u);
        EXPECT_EQ (compareReaders (text, reader, tally), juce::String());
    }

    EXPECT_EQ (tally.split, tally.texts);
    EXPECT_GT (tally.taken, 20);
    EXPECT_EQ (tally.leftToParser, 0);
}

TEST (ElementReader, DamagedFilesReadAsTheParserReadsThem)
{
    // The fuzz tests' damage, and constructs of the syntax inserted anywhere: one reader for
    // all, as one open keeps one for all its elements.
    const auto seeds = exampleTexts();
    const std::vector<std::string> syntax { "<", ">", "/>", "</", "\"", "'", "&", "&amp;", "&#", "&#65;", "&#x10000;", ";", "=",
                                            "<!--", "-->", "<?", "?>", "<![CDATA[", "]]>", " ", "\t", "\r", "\r\n", "<X>", "</X>",
                                            "<X/>", " x=\"1\"", " uid=\"2\"", "\xc2\xa0", "\xe2\x80\x83", "\xc3\xa9", "&lt;", "&QUOT;" };
    juce::Random random (2026);
    ProjectMutator mutator (random);
    ElementReader reader;
    Tally tally;

    for (int i = 0; i < 600; ++i)
    {
        auto text = seeds[(size_t) i % seeds.size()];

        if (i % 20 == 1)
        {
            // Now and then an intact file with an attribute named beyond ASCII in a block's tag,
            // which the reader must leave to the parser: that path is walked whatever the random
            // edits happen to make.
            if (const auto tag = text.find ("<FILTER "); tag != std::string::npos)
                text.insert (tag + 7, " \xc3\xa9t\xc3\xa9=\"1\"");
        }
        else if (i % 2 == 0)
            text = mutator.mutate (text);
        else
            for (int edits = 1 + random.nextInt (4); --edits >= 0;)
                text.insert ((size_t) random.nextInt ((int) text.size()), syntax[(size_t) random.nextInt ((int) syntax.size())]);

        ASSERT_EQ (compareReaders (text, reader, tally), juce::String()) << "file " << i;
    }

    // The reader took the bulk, and some were left to the parser.
    EXPECT_GT (tally.split, 200);
    EXPECT_GT (tally.taken, 20 * tally.leftToParser);
    EXPECT_GT (tally.leftToParser, 0);
}
