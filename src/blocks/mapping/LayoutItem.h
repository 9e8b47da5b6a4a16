#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace deduvave
{

/** One control of a "MIDI Controller" surface: where it sits, its colour, the message it sends
    ("s" the status's high digit, "ch" the channel 0..15, "cc" the number), its last value, its
    range, its kind ("t": 1 fader, 2 knob, 3 momentary button, 4 toggle button) and its label.
    The uuid ties it to the control built from it; it is not saved. */
struct LayoutItem
{
    enum Kind { fader = 1, knob = 2, momentaryButton = 3, toggleButton = 4 };

    int x = 0, y = 0, w = 0, h = 0;
    juce::uint32 c = 0;   // ARGB
    int s = 11, ch = 0, cc = 0, v = 0, maxv = 127, minv = 0, t = 0;
    juce::String label;
    juce::Uuid uuid;

    /** A new control of a kind, the index-th on its surface, in a colour from `random`. */
    static LayoutItem newControl (int kind, int index, juce::Random& random);

    /** Reads an item (a new uuid); missing attributes take their defaults and values are brought
        into range: a type outside the table becomes CC, channels 0..15, data 0..127. */
    static LayoutItem fromXml (const juce::XmlElement& element);
    /** A project's attribute order, and the library's (x y w h c ch cc v maxv minv t s label). */
    void writeTo (juce::XmlElement& element) const;
    void writeToLibrary (juce::XmlElement& element) const;

    bool isButton() const noexcept { return t == momentaryButton || t == toggleButton; }

    /** The message the control sends at a value. */
    juce::MidiMessage messageFor (int value) const;
    /** The value an incoming message gives the control, or -1 when it is not for it. */
    int valueFrom (const juce::uint8* data, int numBytes) const noexcept;

    /** Equal in everything saved (the uuid aside). */
    bool sameAs (const LayoutItem& other) const;
};

/** A surface: its items and its size. */
struct Layout
{
    juce::Array<LayoutItem> items;
    int width = 480, height = 200;

    /** The widest and highest the editor grows; the controls it places sit wholly inside. */
    static constexpr int maxSide = 10000;

    /** A size or position read from a saved surface, within 0..maxSide: a file may say
        anything, and a control far out would overflow the editor's arithmetic. A value out of
        range is noted as refused. */
    static int readSide (const juce::XmlElement& element, const char* name, int fallback);

    static Layout fromLibrary (const juce::XmlElement& element);
    static void writeToLibrary (const Layout& layout, juce::XmlElement& element);
};

} // namespace deduvave
