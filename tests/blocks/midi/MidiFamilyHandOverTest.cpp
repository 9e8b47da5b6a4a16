// The MIDI and mapping families take their inputs as the frame takes every block's: a whole
// block's window is handed over (the pool's buffer and the block's captured buffer trade
// storage) where the render allowed it for that input, and copied otherwise. Real blocks in a
// real graph, a chain sharing one pool buffer: what comes out is exactly what the blocks make,
// nothing allocates on the audio thread, nothing is refused, and every block's buffers still
// take its whole room afterwards.
#include "engine/events/EventCapacity.h"
#include "engine/events/MidiBufferWriter.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"
#include "support/InputRoom.h"

#include <string>
#include <vector>

namespace deduvave::test
{
namespace
{

using H = GraphHarness;

/** Per block, `notes` note-ons on channel 1, `spacing` samples apart from `offset` on (their
    numbers counting on from block to block, from `firstNote`); with `extras`, a note on channel 2
    and a controller on channel 1 beside the first; with `late`, a controller just past the block. */
class NoteSource : public InternalPlugin
{
public:
    struct Shape { int notes = 0, firstNote = 0, offset = 0, spacing = 1; bool extras = false, late = false; };

    explicit NoteSource (Shape s)
        : InternalPlugin ("Notes", 0, 1, 0, 0, {}, {}, {}, {}, BusesProperties()), shape (s) {}

    int getNumMidiOuts() const override  { return 1; }

    /** The number of note i of the block that starts at the source's sample `blockStart`. */
    int noteAt (juce::int64 blockStart, int i) const
    {
        const auto block = blockStart / blockSize;
        return (int) ((shape.firstNote + block * shape.notes + i) % 128);
    }

    static constexpr int blockSize = 256;

    int positionOf (int i) const  { return shape.offset + i * shape.spacing; }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers&) override
    {
        write (audio.getNumSamples(), *midi[0]);
    }

    void processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& midi, ValueBuffers&) override
    {
        write (audio.getNumSamples(), *midi[0]);
    }

    const Shape shape;
    juce::int64 samplesDone = 0;

private:
    void write (int n, juce::MidiBuffer& out)
    {
        MidiBufferWriter writer (out);

        for (int i = 0; i < shape.notes; ++i)
        {
            const juce::uint8 on[] { 0x90, (juce::uint8) noteAt (samplesDone, i), 100 };
            writer.add (on, 3, positionOf (i));

            if (i == 0 && shape.extras)
            {
                const juce::uint8 otherChannel[] { 0x91, 60, 100 }, controller[] { 0xb0, 7, 90 };
                writer.add (otherChannel, 3, positionOf (i));
                writer.add (controller, 3, positionOf (i));
            }
        }

        if (shape.late)
        {
            const juce::uint8 controller[] { 0xb0, 8, 0 };
            writer.add (controller, 3, n + 3);
        }

        samplesDone += n;
    }
};

/** Records the three-byte messages inside each block, with absolute times, into room made
    beforehand (so that recording does not allocate). */
class RecordingSink : public InternalPlugin
{
public:
    struct Received { juce::int64 time; juce::uint8 bytes[3]; int numBytes; };

    RecordingSink() : InternalPlugin ("Sink", 1, 0, 0, 0, {}, {}, {}, {}, BusesProperties()) {}

    int getNumMidiIns() const override  { return 1; }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers&) override
    {
        record (audio.getNumSamples(), *midi[0]);
    }

    void processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& midi, ValueBuffers&) override
    {
        record (audio.getNumSamples(), *midi[0]);
    }

    Events events() const
    {
        Events list;
        for (auto& r : received)
            list.push_back (event (r.time, std::vector<juce::uint8> (r.bytes, r.bytes + r.numBytes)));
        return list;
    }

    std::vector<Received> received;

private:
    void record (int n, juce::MidiBuffer& in)
    {
        for (const auto e : in)
        {
            if (e.samplePosition < 0 || e.samplePosition >= n)
                continue;

            Received r { samplesDone + e.samplePosition, {}, std::min (e.numBytes, 3) };
            std::copy (e.data, e.data + r.numBytes, r.bytes);
            if (received.size() < received.capacity())
                received.push_back (r);
            else
                ++overflow;
        }

        MidiBufferWriter::removeWindow (in, 0, n);
        samplesDone += n;
    }

public:
    int overflow = 0;
    juce::int64 samplesDone = 0;
};

