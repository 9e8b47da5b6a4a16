#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace deduvave
{

/** Makes the element of one stretch of a project's text straight from its bytes: the
    juce::XmlElement that juce::XmlDocument makes of the same stretch (tag, attributes in the
    file's order, values with the five named entities and character numbers decoded, texts
    and character data sections as text elements, comments and processing instructions passed
    over as the parser passes over them), without copying the stretch into a string and
    reading it a second time. Each distinct attribute name is made an Identifier once per
    reader, each distinct tag name a String once. A stretch holding a construct the reader does
    not take (a name beyond ASCII, an attribute given twice, many attributes on one element,
    a character number that is no character) gives null: the caller leaves that element to the
    parser, so nothing read changes. Meant for the elements ProjectFile::splitRoot found, in
    well-formed UTF-8 that ProjectFile::checkText accepted. Message thread (one reader per open). */
class ElementReader
{
public:
    ElementReader();
    ~ElementReader();

    /** The element from its '<' at `start` to just past its end at `end`; null when the
        stretch is not one this reader takes (the parser then reads it). */
    std::unique_ptr<juce::XmlElement> read (const char* start, const char* end);

    /** Most attributes on one element the reader takes: each is set after a look among
        those before it. */
    static constexpr int maxAttributes = 64;

private:
    /** Distinct names, each made once: the position in `made` of each name's bytes. */
    struct NameTable
    {
        struct Slot { juce::uint32 hash = 0; int index = -1; };

        std::vector<Slot> slots;
        std::vector<std::string> names;

        /** The index of the name; -1 once `limit` names are held and this is another. */
        int find (std::string_view name, size_t limit, bool& added);

    private:
        void grow();
    };

    NameTable attributeNames, tagNames;
    std::vector<juce::Identifier> attributeIds;   // by attributeNames' index
    std::vector<juce::uint32> seenOnElement;      // by attributeNames' index: the element serial that last set it
    std::vector<juce::String> tags;               // by tagNames' index
    juce::uint32 elementSerial = 0;

    std::vector<std::unique_ptr<juce::XmlElement>> pendingChildren;   // of the elements being read, innermost last
    std::string decoded;                                             // a value or text with its entities decoded

    const char* end = nullptr;
    bool refused = false;

    juce::XmlElement* readElement (const char*& p);
    bool readAttribute (juce::XmlElement& element, const char*& p, int& numAttributes);
    bool readChildren (juce::XmlElement& parent, const char*& p);
    bool readText (const char*& p);
    bool decodeRun (const char* from, const char* to, bool isText, std::string& into, bool& used);

    const char* skipWhiteSpace (const char* p) noexcept;
    juce::String tagNamed (const char* name, const char* nameEnd);
    int attributeNamed (const char* name, const char* nameEnd);

    std::nullptr_t refuse() noexcept   { refused = true; return nullptr; }

    JUCE_DECLARE_NON_COPYABLE (ElementReader)
};

} // namespace deduvave
