#include "formats/XmlTextWriter.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace deduvave;

namespace
{
    juce::String juceText (const juce::XmlElement& e)
    {
        juce::MemoryOutputStream out;
        e.writeTo (out, juce::XmlElement::TextFormat());
        return out.toString();
    }

    juce::String writerText (const juce::XmlElement& e)
    {
        juce::MemoryOutputStream out;
        XmlTextWriter xml (out);
        xml.writeDeclaration();
        xml.element (e);
        xml.finish();
        return out.toString();
    }

    /** On one line, as the library writes a block's state. */
    juce::String oneLineText (const juce::XmlElement& e)
    {
        XmlTextWriter xml (0);
        xml.writeDeclaration();
        xml.element (e);
        return juce::String::fromUTF8 (xml.data(), (int) xml.size());
    }

    std::unique_ptr<juce::XmlElement> parse (const char* text)
    {
        auto e = juce::parseXML (juce::String::fromUTF8 (text));
        jassert (e != nullptr);
        return e;
    }
}

/** The writer's text is JUCE's, byte for byte: indentation after text, attributes wrapped past
    60 characters of a line (also where its buffer is handed over mid-attribute), every
    character JUCE escapes, and the text that ends where a character decodes to 0. */
TEST (XmlTextWriter, WritesWhatJuceWritesForTheSameElement)
{
    // The library cannot write an element that follows a text on one line (it asks for a line
    // break there that the format has none of): a block's state never holds one.
    struct Case { const char* name; std::unique_ptr<juce::XmlElement> element; bool libraryWritesOneLine = true; };
    std::vector<Case> cases;

    cases.push_back ({ "an empty root", std::make_unique<juce::XmlElement> ("ROOT") });
    cases.push_back ({ "nested, with empty and text-only elements",
                       parse ("<A x=\"1\"><B/><C><D y=\"2\"/><E>text</E></C><F></F></A>") });
    cases.push_back ({ "text between elements", parse ("<A>before<B><C/></B>between<D/>after</A>"), false });
    cases.push_back ({ "text with its own line breaks", parse ("<A><T>one\ntwo\r\n  three</T></A>") });
    cases.push_back ({ "attributes that wrap",
                       parse ("<FILTER aaaaaaaaaa=\"0123456789\" bbbbbbbbbb=\"0123456789\" cccccccccc=\"0123456789\""
                              " dddddddddd=\"0123456789\" e=\"1\" f=\"2\" gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg=\"3\""
                              " h=\"4\"><PLUGIN name=\"a name long enough to go past sixty characters on its own line\" z=\"1\"/></FILTER>") });

    {
        auto e = std::make_unique<juce::XmlElement> ("ESCAPES");
        juce::String all;
        for (juce::juce_wchar c = 1; c < 128; ++c)
            all += juce::String::charToString (c);
        all += juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9f\x8e\xb9 \xe2\x82\xac");
        e->setAttribute ("all", all);
        e->setAttribute ("after", "x");
        e->addTextElement (all);
        e->createNewChildElement ("CHILD")->addTextElement (all);
        cases.push_back ({ "every ASCII character and some beyond, in attributes and text", std::move (e), false });
    }

    {
        // A text that holds an overlong 0 (C0 80): JUCE stops writing it there.
        auto e = std::make_unique<juce::XmlElement> ("A");
        const char bytes[] = { 'a', 'b', (char) 0xc0, (char) 0x80, 'c', 0 };
        e->setAttribute ("v", juce::String (juce::CharPointer_UTF8 (bytes)));
        e->addTextElement (juce::String (juce::CharPointer_UTF8 (bytes)));
        cases.push_back ({ "a character that decodes to 0", std::move (e) });
    }

    {
        // Larger than the writer's buffer: attributes and text straddle a hand-over, and a long
        // value and text span whole pieces.
        auto e = std::make_unique<juce::XmlElement> ("BIG");
        for (int i = 0; i < 3000; ++i)
        {
            auto* child = e->createNewChildElement ("CHILD");
            child->setAttribute ("index", i);
            child->setAttribute ("value", juce::String::repeatedString ("ab&", i % 50));
            child->setAttribute ("last", "z");
        }
        e->setAttribute ("huge", juce::String::repeatedString ("x", 700000));
        e->setAttribute ("next", "y");
        e->createNewChildElement ("TEXT")->addTextElement (juce::String::repeatedString ("0123456789", 60000));
        cases.push_back ({ "larger than the buffer", std::move (e) });
    }

    for (const auto& c : cases)
    {
        const auto expected = juceText (*c.element);
        const auto actual = writerText (*c.element);
        EXPECT_EQ (actual.length(), expected.length()) << c.name;
        EXPECT_TRUE (actual == expected) << c.name << "\n" << actual.substring (0, 2000) << "\n---\n" << expected.substring (0, 2000);

        if (! c.libraryWritesOneLine)
            continue;

        // The same element on one line: no indentation, no wrapping, text as it is.
        const auto expectedLine = c.element->toString (juce::XmlElement::TextFormat().singleLine());
        const auto line = oneLineText (*c.element);
        EXPECT_EQ (line.length(), expectedLine.length()) << c.name << " on one line";
        EXPECT_TRUE (line == expectedLine) << c.name << " on one line\n" << line.substring (0, 2000) << "\n---\n"
                                           << expectedLine.substring (0, 2000);
    }
}

