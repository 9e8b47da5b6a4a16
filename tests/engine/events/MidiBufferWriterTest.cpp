#include "engine/events/MidiBufferWriter.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <optional>
#include <vector>

namespace deduvave
{
namespace
{

std::vector<std::pair<int, std::vector<juce::uint8>>> eventsOf (const juce::MidiBuffer& b)
{
    std::vector<std::pair<int, std::vector<juce::uint8>>> out;
    for (const auto m : b)
        out.push_back ({ m.samplePosition, { m.data, m.data + m.numBytes } });
    return out;
}

TEST (MidiBufferWriter, PlacesEventsExactlyAsAddEventDoes)
{
    // Existing content with events before, inside, at equal times and after the new ones,
    // including negative positions and positions past a block end.
    juce::MidiBuffer existing;
    existing.addEvent (juce::MidiMessage::noteOn (1, 10, (juce::uint8) 1), -3);
    existing.addEvent (juce::MidiMessage::noteOn (1, 11, (juce::uint8) 1), 0);
    existing.addEvent (juce::MidiMessage::noteOn (1, 12, (juce::uint8) 1), 5);
    existing.addEvent (juce::MidiMessage::noteOn (1, 13, (juce::uint8) 1), 5);
    existing.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 9);
    existing.addEvent (juce::MidiMessage::midiClock(), 300);

    const juce::uint8 sysex[] = { 0xF0, 0x7D, 0x01, 0x02, 0xF7 };
    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::noteOff (3, 60), -5);
    incoming.addEvent (juce::MidiMessage::noteOn (3, 61, (juce::uint8) 90), 0);
    incoming.addEvent (sysex, (int) sizeof (sysex), 5);
    incoming.addEvent (juce::MidiMessage::pitchWheel (4, 9000), 5);
    incoming.addEvent (juce::MidiMessage::programChange (5, 3), 7);
    incoming.addEvent (juce::MidiMessage::midiStart(), 400);

    juce::MidiBuffer expected (existing), written (existing);
    for (const auto m : incoming)
        expected.addEvent (m.data, m.numBytes, m.samplePosition);

    MidiBufferWriter writer (written);
    for (const auto m : incoming)
        writer.add (m);

    EXPECT_EQ (eventsOf (written), eventsOf (expected));
}

TEST (MidiBufferWriter, AppendsToAnEmptyBufferInOrder)
{
    juce::MidiBuffer b;
    MidiBufferWriter writer (b);
    const juce::uint8 a[] = { 0x90, 60, 100 }, c[] = { 0xF8 };
    writer.add (a, 3, 0);
    writer.add (c, 1, 0);
    writer.add (a, 3, 17);

    const auto events = eventsOf (b);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].second, (std::vector<juce::uint8> { 0x90, 60, 100 }));
    EXPECT_EQ (events[1].second, (std::vector<juce::uint8> { 0xF8 }));
    EXPECT_EQ (events[2].first, 17);
}

TEST (MidiBufferWriter, AppendsOnTheAudioThreadOnlyWhatFitsAndCountsTheRest)
{
    // Room for three channel messages (6 header bytes and 3 data bytes each); the storage is
    // larger, so only the writer's capacity can stop the fourth. Off the audio thread nothing is refused.
    for (const bool onAudioThread : { true, false })
    {
        juce::MidiBuffer b;
        b.ensureSize (1024);
        const auto refusedBefore = EventCapacity::getTotalRefused();
        {
            std::optional<ScopedAudioThread> audioThread;
            if (onAudioThread)
                audioThread.emplace();

            MidiBufferWriter writer (b, 3 * 9);
            for (int i = 0; i < 5; ++i)
            {
                const juce::uint8 note[] = { 0x90, (juce::uint8) (60 + i), 100 };
                writer.add (note, 3, i * 10);
            }
        }

        const auto events = eventsOf (b);
        ASSERT_EQ (events.size(), onAudioThread ? 3u : 5u) << onAudioThread;
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ (events[i].first, (int) i * 10);
            EXPECT_EQ (events[i].second[1], 60 + (int) i);
        }
        EXPECT_EQ (EventCapacity::getTotalRefused() - refusedBefore, onAudioThread ? 2u : 0u);
    }
}

