#include "formats/BlockStateFormat.h"
#include "formats/BlockStateWriter.h"
#include "formats/BoundedCache.h"
#include "formats/XmlAttributes.h"

#include <cmath>

namespace deduvave
{

namespace
{
    // Message-thread restores hold these; a thread that holds none pays one read of a pointer.
    thread_local BlockStateFormat::Refusals* innermostRefusals = nullptr;

    juce::String settingText (const juce::var& v)
    {
        // What a file said goes into the report as text; a number the block keeps, as a number.
        if (v.isString())
            return v.toString().substring (0, 40);

        return std::isfinite ((double) v) ? juce::String ((double) v) : v.toString();
    }
}

juce::String BlockStateFormat::tagFor (const juce::String& blockName)
{
    static BoundedCache<juce::String, juce::String> tags;
    return tags.get (blockName, [&] { return makeTag (blockName); });
}

juce::String BlockStateFormat::makeTag (const juce::String& blockName)
{
    auto tag = "PLUGINSETTINGS" + blockName.removeCharacters (" -><()\\/");

    // Names with other characters that XML does not allow in a tag ("+", "*", "!=") could not
    // be read back; only for those, each such character becomes '_'.
    if (! juce::XmlElement::isValidXmlName (tag))
    {
        juce::String safe;
        for (auto c : tag)
            safe << (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '.' ? c : (juce::juce_wchar) '_');
        tag = safe;
    }

    return tag;
}

void BlockStateFormat::write (juce::AudioProcessor& processor, PropertyHolder& properties, juce::XmlElement& element)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (const auto id = withId->getParameterID(); juce::XmlElement::isValidXmlName (id))
                element.setAttribute (id, (double) parameter->getValue());

    auto* propertiesElement = element.createNewChildElement ("PROPERTIES");
    std::vector<juce::NamedValueSet::NamedValue> all;
    properties.copyProperties (all);

    for (auto& property : all)
    {
        const auto propertyName = property.name.toString();

        // A void value marks a property as gone (a restore clears it so): written as "" it
        // would come back as a real, empty property.
        if (property.value.isVoid())
            continue;

        // A name XML cannot hold would make the whole state unreadable.
        if (juce::XmlElement::isValidXmlName (propertyName))
            propertiesElement->setAttribute (property.name, property.value.toString());
        else
            jassertfalse;
    }
}

std::unique_ptr<juce::XmlElement> BlockStateFormat::parse (const void* data, int sizeInBytes)
{
    // The library's binary XML: a magic number, the text's length, the text and a 0 byte.
    // Its own reader parses a cut-off text leniently and returns what it got, so check the
    // length and insist on a clean parse: a damaged state is refused whole.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return {};

    const auto textLength = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (textLength <= 0 || textLength > (juce::int64) sizeInBytes - 8)
        return {};

    juce::XmlDocument document (juce::String::fromUTF8 (bytes + 8, (int) textLength));
    auto element = document.getDocumentElement();

    if (document.getLastParseError().isNotEmpty())
        return {};

    return element;
}

std::unique_ptr<juce::XmlElement> BlockStateFormat::parseTagged (const void* data, int sizeInBytes, const juce::String& tag)
{
    auto element = parse (data, sizeInBytes);

    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (tag))
        return {};

    return element;
}