namespace
{
    /** Keeps every piece handed to it; refuses every write once `refuseAfter` bytes have come. */
    class PieceStream final : public juce::OutputStream
    {
    public:
        explicit PieceStream (size_t refuseAfterBytes = std::numeric_limits<size_t>::max()) : refuseAfter (refuseAfterBytes) {}

        void flush() override                       {}
        juce::int64 getPosition() override          { return (juce::int64) text.size(); }
        bool setPosition (juce::int64) override     { return false; }

        bool write (const void* data, size_t numBytes) override
        {
            ++calls;

            if (text.size() + numBytes > refuseAfter)
                return false;

            pieces.push_back (numBytes);
            text.append (static_cast<const char*> (data), numBytes);
            return true;
        }

        std::vector<size_t> pieces;
        std::string text;
        int calls = 0;

    private:
        const size_t refuseAfter;
    };
}

/** A long text reaches the stream in pieces of one size, each starting at a multiple of it (the
    system keeps a file written so in large runs of its cache), whatever the lengths appended:
    short attributes, values and texts longer than a piece. Once the stream refuses a piece, it
    is handed nothing more. */
TEST (XmlTextWriter, HandsALongTextOverInPiecesOfOneSize)
{
    juce::XmlElement tree ("ROOT");

    for (int i = 0; i < 12000; ++i)
    {
        auto* child = tree.createNewChildElement ("CHILD");
        child->setAttribute ("index", i);
        child->setAttribute ("value", juce::String::repeatedString ("ab&", i % 50));

        if (i % 4000 == 1)   // texts of one piece and more, of two, of three
            child->addTextElement (juce::String::repeatedString ("x", (i % 3 + 1) * 300001));
    }

    // Written element by element, as a save writes a project.
    const auto writeLong = [&tree] (juce::OutputStream& out)
    {
        XmlTextWriter xml (out);
        xml.writeDeclaration();
        xml.startElement ("ROOT");

        for (auto* child = tree.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            xml.startElement ("CHILD");
            xml.attribute ("index", child->getStringAttribute ("index"));
            xml.attribute ("value", child->getStringAttribute ("value"));

            if (auto* text = child->getFirstChildElement())
            {
                const auto bytes = text->getText().toStdString();
                xml.plainText (bytes.data(), bytes.size());
            }

            xml.endElement();
        }

        xml.endElement();
        xml.finish();
    };

    PieceStream whole;
    writeLong (whole);

    ASSERT_GT (whole.pieces.size(), 3u);
    const auto pieceBytes = whole.pieces.front();
    EXPECT_GE (pieceBytes, (size_t) 1 << 16);
    EXPECT_GT (whole.text.size(), 6 * pieceBytes);

    // One piece of one size, or whole pieces of a long text at once.
    size_t at = 0;
    for (size_t i = 0; i + 1 < whole.pieces.size(); ++i)
    {
        EXPECT_EQ (at % pieceBytes, 0u) << i;
        EXPECT_EQ (whole.pieces[i] % pieceBytes, 0u) << i;
        at += whole.pieces[i];
    }

    EXPECT_EQ (at % pieceBytes, 0u);
    EXPECT_LE (whole.pieces.back(), pieceBytes);

    EXPECT_TRUE (whole.text == juceText (tree).toStdString());

    const auto firstThree = whole.pieces[0] + whole.pieces[1] + whole.pieces[2];
    PieceStream refusing (firstThree + 10);
    writeLong (refusing);
    EXPECT_TRUE (refusing.text == whole.text.substr (0, firstThree));
    EXPECT_EQ (refusing.calls, 4);
}

/** Element by element, as a save writes a project, the text is that of the same tree. */
TEST (XmlTextWriter, ElementsWrittenOneByOneAreTheTreesText)
{
    auto tree = parse ("<ROOT a=\"1\"><X b=\"2\"><Y/></X><Z>text</Z></ROOT>");

    juce::MemoryOutputStream out;
    {
        XmlTextWriter xml (out);
        xml.writeDeclaration();
        xml.startElement ("ROOT");
        xml.attribute ("a", "1");
        xml.startElement ("X");
        xml.attribute ("b", "2");
        xml.startElement ("Y");
        xml.endElement();
        xml.endElement();
        xml.startElement ("Z");
        xml.text ("text");
        xml.endElement();
        xml.endElement();
        xml.finish();
    }

    EXPECT_EQ (out.toString(), juceText (*tree));
}
