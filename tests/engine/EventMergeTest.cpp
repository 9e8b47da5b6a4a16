/*
 * Merges MIDI and value event buffers and compares each outcome with one built the slow way, by
 * adding the same events to a plain buffer source by source. Both sides are flattened to
 * position-and-content pairs by contents, so equal lists mean equal times, equal content and equal
 * order among ties. A merge changes its destination in place, so the expected buffer is filled
 * from it beforehand.
 */
#include <gtest/gtest.h>

#include "engine/EventMerge.h"

using namespace deduvave;

namespace
{
    juce::MidiBuffer midiAt (std::initializer_list<std::pair<int, int>> positionsAndNotes)
    {
        juce::MidiBuffer b;
        for (auto [pos, note] : positionsAndNotes)
            b.addEvent (juce::MidiMessage::noteOn (1, note, 0.5f), pos);
        return b;
    }

    std::vector<std::pair<int, int>> contents (const juce::MidiBuffer& b)
    {
        std::vector<std::pair<int, int>> r;
        for (const auto meta : b)
            r.emplace_back (meta.samplePosition, meta.getMessage().getNoteNumber());
        return r;
    }

    // The pair is time first, then value, the reverse of addEvent's argument order.
    std::vector<std::pair<double, double>> contents (const ValueBuffer& b)
    {
        std::vector<std::pair<double, double>> r;
        for (int k = 0; k < b.getNumEvents(); ++k)
            r.emplace_back (b.getTime (k), b.getValue (k));
        return r;
    }
}

TEST (EventMerge, MidiMergeMatchesAddingEachSourceInTurn)
{
    // Ties: the destination first, then the sources in order; events outside [0, n) of the
    // sources are dropped, the destination's all stay.
    auto dest = midiAt ({ { 0, 1 }, { 5, 2 }, { 300, 3 } });
    const auto a = midiAt ({ { -3, 10 }, { 5, 11 }, { 100, 12 }, { 256, 13 } });
    const auto b = midiAt ({ { 0, 20 }, { 5, 21 }, { 255, 22 } });

    juce::MidiBuffer expected = dest;
    expected.addEvents (a, 0, 256, 0);
    expected.addEvents (b, 0, 256, 0);

    juce::MidiBuffer scratch;
    // Two sources and the destination make three lists; the test with fifty sources passes 51
    // likewise.
    EventMerge merger (3);
    const juce::MidiBuffer* sources[] = { &a, &b };
    merger.merge (dest, scratch, sources, 2, 256);
    EXPECT_EQ (contents (dest), contents (expected));
    EXPECT_EQ (contents (dest), (std::vector<std::pair<int, int>> { { 0, 1 }, { 0, 20 }, { 5, 2 }, { 5, 11 }, { 5, 21 }, { 100, 12 }, { 255, 22 }, { 300, 3 } }));
}

TEST (EventMerge, ManySourcesMergeInTimeOrder)
{
    std::vector<juce::MidiBuffer> buffers (50);
    std::vector<const juce::MidiBuffer*> sources;
    for (int s = 0; s < 50; ++s)
    {
        // Each source gets twenty different positions, not in rising order: source 0 goes 0, 37
        // and so on to 222, then 259 % 256 = 3. addEvent sorts them in, and the note number s
        // tells the sources apart where positions tie.
        for (int i = 0; i < 20; ++i)
            buffers[(size_t) s].addEvent (juce::MidiMessage::noteOn (1, s, 0.5f), (i * 37 + s * 11) % 256);
        sources.push_back (&buffers[(size_t) s]);
    }

    juce::MidiBuffer dest, scratch, expected;
    for (auto* s : sources)
        expected.addEvents (*s, 0, 256, 0);

    EventMerge merger (51);
    merger.merge (dest, scratch, sources.data(), (int) sources.size(), 256);
    EXPECT_EQ (dest.getNumEvents(), 1000);
    EXPECT_EQ (contents (dest), contents (expected));
}

TEST (EventMerge, CopiesAndWindowsKeepEventsExact)
{
    const auto source = midiAt ({ { 0, 1 }, { 255, 2 }, { 256, 3 }, { 600, 4 }, { 999, 5 } });
    juce::MidiBuffer copy;
    EventMerge::copy (copy, source);
    EXPECT_EQ (contents (copy), contents (source));
    EventMerge::copy (copy, copy);
    EXPECT_EQ (contents (copy), contents (source));

    juce::MidiBuffer window;
    // The window is [512, 768) and positions count from its start: 600 becomes 600 - 512 = 88. The
    // next call reuses the buffer, so what it held must go.
    EventMerge::copyWindow (window, source, 512, 256);
    EXPECT_EQ (contents (window), (std::vector<std::pair<int, int>> { { 88, 4 } }));
    EventMerge::copyWindow (window, source, 768, 232);
    EXPECT_EQ (contents (window), (std::vector<std::pair<int, int>> { { 231, 5 } }));
}

TEST (EventMerge, ValueMergeMatchesAddingEachEvent)
{
    ValueBuffer dest (64), scratch (64), a (64), b (64);
    dest.addEvent (1.0, 0.0);
    dest.addEvent (2.0, 7.5);
    // Times are fractional, so 255.5 is still inside [0, 256) while -1.0 and 256.0 are not: two of
    // these four stay, which with two from dest and two from b gives six events.
    a.addEvent (10.0, -1.0);
    a.addEvent (11.0, 7.5);
    a.addEvent (12.0, 255.5);
    a.addEvent (13.0, 256.0);
    b.addEvent (20.0, 0.0);
    b.addEvent (21.0, 100.0);

    ValueBuffer expected (64);
    expected.copyFrom (dest);
    for (auto* s : { &a, &b })
        for (int k = 0; k < s->getNumEvents(); ++k)
            if (s->getTime (k) >= 0.0 && s->getTime (k) < 256.0)
                expected.addEvent (s->getValue (k), s->getTime (k));

    EventMerge merger (3);
    const ValueBuffer* sources[] = { &a, &b };
    merger.merge (dest, scratch, sources, 2, 256);
    EXPECT_EQ (contents (dest), contents (expected));
    EXPECT_EQ (dest.getNumEvents(), 6);
}
