#include "document/ProjectFile.h"
#include "document/ProjectMutator.h"
#include "document/ProjectXmlValues.h"
#include "document/RecentProjects.h"
#include "support/FileSizeLimit.h"
#include "support/BuildFolders.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

using namespace deduvave;

namespace
{
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-projectfile-" + juce::Uuid().toString());
};

std::unique_ptr<juce::XmlElement> bigProject (int filters)
{
    auto root = std::make_unique<juce::XmlElement> ("FILTERGRAPH");
    for (int i = 0; i < filters; ++i)
        root->createNewChildElement ("FILTER")->setAttribute ("uid", i);
    return root;
}
}

TEST (ProjectFile, ParsesOnlyFiltergraphRootsIgnoringCase)
{
    TempFolder tmp;
    struct Case { const char* text; bool accepted; };
    const Case cases[] = {
        { "<FILTERGRAPH/>", true },
        { "<filterGraph BPM=\"90\"/>", true },
        { "<FilterGraph><FILTER/></FilterGraph>", true },
        { "<FILTERGRAPHX/>", false },
        { "<OTHER/>", false },
        { "", false },
        { "just some text", false },
        { "<FILTERGRAPH><FILTER>", false },
    };

    for (const auto& c : cases)
    {
        auto f = tmp.folder.getChildFile ("p.ndg");
        ASSERT_TRUE (f.replaceWithText (c.text));
        EXPECT_EQ (ProjectFile::parseProject (f) != nullptr, c.accepted) << c.text;
    }
}

TEST (ProjectFile, WritesDeclarationCrlfAndReplacesTheOldFile)
{
    TempFolder tmp;
    auto f = tmp.folder.getChildFile ("song.ndg");
    ASSERT_TRUE (f.replaceWithText ("old"));

    EXPECT_TRUE (ProjectFile::writeXml (*bigProject (3), f).wasOk());
    const auto text = f.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<FILTER uid=\"2\"/>\r\n"));
    EXPECT_EQ (tmp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (tmp.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1); // no temporary left
}

