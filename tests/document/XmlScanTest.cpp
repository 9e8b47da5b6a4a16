// The parser's reading of a project's bytes, shared by the walk that checks and splits a text
// as it is read and by the reader that makes its elements: where the bytes at hand end short
// of a construct, neither takes a part of it for the whole.

#include "document/ElementReader.h"
#include "document/ProjectFile.h"
#include "document/XmlScan.h"

#include <gtest/gtest.h>

using namespace deduvave;

TEST (XmlScan, ACharacterCutShortReadsAsNoCharacter)
{
    struct Case { const char* what; std::string bytes; size_t atHand; juce::juce_wchar character; int length; };
    const Case cases[] {
        { "two bytes, one at hand", "\xc3\xbc", 1, 0, 1 },
        { "three bytes, two at hand", "\xe2\x80\x83", 2, 0, 1 },
        { "four bytes, three at hand", "\xf0\x9d\x84\x9e", 3, 0, 1 },
        { "two bytes whole", "\xc3\xbc", 2, 0xfc, 2 },
        { "four bytes whole", "\xf0\x9d\x84\x9e", 4, 0x1d11e, 4 },
    };

    for (const auto& c : cases)
    {
        int length = 0;
        const auto* const p = c.bytes.data();
        EXPECT_EQ (XmlScan::characterAt (p, p + c.atHand, length), c.character) << c.what;
        EXPECT_EQ (length, c.length) << c.what;

        // Whatever is being read stops before a cut character: it is no name and no blank.
        if (c.character == 0)
        {
            EXPECT_EQ (XmlScan::nameEnd (p, p + c.atHand), p) << c.what;
            EXPECT_FALSE (XmlScan::isWhitespaceAt (p, p + c.atHand, length)) << c.what;
            EXPECT_EQ (length, 1) << c.what;
        }
    }
}

TEST (XmlScan, TheWalkAndTheReaderStopWhereTheBytesAtHandEndShort)
{
    // '|' marks where the bytes at hand end: the first stretch of a file being read, a piece
    // of the walk, and the end of the stretch the reader is given for the root's first child.
    struct Case { const char* what; const char* marked; bool cutAtTheChildsEnd; };
    const Case cases[] {
        { "inside a multi-byte character", "<FILTERGRAPH><FILTER v=\"gr\xc3|\xbc\xc3\x9f\"><A/></FILTER><B/></FILTERGRAPH>", false },
        { "inside a blank beyond ASCII", "<FILTERGRAPH><FILTER>\xe2\x80|\x83<A/></FILTER><B/></FILTERGRAPH>", false },
        { "inside a name", "<FILTERGRAPH><FILTER na|me=\"1\"><A/></FILTER><B/></FILTERGRAPH>", false },
        { "inside a comment's end", "<FILTERGRAPH><FILTER><!-- c --|><A/></FILTER><B/></FILTERGRAPH>", false },
        { "inside an entity", "<FILTERGRAPH><FILTER v=\"&am|p;\"/><B/></FILTERGRAPH>", false },
        { "at a piece's end, between two elements", "<FILTERGRAPH><FILTER v=\"1\"><A/></FILTER>|<B/></FILTERGRAPH>", true },
    };

    ElementReader reader;

    for (const auto& c : cases)
    {
        std::string text (c.marked);
        const auto cut = text.find ('|');
        ASSERT_NE (cut, std::string::npos) << c.what;
        text.erase (cut, 1);

        // The walk over the whole text at once: the root and its two children.
        const auto whole = ProjectFile::checkAndSplit (text.data(), text.size());
        ASSERT_TRUE (whole.mayParse && whole.isSplit) << c.what;
        ASSERT_EQ (whole.children.size(), 2u) << c.what;

        const auto same = [&whole] (const ProjectFile::CheckedText& other)
        {
            if (other.mayParse != whole.mayParse || other.isSplit != whole.isSplit || other.children.size() != whole.children.size())
                return false;

            for (size_t i = 0; i < whole.children.size(); ++i)
                if (other.children[i].start != whole.children[i].start || other.children[i].end != whole.children[i].end
                    || other.children[i].nameEnd != whole.children[i].nameEnd)
                    return false;

            return true;
        };

        // Read from a file, the first stretch ends at the cut; the rest comes after.
        ProjectFile::ArrivingText arriving ({}, 4);
        arriving.arrived (text.data(), cut);
        EXPECT_TRUE (same (arriving.finish (text.data(), text.size()))) << c.what << ": coming in two stretches";

        // Walked in pieces that end at the cut.
        EXPECT_TRUE (same (ProjectFile::checkAndSplit (text.data(), text.size(), {}, cut))) << c.what << ": in pieces";

        // The reader given the first child up to the cut takes nothing of it, unless the cut is
        // the child's end; given the child whole, it takes what the parser takes.
        const auto* const child = text.data() + whole.children[0].start;
        const auto* const childEnd = text.data() + whole.children[0].end;
        const auto cutShort = reader.read (child, text.data() + cut);
        EXPECT_EQ (cutShort != nullptr, c.cutAtTheChildsEnd) << c.what;

        const auto made = reader.read (child, childEnd);
        const auto parsed = juce::XmlDocument (juce::String (juce::CharPointer_UTF8 (child), juce::CharPointer_UTF8 (childEnd))).getDocumentElement();
        ASSERT_NE (made, nullptr) << c.what;
        ASSERT_NE (parsed, nullptr) << c.what;
        EXPECT_TRUE (made->isEquivalentTo (parsed.get(), false)) << c.what;
    }
}