void BlockStateFormat::writeBlob (juce::AudioProcessor& processor, PropertyHolder& properties, juce::StringRef tag,
                                  const std::function<void (const AttributeAdder&)>& addOwnAttributes, juce::MemoryBlock& destination)
{
    // The bytes copyXmlToBinary gives for the element write() and the block type's attributes
    // make (the attributes in the order set, then the one child).
    BlockStateWriter state;
    state.startElement (tag);

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (const auto id = withId->getParameterID(); juce::XmlElement::isValidXmlName (id))
                state.attributeAsText (id, juce::var ((double) parameter->getValue()));

    addOwnAttributes ([&state] (juce::StringRef name, const juce::String& value) { state.attribute (name, value); });

    state.startElement ("PROPERTIES");

    // Copied into the thread's list, reused from block to block (a save copies every block's):
    // nothing here asks for another block's state while it is in use.
    thread_local std::vector<juce::NamedValueSet::NamedValue> snapshot;
    properties.copyProperties (snapshot);

    for (const auto& property : snapshot)
    {
        // As the element form: a void value is a property taken away, and a name XML cannot
        // hold would make the whole state unreadable.
        if (property.value.isVoid())
            continue;

        if (juce::XmlElement::isValidXmlName (property.name))
            state.attributeAsText (property.name, property.value);
        else
            jassertfalse;
    }

    snapshot.clear();   // the values' references go now, not with the thread
    state.endElement();
    state.endElement();
    state.copyTo (destination);
}

void BlockStateFormat::read (juce::AudioProcessor& processor, PropertyHolder& properties, const juce::XmlElement& element)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        if (withId == nullptr || withId->getParameterID().isEmpty())
            continue;

        auto value = (double) parameter->getValue();
        const auto id = withId->getParameterID();
        if (juce::XmlElement::isValidXmlName (id) && element.hasAttribute (id))
            value = element.getStringAttribute (id).getDoubleValue();

        // Parameters are normalised; a value outside that range is bad input, not an order.
        if (! std::isfinite (value))
            value = (double) parameter->getValue();

        parameter->setValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, value));
    }

    for (auto* child : element.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("PROPERTIES"))
            continue;

        XmlAttributes::forEach (*child, [&] (const juce::String& name, const juce::String& value)
                                { properties.setProperty (name, juce::var (value), true); });

        break;
    }
}

bool BlockStateFormat::keepFinite (PropertyHolder& properties, const juce::String& name, const juce::var& value,
                                   const juce::var& fallback)
{
    if (std::isfinite ((double) value))
        return true;

    // A fallback that is no number either would only come back here.
    const auto kept = std::isfinite ((double) fallback) ? fallback : juce::var (0);
    refused (name, value, kept, std::isnan ((double) value) ? "was not a number" : "was not a finite number");
    properties.setProperty (name, kept, true);
    return false;
}

int BlockStateFormat::integerPart (double value) noexcept
{
    return std::isnan (value) ? 0 : (int) juce::jlimit ((double) -integerBound, (double) integerBound, value);
}

BlockStateFormat::Refusals::Refusals() noexcept : outer (innermostRefusals)
{
    innermostRefusals = this;
}

BlockStateFormat::Refusals::~Refusals()
{
    innermostRefusals = outer;
}

juce::StringArray BlockStateFormat::Refusals::linesFor (const juce::String& blockName) const
{
    juce::StringArray lines;

    for (const auto& note : notes)
        lines.add (blockName + ": " + note);

    return lines;
}

void BlockStateFormat::refused (const juce::String& name, const juce::var& value, const juce::var& kept, const juce::String& why)
{
    auto* refusals = innermostRefusals;

    // A state with a thousand rows that say the same wrong thing is one line in the report.
    if (refusals == nullptr || refusals->names.contains (name))
        return;

    refusals->names.add (name);
    refusals->notes.add ("the value \"" + settingText (value) + "\" of \"" + name + "\" in the file " + why
                         + "; kept " + settingText (kept));
}

void BlockStateFormat::refusedState (const juce::String& why)
{
    if (auto* refusals = innermostRefusals; refusals != nullptr && ! refusals->names.contains ({}))
    {
        refusals->names.add ({});
        refusals->notes.add ("its saved state was refused: " + why + "; it keeps its settings, and saving writes the state back as it was");
    }
}

void BlockStateFormat::refusedOutside (const juce::String& name, const juce::var& value, int kept, int low, int high)
{
    if (innermostRefusals != nullptr)
        refused (name, value, kept, "was not a whole number from " + juce::String (low) + " to " + juce::String (high));
}

} // namespace deduvave
