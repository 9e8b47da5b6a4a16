/*
 * Converts the controls of a surface between XML, memory and MIDI. Reading brings numbers into
 * range, and the message code relies on that: it builds the status byte from the type and channel
 * without checking them again. messageFor() and valueFrom() are the two directions of MIDI
 * traffic, while the project and library writers share one routine and differ in attribute order
 * alone.
 */
#include "blocks/mapping/LayoutItem.h"

#include "blocks/mapping/PresetLibrary.h"
#include "formats/BlockStateFormat.h"

namespace deduvave
{

namespace
{
    int dataByte (const juce::XmlElement& e, const char* name, int fallback)
    {
        // Keeps the low byte first, then caps it: 200 becomes 127, 300 becomes 44, and -1 becomes
        // 255 and then 127.
        return juce::jmin (127, e.getIntAttribute (name, fallback) & 0xff);
    }

    // XmlElement keeps attributes in the order they are first set, so "s" is written at one of two
    // places: after "c" for a project, after "t" for the library.
    void writeFields (const LayoutItem& item, juce::XmlElement& e, bool libraryOrder)
    {
        e.setAttribute ("x", item.x);
        e.setAttribute ("y", item.y);
        e.setAttribute ("w", item.w);
        e.setAttribute ("h", item.h);
        e.setAttribute ("c", juce::Colour (item.c).toString());
        if (! libraryOrder)
            e.setAttribute ("s", item.s);
        e.setAttribute ("ch", item.ch);
        e.setAttribute ("cc", item.cc);
        e.setAttribute ("v", item.v);
        e.setAttribute ("maxv", item.maxv);
        e.setAttribute ("minv", item.minv);
        e.setAttribute ("t", item.t);
        if (libraryOrder)
            e.setAttribute ("s", item.s);
        e.setAttribute ("label", item.label);
    }
}

LayoutItem LayoutItem::newControl (int kind, int index, juce::Random& random)
{
    LayoutItem item;
    item.t = kind;
    item.x = item.y = 2;
    item.w = kind == fader ? 36 : kind == knob ? 60 : 48;
    item.h = kind == fader ? 60 : kind == knob ? 84 : 48;
    // Numbers wrap after 127, so the control at index 130 gets CC 2 and the label "CC2".
    item.cc = index % 128;
    item.v = kind == fader || kind == knob ? 64 : 0;
    item.label = "CC" + juce::String (item.cc);
    // Each channel falls in 55..254, which avoids very dark colours. Separate statements fix the
    // order of the draws, so a given seed gives the same colour.
    const auto r = (juce::uint8) (55 + random.nextInt (200));
    const auto g = (juce::uint8) (55 + random.nextInt (200));
    const auto b = (juce::uint8) (55 + random.nextInt (200));
    item.c = juce::Colour (r, g, b).getARGB();
    return item;
}

LayoutItem LayoutItem::fromXml (const juce::XmlElement& e)
{
    LayoutItem item;
    item.x = Layout::readSide (e, "x", 0);
    item.y = Layout::readSide (e, "y", 0);
    item.w = Layout::readSide (e, "w", 0);
    item.h = Layout::readSide (e, "h", 0);
    item.c = e.hasAttribute ("c") ? juce::Colour::fromString (e.getStringAttribute ("c")).getARGB() : 0;
    const int s = e.getIntAttribute ("s", 11) & 0xff;
    // Accepts 8 and 10..14; a 9, like anything else, becomes 11. With the channel at most 15, the
    // status byte is at most 14 * 16 + 15 = 239, below the system messages.
    item.s = s == 8 || (s >= 10 && s <= 14) ? s : 11;
    item.ch = juce::jlimit (0, 15, e.getIntAttribute ("ch", 0));
    item.cc = dataByte (e, "cc", 0);
    item.v = dataByte (e, "v", 0);
    item.maxv = dataByte (e, "maxv", 127);
    item.minv = dataByte (e, "minv", 0);
    item.t = e.getIntAttribute ("t", 0);
    item.label = e.getStringAttribute ("label");
    return item;
}

void LayoutItem::writeTo (juce::XmlElement& e) const        { writeFields (*this, e, false); }
void LayoutItem::writeToLibrary (juce::XmlElement& e) const { writeFields (*this, e, true); }

juce::MidiMessage LayoutItem::messageFor (int value) const
{
    const auto status = (juce::uint8) (s * 16 + ch);
    const auto data = (juce::uint8) juce::jlimit (0, 127, value);
    // Program change and channel pressure carry a single data byte, so "cc" plays no part. For
    // type 11 on channel 2 the status is 11 * 16 + 2 = 178.
    if (s == 12 || s == 13)
        return juce::MidiMessage (status, data);
    // A fader or knob puts its value in both pitch bend bytes, so 0 gives 0 and 127 gives the full
    // 16383.
    if (s == 14 && ! isButton())
        return juce::MidiMessage (status, data, data);
    return juce::MidiMessage (status, (juce::uint8) cc, data);
}

int LayoutItem::valueFrom (const juce::uint8* data, int numBytes) const noexcept
{
    // The length is tested before any byte is read. System messages have no channel and are turned
    // away.
    if (numBytes < 2 || data[0] >= 0xf0 || (data[0] & 0x0f) != ch || (data[0] >> 4) != s)
        return -1;
    if (data[0] >= 0xc0)
        return data[1];
    // With type 11, channel 2 and "cc" 7, the bytes B2 07 40 give 64; a different number in the
    // second byte gives -1.
    return numBytes >= 3 && data[1] == cc ? data[2] : -1;
}

// A newly saved field must be compared here too, or a change to it alone goes unnoticed.
bool LayoutItem::sameAs (const LayoutItem& o) const
{
    return x == o.x && y == o.y && w == o.w && h == o.h && c == o.c && s == o.s && ch == o.ch && cc == o.cc
        && v == o.v && maxv == o.maxv && minv == o.minv && t == o.t && label == o.label;
}

int Layout::readSide (const juce::XmlElement& e, const char* name, int fallback)
{
    const auto read = e.getIntAttribute (name, fallback);
    const auto side = juce::jlimit (0, maxSide, read);

    // 12000 is read as 10000 and -5 as 0, and both are reported with the text as it stood in the
    // file.
    if (side != read)
        BlockStateFormat::refusedOutside (name, e.getStringAttribute (name), side, 0, maxSide);

    return side;
}

Layout Layout::fromLibrary (const juce::XmlElement& e)
{
    Layout layout;
    layout.width = readSide (e, "Width", 480);
    layout.height = readSide (e, "Height", 200);
    layout.items = readRows<LayoutItem> (e);
    return layout;
}

// Items are appended as children in array order, so an element that already has items would keep
// those as well.
void Layout::writeToLibrary (const Layout& layout, juce::XmlElement& e)
{
    e.setAttribute ("Width", layout.width);
    e.setAttribute ("Height", layout.height);
    for (auto& item : layout.items)
        item.writeToLibrary (*e.createNewChildElement ("LayoutItem"));
}

} // namespace deduvave
