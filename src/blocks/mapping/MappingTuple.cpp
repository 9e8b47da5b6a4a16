/*
 * Converts a mapping row to and from XML attributes and compares two rows field by field. Ranges
 * are enforced on reading alone: fromXml clamps the numbers and masks the status bytes, while
 * writeTo stores the fields as they stand.
 */
#include "blocks/mapping/MappingTuple.h"

namespace deduvave
{

namespace
{
    /** A status with its channel bits clear; values that are no status at all fall back. */
    int statusType (int value, int fallback)
    {
        // Masking keeps the message kind and drops the channel, so 0xb3 gives 0xb0. A value
        // outside one byte, such as 0x1b0, yields the fallback unmasked.
        return value >= 0 && value <= 0xff ? (value & 0xf0) : fallback;
    }
}

MappingTuple MappingTuple::fromXml (const juce::XmlElement& e)
{
    MappingTuple t;
    t.sourceC = juce::jlimit (0, 128, e.getIntAttribute ("sourceC", 0));
    t.destC = juce::jlimit (0, 129, e.getIntAttribute ("destC", 0));
    t.sourceT = statusType (e.getIntAttribute ("sourceT", 0xb0), 0);

    // A missing destT is inferred from destC: with destC 8 it becomes 0xb0 and the mapping type
    // defaults to 0; without destC it becomes 0xf0 and the type defaults to 2.
    const bool rebuilt = e.hasAttribute ("destC") && e.getIntAttribute ("destC") != 0;
    const int defaultDestT = rebuilt ? 0xb0 : 0xf0;
    t.destT = juce::jlimit (0x80, 0xf0, statusType (e.getIntAttribute ("destT", defaultDestT), defaultDestT));

    t.sourceMappingType = e.getIntAttribute ("sourceMappingType", 0);
    t.destMappingType = e.getIntAttribute ("destMappingType", t.destT == 0xf0 ? 2 : 0);
    t.sourceData = e.getStringAttribute ("sourceData");
    t.destData = e.getStringAttribute ("destData");
    t.stopIfMapped = e.getBoolAttribute ("stopIfMapped", true);
    return t;
}

void MappingTuple::writeTo (juce::XmlElement& e) const
{
    e.setAttribute ("sourceC", sourceC);
    e.setAttribute ("destC", destC);
    e.setAttribute ("sourceT", sourceT);
    e.setAttribute ("destT", destT);
    e.setAttribute ("sourceData", sourceData);
    e.setAttribute ("destData", destData);
    e.setAttribute ("sourceMappingType", sourceMappingType);
    e.setAttribute ("destMappingType", destMappingType);
    e.setAttribute ("stopIfMapped", stopIfMapped ? 1 : 0);
}

bool MappingTuple::operator== (const MappingTuple& o) const
{
    return sourceC == o.sourceC && destC == o.destC && sourceT == o.sourceT && destT == o.destT
        && sourceMappingType == o.sourceMappingType && destMappingType == o.destMappingType
        && sourceData == o.sourceData && destData == o.destData && stopIfMapped == o.stopIfMapped;
}

} // namespace deduvave
