// A value block reads an input that shares its buffer with no output where the events arrived,
// instead of from a copy: whatever arrives there, the block must see what a copy gave it (the
// block's window only, in time order, up to the input's room, after an owed 0), and the buffer
// must be empty after the pass, as the copy left it.
#include "catalogue/InternalPluginFormat.h"
#include "engine/events/EventCapacity.h"
#include "engine/block/InternalPlugin.h"
#include "engine/threads/ThreadChecks.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace deduvave::test
{
namespace
{

constexpr int blockSamples = 64;

/** A "Subtract" block (value 1 - value 2, one output on the buffer of input 1) run on its own
    with buffers of the test's: buffers[0] is input 1 and the output, buffers[1] input 2. */
struct Subtract
{
    Subtract()
    {
        if (block == nullptr)
            throw std::logic_error ("no Subtract block");
        block->prepareToPlay (48000.0, blockSamples);
        buffers[0].ensureCapacity (4000);
        buffers[1].ensureCapacity (4000);
    }

    ~Subtract()  { block->releaseResources(); }

    /** One pass; what left the output. */
    std::vector<double> run()
    {
        juce::AudioBuffer<float> audio (0, blockSamples);
        MidiBuffers midi;
        ValueBuffers values;
        values.add (&buffers[0], &buffers[1]);
        {
            const ScopedAudioThread audioThread;
            block->processBlock (audio, midi, values);
        }

        std::vector<double> out;
        for (int k = 0; k < buffers[0].getNumEvents(); ++k)
            out.push_back (buffers[0].getValue (k));
        buffers[0].clearQuick();
        return out;
    }

    InternalPluginFormat format { nullptr };
    std::unique_ptr<juce::AudioPluginInstance> instance { format.createInstance ("Subtract", {}, 48000.0, blockSamples) };
    InternalPlugin* const block { dynamic_cast<InternalPlugin*> (instance.get()) };
    ValueBuffer buffers[2];
};

TEST (ValueIntakeInPlace, TheBlockSeesWhatACopiedInputGaveIt)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        int input;
        std::vector<std::pair<double, double>> arrived;   // (time, value), appended as they come
        std::vector<double> out;
        double last;   // the input's newest value in time
        bool owesZero = false;
    };

    const Case cases[] {
        { "in order inside the block", 1, { { 3, 4 }, { 9, 5 } }, { -4, -5 }, 5 },
        { "before and after the block: dropped", 1, { { -1, 7 }, { 3, 4 }, { 64, 8 }, { 70, 9 } }, { -4 }, 4 },
        { "just short of the end: kept", 1, { { 63.5, 2 } }, { -2 }, 2 },
        { "out of time order: put in order", 1, { { 9, 5 }, { 3, 4 } }, { -4, -5 }, 5 },
        { "a time that is not a number: dropped", 1, { { nan, 7 }, { 3, 4 } }, { -4 }, 4 },
        { "after an owed 0: the 0 first", 1, { { 3, 4 } }, { 0, -4 }, 4, true },
        { "on the input that shares the output", 0, { { 2, 7 } }, { 7 }, 7 },
    };

    for (const auto& c : cases)
    {
        Subtract rig;
        if (c.owesZero)
        {
            rig.block->onPortConnected (1, true, valueSignal);
            rig.block->onPortDisconnected (1, true, valueSignal);
        }

        std::vector<double> events;
        for (auto [time, value] : c.arrived)
            events.insert (events.end(), { time, value });
        rig.buffers[c.input].appendEvents (events.data(), (int) c.arrived.size());

        EXPECT_EQ (rig.run(), c.out) << c.name;
        EXPECT_EQ (rig.buffers[1].getUsed(), 0) << c.name << ": the input's buffer is left empty";
        EXPECT_EQ (rig.block->getLastValues()[c.input], c.last) << c.name;

        // Nothing is read twice: a pass that got nothing sends nothing.
        EXPECT_EQ (rig.run(), std::vector<double>()) << c.name;
    }
}

TEST (ValueIntakeInPlace, MoreThanTheInputsRoomIsRefusedAsACopyRefusedIt)
{
    Subtract rig;
    const int room = rig.block->getInputValueRoom() / 2;   // events
    const int arriving = room + 28;
    std::vector<double> events;
    for (int k = 0; k < arriving; ++k)
        events.insert (events.end(), { k * 0.05, 1.0 });
    rig.buffers[1].appendEvents (events.data(), arriving);

    const auto refusedBefore = EventCapacity::getTotalRefused();
    EXPECT_EQ ((int) rig.run().size(), room);
    EXPECT_EQ (EventCapacity::getTotalRefused() - refusedBefore, (std::uint64_t) 28);
    EXPECT_EQ (rig.buffers[1].getUsed(), 0);
}

} // namespace
} // namespace deduvave::test
