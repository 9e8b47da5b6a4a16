#include "document/ProjectXmlValues.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>

namespace deduvave::ProjectXmlValues
{

int parseInt (juce::StringRef text) noexcept
{
    auto p = text.text.findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 value = 0;

    for (;;)
    {
        const auto c = *p;

        if (c < '0' || c > '9')
            break;

        if (value < limit)
            value = value * 10 + (juce::int64) (c - '0');

        ++p;
    }

    if (negative)
        return (int) juce::jmax ((juce::int64) std::numeric_limits<int>::min(), -value);

    return (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value);
}

int readInt (const juce::XmlElement& element, juce::StringRef attribute, int defaultValue) noexcept
{
    if (! element.hasAttribute (attribute))
        return defaultValue;

    return parseInt (element.getStringAttribute (attribute));
}

bool readBool (const juce::XmlElement& element, juce::StringRef attribute, bool defaultValue) noexcept
{
    return element.getBoolAttribute (attribute, defaultValue);
}

double readDouble (const juce::XmlElement& element, juce::StringRef attribute, double defaultValue) noexcept
{
    if (! element.hasAttribute (attribute))
        return defaultValue;

    const auto value = element.getDoubleAttribute (attribute, defaultValue);
    return std::isfinite (value) ? value : defaultValue;
}

juce::String colourToText (juce::uint32 argb)
{
    return juce::String::toHexString ((juce::int64) argb);
}

juce::uint32 colourFromText (const juce::String& text) noexcept
{
    return juce::Colour::fromString (text).getARGB();
}

juce::MemoryBlock decodeState (const juce::String& text)
{
    juce::MemoryBlock block;
    const auto dot = text.indexOfChar ('.');

    if (dot < 0)
        return block;

    const auto count = (juce::int64) parseInt (text.substring (0, dot));
    const auto digits = (juce::int64) (text.length() - dot - 1);

    if (count < 0 || count > digits * 6 / 8 + 1)
        return block;

    block.fromBase64Encoding (text);
    return block;
}

} // namespace deduvave::ProjectXmlValues