TEST (ProjectFile, FailedWriteKeepsTheOldProjectIntact)
{
    TempFolder tmp;
    EXPECT_EQ (ProjectFile::writeXml (*bigProject (1), tmp.folder.getChildFile ("missing/song.ndg")).getErrorMessage(),
               "Couldn't write to the file");
    EXPECT_TRUE (ProjectFile::writeXml (*bigProject (1), tmp.folder).failed());

    // A file size limit makes the write fail part-way, as a full disk would (works as root too).
    auto f = tmp.folder.getChildFile ("song.ndg");
    ASSERT_TRUE (f.replaceWithText ("<FILTERGRAPH/>"));

    auto limit = std::make_unique<test::FileSizeLimit> (2000);
    ASSERT_TRUE (limit->isApplied());

    const auto result = ProjectFile::writeXml (*bigProject (500), f);

    // Written in pieces larger than the stream's buffer, as a project is saved: the last piece
    // is written in part, which sets no error and leaves the file as long as the stream counts.
    const std::string piece (20000, 'x');
    const auto inPieces = ProjectFile::writeText ([&piece] (juce::OutputStream& out)
    {
        for (int i = 0; i < 4; ++i)
            out.write (piece.data(), piece.size());
    }, f);

    limit.reset();

    EXPECT_EQ (result.getErrorMessage(), "Couldn't write to the file");
    EXPECT_EQ (inPieces.getErrorMessage(), "Couldn't write to the file");
    EXPECT_EQ (f.loadFileAsString(), "<FILTERGRAPH/>");
    EXPECT_EQ (tmp.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

namespace project_file_pieces_test
{
/** What mayParse and splitRoot answer, each over the whole text in one go. */
ProjectFile::CheckedText checkedInOneGo (const std::string& text)
{
    ProjectFile::CheckedText checked;
    checked.mayParse = ProjectXmlValues::isWellFormedUtf8 (text.data(), text.size());

    if (checked.mayParse)
    {
        const auto result = ProjectFile::checkText (text.data(), text.size(), ProjectFile::maxTextBytes());
        checked.mayParse = result.wasOk();

        if (result.failed() && result.getErrorMessage().startsWith ("it holds"))
            checked.problem = result.getErrorMessage();
    }

    checked.isSplit = checked.mayParse && ProjectFile::splitRoot (text.data(), text.size(), checked.rootStartTag, checked.children);
    if (! checked.isSplit)
        checked.children.clear();
    return checked;
}

/** The first difference between two answers, empty when they agree. */
std::string differenceOf (const ProjectFile::CheckedText& a, const ProjectFile::CheckedText& b)
{
    const auto same = [] (const ProjectFile::ElementSpan& x, const ProjectFile::ElementSpan& y)
    {
        return x.start == y.start && x.nameEnd == y.nameEnd && x.end == y.end && x.nameKey == y.nameKey;
    };

    if (a.mayParse != b.mayParse)     return "may parse: " + std::to_string (a.mayParse) + " / " + std::to_string (b.mayParse);
    if (a.problem != b.problem)       return "problem: " + a.problem.toStdString() + " / " + b.problem.toStdString();
    if (a.isSplit != b.isSplit)       return "split: " + std::to_string (a.isSplit) + " / " + std::to_string (b.isSplit);
    if (! a.isSplit)                  return {};
    if (! same (a.rootStartTag, b.rootStartTag))  return "root start tag";
    if (a.children.size() != b.children.size())   return "children: " + std::to_string (a.children.size()) + " / " + std::to_string (b.children.size());

    for (size_t i = 0; i < a.children.size(); ++i)
        if (! same (a.children[i], b.children[i]))
            return "child " + std::to_string (i);

    return {};
}

/** Walks the text in pieces of the size; the first way it differs from checking it in one go. */
std::string differenceInPieces (const std::string& text, size_t pieceBytes)
{
    std::string shown;
    const auto inPieces = ProjectFile::checkAndSplit (text.data(), text.size(),
                                                      [&shown] (const char* piece, size_t n) { shown.append (piece, n); }, pieceBytes);

    if (shown != text)
        return "the pieces shown are not the text";

    return differenceOf (inPieces, checkedInOneGo (text));
}

/** Lets the text come in stretches of the size, as a file is read, and walks it in pieces of
    the size as it comes; the first way it differs from walking the whole text. The bytes move
    a few times, as a buffer that grows does: the old copy is spoilt, so that a walk still
    reading it would go wrong. */
std::string differenceArriving (const std::string& text, size_t pieceBytes, size_t stretchBytes)
{
    std::vector<size_t> piecesWhole, piecesArriving;
    const auto whole = ProjectFile::checkAndSplit (text.data(), text.size(),
                                                   [&piecesWhole] (const char*, size_t n) { piecesWhole.push_back (n); }, pieceBytes);
    std::string shown;
    shown.reserve (text.size());
    ProjectFile::ArrivingText arriving ([&] (const char* piece, size_t n) { shown.append (piece, n); piecesArriving.push_back (n); },
                                        pieceBytes);
    auto bytes = std::make_unique<std::string> (text);
    int stretches = 0;

    for (size_t numBytes = stretchBytes; numBytes < text.size(); numBytes += stretchBytes)
    {
        if (++stretches <= 16 && (stretches & (stretches - 1)) == 0)
        {
            auto moved = std::make_unique<std::string> (*bytes);
            std::fill (bytes->begin(), bytes->end(), '\xff');
            bytes = std::move (moved);
        }

        arriving.arrived (bytes->data(), numBytes);
    }

    const auto arrived = arriving.finish (bytes->data(), text.size());

    if (shown != text)
        return "the pieces shown are not the text";

    if (piecesArriving != piecesWhole)
        return "the pieces are cut elsewhere";

    return differenceOf (arrived, whole);
}
}

TEST (ProjectFile, ChecksAndSplitsAPieceAtATimeAsInOneGoWhereverThePiecesAreCutAndHoweverTheTextComes)
{
    using namespace project_file_pieces_test;
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<A>";

    // Constructs that pieces cut: characters of 2, 3 and 4 bytes, comments, sections, entities,
    // values, and the ways a text is refused at any point (a refusal for UTF-8 comes first).
    std::vector<std::string> texts {
        "",
        "<FILTERGRAPH a=\"ü€𝄞\"><FILTER n=\"𝄞𝄞𝄞𝄞𝄞𝄞\">grüß ♫♫♫ 𝄞<!-- ü -->x</FILTER><TABS><TAB name=\"Bühne\"/></TABS></FILTERGRAPH>\r\n",
        "<?xml version=\"1.0\"?>\r\n<!-- made by hand --><FILTERGRAPH BPM=\"90\"><FILTER><STATE>1.&amp;<![CDATA[<x> & ]]>&#x42;</STATE></FILTER>"
            "<?note a?><CONNECTION srcFilter=\"1\"/></FILTERGRAPH>trailing <junk",
        "<FILTERGRAPH><FILTER/><!DOCTYPE x><FILTER/></FILTERGRAPH>",
        "<FILTERGRAPH><FILTER>" + deep + "</FILTER></FILTERGRAPH>",
        "<FILTERGRAPH><FILTER/>" + deep + "\xff</FILTERGRAPH>",                           // too deep, then not UTF-8
        "<FILTERGRAPH><FILTER a=\"\xc3\"/></FILTERGRAPH>",                                // a character cut off
        "<FILTERGRAPH><FILTER a=\"\x80\x80\x80\x80\x80\"/></FILTERGRAPH>",                // continuation bytes alone
        "<FILTERGRAPH><FILTER a=\"\xe2\x82\"/></FILTERGRAPH>",
        "<FILTERGRAPH><FILTER a=\"\xc0\xaf\"/></FILTERGRAPH>",                            // overlong
        std::string ("<FILTERGRAPH><FILTER/>\0</FILTERGRAPH>", 36),
        "<FILTERGRAPH><FILTER/>\xf0\x9d\x84",                                             // cut off at the end
        "<FILTERGRAPH><FILTER/></FILTERGRAPH",
        "<FILTERGRAPH>text<FILTER/></FILTERGRAPH>",
        "<FILTERGRAPH><FILTER a='&unknown;'/></FILTERGRAPH>",
        "<FILTERGRAPH/>",
        "   <!-- nothing -->  ",
    };

    // And the example damaged the ways the fuzz tests damage it.
    const auto seed = test::sourceFolder().getChildFile ("resources/Resources/Examples/Welcome.ndg").loadFileAsString().toStdString();
    ASSERT_FALSE (seed.empty());
    texts.push_back (seed);
    juce::Random random (15);
    deduvave::test::ProjectMutator mutator (random);

    for (int i = 0; i < 60; ++i)
        texts.push_back (mutator.mutate (seed));

    int split = 0, refused = 0;

    for (const auto& text : texts)
    {
        for (size_t pieceBytes : { 4, 5, 6, 7, 13, 64, 4096, 1 << 20 })
        {
            ASSERT_EQ (differenceInPieces (text, pieceBytes), "") << pieceBytes << "-byte pieces of:\n" << text;

            for (size_t stretchBytes : { 1, 3, 17, 64, 1000 })
                ASSERT_EQ (differenceArriving (text, pieceBytes, stretchBytes), "")
                    << pieceBytes << "-byte pieces coming " << stretchBytes << " bytes at a time, of:\n" << text;
        }

        const auto checked = checkedInOneGo (text);
        split += checked.isSplit ? 1 : 0;
        refused += checked.mayParse ? 0 : 1;
    }

    // Each way was taken often enough to count.
    EXPECT_GT (split, 10);
    EXPECT_GT (refused, 10);
}

TEST (ProjectFile, ATextTooLongIsToldWhyUnlessTheFileIsNoUtf8)
{
    using namespace project_file_pieces_test;

    // A comment longer than any block state may be, walked in the usual pieces: the reason is
    // found far before the end, and a byte that is no UTF-8 after it still takes precedence.
    std::string text = "<FILTERGRAPH><FILTER/><!--";
    text.append (ProjectFile::maxTextBytes() + 16, 'A');
    text += "--></FILTERGRAPH>";

    const auto tooLong = ProjectFile::checkAndSplit (text.data(), text.size());
    EXPECT_FALSE (tooLong.mayParse);
    EXPECT_EQ (tooLong.problem, "it holds a comment larger than 85 MB, the most a text in a project may hold");
    EXPECT_EQ (differenceOf (tooLong, checkedInOneGo (text)), "");

    // Coming as a file is read, the comment spans a thousand stretches: it is read again only
    // as often as its bytes at hand double, not once a stretch.
    EXPECT_EQ (differenceArriving (text, ProjectFile::defaultPieceBytes, 64 * 1024), "");

    text[text.size() - 3] = '\xff';
    const auto notUtf8 = ProjectFile::checkAndSplit (text.data(), text.size());
    EXPECT_FALSE (notUtf8.mayParse);
    EXPECT_EQ (notUtf8.problem, "");
}

TEST (ProjectFile, TextAfterAProcessingInstructionInsideAnElementIsRefusedNotReadForEver)
{
    // The parser starts such a text back at the instruction, stops there having read nothing,
    // and tries the same place for ever: a project, a macro file or a block's state holding
    // one would never finish opening.
    struct Case { const char* what; std::string text; bool mayParse; };
    const Case cases[] {
        { "text right after it", "<FILTERGRAPH><FILTER><STATE><?p?>1.</STATE></FILTER></FILTERGRAPH>", false },
        { "blanks and a comment between", "<FILTERGRAPH><FILTER> <?p?>\n<!-- c --> x</FILTER></FILTERGRAPH>", false },
        { "a comment before it", "<FILTERGRAPH><FILTER><!-- c --><?p?>x</FILTER></FILTERGRAPH>", false },
        { "in the root's own text", "<FILTERGRAPH><?p?>x<FILTER/></FILTERGRAPH>", false },
        { "an element after it", "<FILTERGRAPH><FILTER><?p?> <A/></FILTER></FILTERGRAPH>", true },
        { "an end tag after it", "<FILTERGRAPH><FILTER><?p?>\n</FILTER></FILTERGRAPH>", true },
        { "before the root", "<?xml version=\"1.0\"?>\n<?p?><FILTERGRAPH><FILTER/></FILTERGRAPH>", true },
        { "in a tag", "<FILTERGRAPH><FILTER <?p?> uid=\"1\"/></FILTERGRAPH>", true },
    };

    for (const auto& c : cases)
    {
        const auto checked = ProjectFile::checkAndSplit (c.text.data(), c.text.size());
        EXPECT_EQ (checked.mayParse, c.mayParse) << c.what;
        EXPECT_EQ (checked.problem, "") << c.what;

        juce::String problem;
        const auto root = ProjectFile::parseText ({ c.text.data(), c.text.size() }, problem);
        EXPECT_EQ (root != nullptr, c.mayParse) << c.what;
    }

    // The same text in a block's state, in the library's binary form.
    const juce::String hanging ("<STATE><?p?>x</STATE>");
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (hanging.getNumBytesAsUTF8());
    out.write (hanging.toRawUTF8(), hanging.getNumBytesAsUTF8() + 1);
    EXPECT_TRUE (ProjectXmlValues::checkState (out.getMemoryBlock()).failed());
}

TEST (RecentProjects, FrontInsertionNoDuplicatesAtMostTen)
{
    juce::PropertySet settings;
    RecentProjects::addToFront (settings, "/p/a.ndg");
    RecentProjects::addToFront (settings, "/p/b.ndg");
    RecentProjects::addToFront (settings, "/p/a.ndg");
    EXPECT_EQ (settings.getValue ("recentFilterGraphFiles"), "/p/a.ndg\n/p/b.ndg");

    RecentProjects::addToFront (settings, "/p/A.ndg");
    EXPECT_EQ (RecentProjects::read (settings), juce::StringArray ({ "/p/A.ndg", "/p/a.ndg", "/p/b.ndg" }));

    for (int i = 0; i < 11; ++i)
        RecentProjects::addToFront (settings, "/p/" + juce::String (i) + ".ndg");

    const auto list = RecentProjects::read (settings);
    ASSERT_EQ (list.size(), 10);
    EXPECT_EQ (list[0], "/p/10.ndg");
    EXPECT_EQ (list[9], "/p/1.ndg");

    settings.setValue ("recentFilterGraphFiles", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
    EXPECT_EQ (RecentProjects::read (settings).size(), 10);
}
