#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** One row of a "MIDI Map" table: which messages it takes (its source) and what it makes of
    them (its destination). A new row matches nothing until its source is chosen. */
struct MappingTuple
{
    /** The number the message's first data byte must have (0..127); 128: any. */
    int sourceC = 0;
    /** The data byte to send plus one (1..128); 129: the input's own; 0 with "Filtered". */
    int destC = 0;
    /** Status with the channel bits clear (0x80..0xE0); 0: nothing chosen, matches nothing. */
    int sourceT = 0;
    int destT = 0xf0;
    /** 1: sourceData is a byte pattern; anything else: sourceT and sourceC. */
    int sourceMappingType = 0;
    /** 0 rebuild from destT and destC, 1 the bytes of destData, 2 "Filtered"; other values
        count the message as mapped and send nothing. */
    int destMappingType = 2;
    juce::String sourceData, destData;
    /** A match by this row ends the search for the message. */
    bool stopIfMapped = true;

    /** Reads a row from an element's attributes (a project's "Mapping" or a library's
        "Recall"). Missing attributes take their defaults; numbers outside their ranges are
        brought into them, so that no row builds a garbled status byte. */
    static MappingTuple fromXml (const juce::XmlElement& element);

    /** Writes the attributes in the order the formats keep (the same in a project and in the
        library). */
    void writeTo (juce::XmlElement& element) const;
    void writeToLibrary (juce::XmlElement& element) const { writeTo (element); }

    bool operator== (const MappingTuple& other) const;
    bool operator!= (const MappingTuple& other) const { return ! operator== (other); }
};

/** An ordered table of rows: the block's current one, or one named preset. */
using MappingsModel = juce::Array<MappingTuple>;

} // namespace deduvave
