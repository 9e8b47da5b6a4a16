#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <vector>

#include "formats/FileLimits.h"

namespace deduvave
{

class ContentHash;

/** Reading and writing whole project and macro files. */
namespace ProjectFile
{
    /** The error texts the user sees. */
    inline constexpr const char* notValidText = "Not a valid Veduroz file";
    inline constexpr const char* couldNotWriteText = "Couldn't write to the file";

    /** Deepest element nesting a project (or a block's state) may have. Real projects
        stay below a dozen levels; the XML parser recurses once per level, so a file
        nested tens of thousands deep would overflow the stack. */
    inline constexpr int maxNestingDepth = 256;

    /** Most attributes one element, and most different attribute names a whole file, may hold.
        Our files hold at most a few hundred of either; beyond these a block's attributes, each
        a property found among those before it, and the parser's one pool of names for the
        program's life take time in the square of the count. */
    inline constexpr int maxAttributesPerElement = 2048;
    inline constexpr int maxAttributeNames = 8192;

    /** Whether XML text may be handed to the parser: elements nest no deeper than
        maxNestingDepth, there is no document type declaration (whose entities the parser
        expands recursively, and which can name other files), and no run of text, comment or
        attribute value is longer than maxRunBytes; attributes keep within the caps above. Checked
        in one pass over the bytes, without recursion; fails with the reason in the user's words
        ("it ..."). */
    juce::Result checkText (const char* text, size_t numBytes, size_t maxRunBytes) noexcept;

    /** The longest text a project element may hold: a block state of the largest size. Beyond
        it the parser would only take long over what the loader refuses anyway. */
    size_t maxTextBytes() noexcept;

    /** Where one element of the root lies in a file's text: from its '<' to just past its end,
        and its tag name. */
    struct ElementSpan
    {
        juce::uint32 start = 0, nameEnd = 0, end = 0;
        juce::uint32 nameKey = 0;   // nameKey of the tag name, taken while the text is at hand
    };

    /** A digest of an ASCII tag name ignoring case, never 0; 0 for a name with other bytes. Names
        equal ignoring case have equal keys: elements of other tags are passed over by their
        keys, without going back to a text the size of the file. */
    juce::uint32 nameKey (const char* name, size_t numBytes) noexcept;

    /** The root's start tag and each element directly inside it, as the XML parser would read
        them: parsing a span alone gives the element the parser builds for it in the whole file,
        and parsing the start tag, closed at once, gives the root's attributes. False, leaving
        the rest to the whole parser, for what the files we write never hold: a root without
        children or with text of its own, a tag that breaks off, an entity other than the five
        named ones and character numbers, a construct that is not closed. The text must be
        well-formed UTF-8 that checkText accepted; it ends the root's scan at its end tag. */
    bool splitRoot (const char* text, size_t numBytes, ElementSpan& rootStartTag, std::vector<ElementSpan>& children);

    /** Each run of character data inside one element that splitRoot found (start to end of
        its span), in the file's order: from where the parser begins the text (just after the
        tag or section before it, blanks included) to the '<' that ends it; comments and
        entities inside a run are part of it. */
    void forEachTextRun (const char* start, const char* end, const std::function<void (const char*, const char*)>& visit);

    /** The checks parseText makes before parsing: well-formed UTF-8 and checkText with
        maxTextBytes. problem says why when the text is beyond the limits. */
    bool mayParse (const char* text, size_t numBytes, juce::String& problem);

    /** Shown the pieces of a text in order, each byte once. */
    using PieceVisitor = std::function<void (const char* piece, size_t numBytes)>;

    /** Bytes a piece of a text walked a piece at a time: small enough that every check over a
        piece still finds it in the cache. */
    inline constexpr size_t defaultPieceBytes = 64 * 1024;

    /** What mayParse and splitRoot say of a text. */
    struct CheckedText
    {
        bool mayParse = false;
        juce::String problem;    // mayParse's
        bool isSplit = false;    // splitRoot's answer, when mayParse
        ElementSpan rootStartTag;
        std::vector<ElementSpan> children;
    };

    /** mayParse and then splitRoot, in one walk over the text a piece at a time: each piece is
        shown to `see` (a hash of the bytes), checked as UTF-8, checked and split as far as it
        reaches, while it is in the cache. A large project's text is then read from memory
        once, not once a check. The answers are those of the checks made one after the other
        over the whole text, wherever the pieces are cut; every byte is shown to `see`, even of
        a text refused early. */
    CheckedText checkAndSplit (const char* text, size_t numBytes, const PieceVisitor& see = {},
                               size_t pieceBytes = defaultPieceBytes);

    /** checkAndSplit for a text that comes a stretch at a time, as a file is read
        (FileLimits::read with progress): each piece is walked as soon as the bytes after it
        have come, while it is in the cache, not once the whole text has been read and has left
        the cache. The answers, and the pieces shown to `see`, are those of checkAndSplit over
        the whole text, however it comes. */
    class ArrivingText
    {
    public:
        explicit ArrivingText (PieceVisitor see = {}, size_t pieceBytes = defaultPieceBytes);
        ~ArrivingText();

        /** The text so far: its first numBytes bytes, at `text` (where they may have moved
            since the last call, when the buffer grew). */
        void arrived (const char* text, size_t numBytes);

        /** The whole text, once it has all come; the walk ends. */
        CheckedText finish (const char* text, size_t numBytes);

        struct Walk;

    private:
        std::unique_ptr<Walk> walk;

        JUCE_DECLARE_NON_COPYABLE (ArrivingText)
    };

    /** Parses bytes of a project or macro file: null unless they are well-formed UTF-8 that
        checkText accepts (with maxTextBytes) and that parse as XML. When checkText refuses
        them, problem says why. The bytes are let go once the parser has its text, before it
        builds the elements: a large file is not held twice while it is parsed. */
    std::unique_ptr<juce::XmlElement> parseText (juce::MemoryBlock bytes, juce::String& problem);

    /** parseText for bytes mayParse has accepted already. */
    std::unique_ptr<juce::XmlElement> parseCheckedText (juce::MemoryBlock bytes);

    /** Reads (FileLimits) and parses a file of the kind; for a project, null unless its root
        tag is "FILTERGRAPH" (compared ignoring case). problem says why, when the reason is more
        than "not a valid file": a special or too large file, a text beyond the limits. The bytes
        read are shown to `seeBytes` (a hash) as they are checked: what it sees is what is parsed. */
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, FileLimits::Kind kind, juce::String& problem,
                                                 const PieceVisitor& seeBytes = {});

    /** parseFile for a project file. */
    std::unique_ptr<juce::XmlElement> parseProject (const juce::File& file, juce::String& problem);
    std::unique_ptr<juce::XmlElement> parseProject (const juce::File& file);

    /** Writes the element as XML text (declaration line, lines wrapped at 60
        characters, "\r\n" line ends) into a temporary file beside the target and
        then moves it over the target, so a failed write leaves any old file intact. */
    juce::Result writeXml (const juce::XmlElement& element, const juce::File& target);

    /** The same for text a function writes into the stream it is given. Every byte written goes
        to `hashOfWritten` too, when given, as it passes to the file (its hash is that of the
        file only when the write succeeds). */
    juce::Result writeText (const std::function<void (juce::OutputStream&)>& write, const juce::File& target,
                            ContentHash* hashOfWritten = nullptr);
}

} // namespace deduvave