// A splitter, a transposer, a filter and a mapping block in a chain: their captured inputs
// share one pool buffer, each input handed over where its room agrees with the buffer's (the
// room most of the buffer's inputs have, as for every block) and copied where it does not.
// "ynyy": y handed over in every measured block, n copied in every one, - nothing arrived.
TEST (MidiFamilyHandOver, WholeWindowsAreHandedOverWhereTheRoomsAgreeAndCopiedElsewhere)
{
    struct Case
    {
        const char* name;
        NoteSource::Shape shape;
        const char* roomy;        // per block of the chain: r given three times the room
        bool flood;               // more than a buffer holds: refused until the graph gives more room
        bool rebuild;             // a second source wired into the transposer while playing
        const char* handedOver;   // per block of the chain
    };

    const Case cases[] {
        { "whole window",                  { 20, 0, 0, 12, true, false },     "----", false, false, "yyyy" },
        // The controller past the block stays in the port and leaves through each block's first output.
        { "part window",                   { 20, 0, 0, 12, true, true },      "----", false, false, "nnnn" },
        { "nothing arrives",               { 0, 0, 0, 12, false, false },     "----", false, false, "----" },
        { "one block with more room",      { 20, 0, 0, 12, true, false },     "-r--", false, false, "ynyy" },
        { "every block with more room",    { 20, 0, 0, 12, true, false },     "rrrr", false, false, "yyyy" },
        { "refused, then given more room", { 1000, 0, 0, 0, true, false },    "----", true,  false, "yyyy" },
        // The merge is made in the splitter's buffer, which then has more room than the splitter.
        { "rebuilt while playing",         { 20, 0, 0, 12, true, false },     "----", false, true,  "nyyy" },
    };

    for (const bool doublePrecision : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (doublePrecision ? ", double" : ", float"));
            constexpr int blockSize = NoteSource::blockSize;
            RunSetup setup;
            setup.callback = blockSize;
            setup.doublePrecision = doublePrecision;
            FamilyRig rig (setup);

            auto& source = rig.add<NoteSource> (c.shape);
            const std::vector<InternalPlugin*> chain { &rig.make ("MIDI Ch Splitter"), &rig.make ("MIDI Transposer Up"),
                                                       &rig.make ("MIDI Filter"), &rig.make ("MIDI Map") };
            auto& sink = rig.add<RecordingSink>();

            // Channel 1 of the splitter, one semitone up, the filter's note-ons, the map's unmapped.
            rig.connect (source, H::midi (0), *chain[0], H::midi (0));
            rig.connect (*chain[0], H::midi (0), *chain[1], H::midi (0));
            rig.connect (*chain[1], H::midi (0), *chain[2], H::midi (0));
            rig.connect (*chain[2], H::midi (0), *chain[3], H::midi (0));
            rig.connect (*chain[3], H::midi (2), sink, H::midi (0));

            for (size_t i = 0; i < chain.size(); ++i)
                if (c.roomy[i] == 'r')
                    chain[i]->reserveInputRoom (3 * EventCapacity::midiBytes, 3 * EventCapacity::valueDoubles);

            rig.prepare();

            juce::AudioBuffer<float> out (1, blockSize);
            auto callback = [&]
            {
                rig.player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 1, blockSize, {});
            };

            const auto refusedAtFirst = EventCapacity::getTotalRefused();
            for (int i = 0; i < 5; ++i)
                callback();

            if (c.flood)
            {
                // Each look that finds refusals doubles the room where they arose, in the next
                // sequence, until a block passes without one.
                ASSERT_GT (EventCapacity::getTotalRefused(), refusedAtFirst);
                lookUntilNothingIsRefused (rig, callback);
            }

            NoteSource* second = nullptr;
            if (c.rebuild)
            {
                second = &rig.add<NoteSource> (NoteSource::Shape { 20, 64, 1, 12, false, false });
                rig.wire (*second, H::midi (0), *chain[1], H::midi (0));
                rig.settle();
                for (int i = 0; i < 3; ++i)
                    callback();
            }

            // Storages traded round the chain's buffer and its four blocks: a count that does not
            // bring each back to where it began, so that each block ends with another's.
            constexpr int measured = 101;
            sink.received.clear();
            sink.overflow = 0;
            sink.received.reserve ((size_t) (measured * (c.shape.notes + 20)));
            const auto sinkStart = sink.samplesDone;
            const auto sourceStart = source.samplesDone, secondStart = second != nullptr ? second->samplesDone : 0;

            // A copied window goes into the storage the render lends every block in turn and is
            // dropped with it after the pass: a block's own storage never holds it.
            std::vector<int> handedOver (chain.size()), keptInOwnStorage (chain.size());
            std::vector<const juce::uint8*> storage (chain.size());
            const auto refusedBefore = EventCapacity::getTotalRefused();
            size_t allocations = 0;
            {
                const ScopedAllocationCounter counter;
                for (int b = 0; b < measured; ++b)
                {
                    for (size_t i = 0; i < chain.size(); ++i)
                        storage[i] = chain[i]->getInternalMidiBuffer (0)->data.begin();

                    callback();

                    for (size_t i = 0; i < chain.size(); ++i)
                    {
                        const auto& captured = *chain[i]->getInternalMidiBuffer (0);
                        if (! captured.isEmpty())
                            ++(captured.data.begin() != storage[i] ? handedOver : keptInOwnStorage)[i];
                    }
                }
                allocations = counter.getCount();
            }

            EXPECT_EQ (allocations, 0u);
            EXPECT_EQ (EventCapacity::getTotalRefused() - refusedBefore, 0u);
            EXPECT_EQ (sink.overflow, 0);

            for (size_t i = 0; i < chain.size(); ++i)
            {
                SCOPED_TRACE (chain[i]->getName().toStdString());
                EXPECT_EQ (handedOver[i], c.handedOver[i] == 'y' ? measured : 0);
                EXPECT_EQ (keptInOwnStorage[i], 0);
                EXPECT_TRUE (takesItsWholeInputRoom (*chain[i]));
            }

            // Only channel 1's notes pass the splitter, the transposer drops the controller and
            // moves each note one up, the filter's note-on output and the map's unmapped output
            // pass them unchanged; the second source's notes join them in time order.
            Events expected;
            const auto transposed = [] (const NoteSource& s, juce::int64 blockStart, int i)
            {
                return std::vector<juce::uint8> { 0x90, (juce::uint8) ((s.noteAt (blockStart, i) + 1) & 0x7f), 100 };
            };
            for (int b = 0; b < measured; ++b)
            {
                const auto at = (juce::int64) b * blockSize;
                for (int i = 0; i < c.shape.notes; ++i)
                {
                    expected.push_back (event (sinkStart + at + source.positionOf (i), transposed (source, sourceStart + at, i)));
                    if (second != nullptr)
                        expected.push_back (event (sinkStart + at + second->positionOf (i), transposed (*second, secondStart + at, i)));
                }
            }

            EXPECT_EVENTS (expected, sink.events());
        }
    }
}

} // namespace
} // namespace deduvave::test