TEST (MidiBufferWriter, RemovesAWindowLikeClearButKeepsTheStorage)
{
    struct Case { std::vector<int> times; int start, length; };
    std::vector<int> crowded;   // kilobytes kept before the window, more inside it
    for (int t = -300; t < 1000; ++t)
        crowded.push_back (t);
    const Case cases[] {
        { crowded, 0, 1000 },
        { crowded, 0, 990 },
        { { 0, 3, 255 }, 0, 256 },              // everything inside
        { { -4, 0, 3, 256, 300 }, 0, 256 },     // events on both sides stay
        { { -4, -1 }, 0, 256 },                 // nothing inside
        { { 10, 20, 30 }, 15, 10 },             // a window in the middle
        { {}, 0, 256 },
    };

    for (auto& c : cases)
    {
        juce::MidiBuffer expected, actual;
        actual.ensureSize (16384);
        for (int t : c.times)
        {
            expected.addEvent (juce::MidiMessage::noteOn (1, 60 + (t & 7), (juce::uint8) 9), t);
            actual.addEvent (juce::MidiMessage::noteOn (1, 60 + (t & 7), (juce::uint8) 9), t);
        }
        auto* storage = actual.data.begin();
        const auto capacity = malloc_usable_size (storage);

        expected.clear (c.start, c.length);
        MidiBufferWriter::removeWindow (actual, c.start, c.length);

        EXPECT_EQ (eventsOf (actual), eventsOf (expected));
        EXPECT_EQ (actual.data.begin(), storage);
        EXPECT_EQ (malloc_usable_size (actual.data.begin()), capacity) << "storage given back";
    }
}

// The intake of every block: what lies inside the block moves, in order, into the emptied
// target; what lies before or after it stays in the port buffer for the output.
TEST (MidiBufferWriter, MovesTheBlocksWindowIntoTheEmptiedTarget)
{
    juce::MidiBuffer port, target;
    port.addEvent (juce::MidiMessage::noteOn (1, 10, (juce::uint8) 1), -2);
    port.addEvent (juce::MidiMessage::noteOn (1, 11, (juce::uint8) 1), 0);
    port.addEvent (juce::MidiMessage::noteOn (1, 12, (juce::uint8) 1), 5);
    port.addEvent (juce::MidiMessage::noteOff (1, 12), 5);
    port.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 63);
    port.addEvent (juce::MidiMessage::midiClock(), 64);
    target.addEvent (juce::MidiMessage::noteOn (3, 1, (juce::uint8) 1), 1);   // from the last block
    target.ensureSize (4096);
    const auto* storage = target.data.begin();

    auto expectedInside = eventsOf (port);
    expectedInside.erase (expectedInside.begin());
    expectedInside.pop_back();
    const auto expectedLeft = std::vector { eventsOf (port).front(), eventsOf (port).back() };

    MidiBufferWriter::moveWindow (port, target, 64);

    EXPECT_EQ (eventsOf (target), expectedInside);
    EXPECT_EQ (eventsOf (port), expectedLeft);
    EXPECT_EQ (target.data.begin(), storage) << "the target keeps its storage";
}

// A whole block's input is handed over (the two buffers trade storage) only where the caller
// says the storages may trade, every event lies in the window and all of it fits the target's
// room; otherwise it is copied. Either way the target gets the block's events and the port
// keeps what lies outside.
TEST (MidiBufferWriter, HandsTheWholeWindowOverOnlyWhereTradingIsAllowedAndItAllMoves)
{
    struct Case { const char* name; std::vector<int> times; bool mayTrade; int targetRoom; bool handedOver; };
    const Case cases[] {
        { "whole window, may trade",         { 0, 5, 63 },  true,  4096, true },
        { "whole window, one event",         { 1 },         true,  4096, true },
        { "whole window, may not trade",     { 0, 5, 63 },  false, 4096, false },
        { "an event after the window",       { 0, 64 },     true,  4096, false },
        { "an event before the window",      { -1, 3 },     true,  4096, false },
        { "more than the target's room",     { 0, 1, 2 },   true,  18,   false },
        { "nothing in the window",           { 64, 70 },    true,  4096, false },
        { "nothing at all",                  {},            true,  4096, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiBuffer port, target;
        port.ensureSize (4096);
        target.ensureSize (4096);
        for (int i = 0; i < (int) c.times.size(); ++i)
            port.addEvent (juce::MidiMessage::noteOn (1, 10 + i, (juce::uint8) 1), c.times[(size_t) i]);
        target.addEvent (juce::MidiMessage::noteOn (3, 1, (juce::uint8) 1), 1);   // from the last block

        std::vector<std::pair<int, std::vector<juce::uint8>>> inside, outside;
        for (auto& e : eventsOf (port))
            (e.first >= 0 && e.first < 64 ? inside : outside).push_back (e);
        if (c.targetRoom < 3 * 9)
            inside.resize ((size_t) c.targetRoom / 9);   // what fits; the rest refused (on the audio thread)

        const auto* portStorage = port.data.begin();
        const auto* targetStorage = target.data.begin();
        bool traded = false;
        {
            const ScopedAudioThread audioThread;
            traded = c.mayTrade && MidiBufferWriter::tradeWholeWindow (port, target, 64, c.targetRoom);
            if (! traded)
                MidiBufferWriter::moveWindow (port, target, 64, c.targetRoom);
        }

        EXPECT_EQ (traded, c.handedOver);

        EXPECT_EQ (eventsOf (target), inside);
        EXPECT_EQ (eventsOf (port), outside);
        EXPECT_EQ (target.data.begin() == portStorage && port.data.begin() == targetStorage, c.handedOver);
        EXPECT_EQ (target.data.begin() == targetStorage && port.data.begin() == portStorage, ! c.handedOver);
    }
}

} // namespace
} // namespace deduvave
