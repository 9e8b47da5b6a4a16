// Every block type (but the scripted ones) through the real graph and player under overload:
// bursts of 10,000 MIDI events and values in one callback, callbacks of 4096 frames, a device
// that restarts at another rate and size while events keep coming, and one that stops. The audio
// thread must not allocate from the very first callback after each start.
#include "blocks/audio/AudioBlocks.h"
#include "blocks/curve_monitor/CurveMonitorBlocks.h"
#include "blocks/macro/MacroBlocks.h"
#include "blocks/mapping/MappingBlocks.h"
#include "blocks/midi/MidiBlocks.h"
#include "blocks/panel/PanelBlocks.h"
#include "blocks/timing/TimingBlocks.h"
#include "blocks/value/ValueBlocks.h"
#include "engine/events/MidiBufferWriter.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"
#include "support/StuckTestAlarm.h"

#include <thread>

namespace deduvave::test
{
namespace blocks_under_overload
{

constexpr int maxPorts = 16;
constexpr int burst = 10000;

/** Writes `perBlock` events of every kind a block may look at on each MIDI output and as many
    values on each value output, plus `burst` more in the next block after arm(); noise on its
    audio. Writes through the checked paths, so what does not fit is refused and counted. */
class Flood final : public InternalPlugin
{
public:
    Flood() : InternalPlugin ("Flood", 0, maxPorts, 0, maxPorts, {}, {}, {}, {}, stereoOut()) {}

    int getNumAudioIns() const override   { return 0; }
    int getNumAudioOuts() const override  { return 2; }
    int getNumMidiIns() const override    { return 0; }
    int getNumMidiOuts() const override   { return maxPorts; }
    int getNumValueIns() const override   { return 0; }
    int getNumValueOuts() const override  { return maxPorts; }

    void arm() noexcept   { armed = true; }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values) override
    {
        const int n = audio.getNumSamples();
        const int count = perBlock + (std::exchange (armed, false) ? burst : 0);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                audio.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        for (int port = 0; port < juce::jmin (maxPorts, midi.size()); ++port)
        {
            MidiBufferWriter writer (*midi.getUnchecked (port));
            for (int k = 0; k < count; ++k)
            {
                const auto at = (int) ((juce::int64) k * n / juce::jmax (1, count));
                const auto m = message (k + port);
                writer.add (m.data(), m.size() > 3 && m[3] == 0 ? 3 : (int) m.size(), at);
            }
        }

        for (int pin = 0; pin < juce::jmin (maxPorts, values.size()); ++pin)
            for (int k = 0; k < count; ++k)
                values.getUnchecked (pin)->addEvent ((double) ((k * 7 + pin) % 130) - 1.0, (double) k * n / juce::jmax (1, count));
    }

    int perBlock = 16;

private:
    static BusesProperties stereoOut()  { return BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo()); }

    /** Notes, controllers (bank, volume, NRPN), programs, bends, pressure, clock and transport,
        a song position and a short SysEx; channels and data vary with k. */
    static std::array<juce::uint8, 6> message (int k) noexcept
    {
        const auto ch = (juce::uint8) (k % 16);
        const auto d = (juce::uint8) ((k * 37) % 128);
        switch (k % 14)
        {
            case 0:  return { (juce::uint8) (0x90 | ch), d, (juce::uint8) (1 + k % 127), 0 };
            case 1:  return { (juce::uint8) (0x80 | ch), d, 64, 0 };
            case 2:  return { (juce::uint8) (0xb0 | ch), 7, d, 0 };
            case 3:  return { (juce::uint8) (0xb0 | ch), (juce::uint8) (k % 2 == 0 ? 0 : 32), d, 0 };
            case 4:  return { (juce::uint8) (0xb0 | ch), (juce::uint8) (98 + k % 4), d, 0 };
            case 5:  return { (juce::uint8) (0xc0 | ch), d, 0, 0 };
            case 6:  return { (juce::uint8) (0xe0 | ch), d, d, 0 };
            case 7:  return { (juce::uint8) (0xd0 | ch), d, 0, 0 };
            case 8:  return { (juce::uint8) (0xa0 | ch), d, d, 0 };
            case 9:  return { 0xf8, 0, 0, 0 };
            case 10: return { (juce::uint8) (0xfa + k % 3), 0, 0, 0 };   // start, continue, stop
            case 11: return { 0xf2, d, 1, 0 };
            case 12: return { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
            default: return { (juce::uint8) (0x90 | ch), d, 0, 0 };     // a note off as a note on
        }
    }

    bool armed = false;
    juce::Random random { 7 };
};

/** Takes every kind of pin and counts what arrives, without allocating. */
class Counter final : public InternalPlugin
{
public:
    Counter() : InternalPlugin ("Counter", maxPorts, 0, maxPorts, 0, {}, {}, {}, {}, stereoIn()) {}

    int getNumAudioIns() const override   { return 2; }
    int getNumAudioOuts() const override  { return 0; }
    int getNumMidiIns() const override    { return maxPorts; }
    int getNumMidiOuts() const override   { return 0; }
    int getNumValueIns() const override   { return maxPorts; }
    int getNumValueOuts() const override  { return 0; }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values) override
    {
        for (auto* m : midi)
            events += m->getNumEvents();
        for (auto* v : values)
            events += v->getNumEvents();   // values may be anything a user's arithmetic makes (1 / 0)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            finite = finite && std::isfinite (audio.getMagnitude (c, 0, audio.getNumSamples()));
    }

    juce::int64 events = 0;
    bool finite = true;

private:
    static BusesProperties stereoIn()  { return BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()); }
};

/** What the device does, in order; each step's callbacks are counted. */
struct Step
{
    const char* what;
    double rate;              // a restart at this rate and size first, when it differs
    int announced;
    int callbackSize;
    int callbacks;
    bool bursts;              // a burst in every callback
};

struct Rig
{
    explicit Rig (const juce::String& type, bool flooded = true) : h ({ 48000.0, 256, 2, 2, false })
    {
        auto instance = format.createInstance (type, {}, 48000.0, 256);
        block = dynamic_cast<InternalPlugin*> (instance.get());
        h.graph.addNode (std::move (instance));

        const auto wire = [this, flooded] (const juce::AudioProcessor& a, int pa, const juce::AudioProcessor& b, int pb)
        {
            if (flooded || &a != &flood)
                h.connect (a, pa, b, pb);
        };
        for (int c = 0; c < juce::jmin (2, block->getTotalNumInputChannels()); ++c)
            wire (flood, c, *block, c);
        for (int c = 0; c < juce::jmin (2, block->getTotalNumOutputChannels()); ++c)
            wire (*block, c, counter, c);
        for (int i = 0; i < juce::jmin (maxPorts, block->getNumMidiIns()); ++i)
            wire (flood, GraphHarness::midi (i), *block, GraphHarness::midi (i));
        for (int i = 0; i < juce::jmin (maxPorts, block->getNumValueIns()); ++i)
            wire (flood, GraphHarness::value (i), *block, GraphHarness::value (i));
        for (int j = 0; j < juce::jmin (maxPorts, block->getNumMidiOuts()); ++j)
            wire (*block, GraphHarness::midi (j), counter, GraphHarness::midi (j));
        for (int j = 0; j < juce::jmin (maxPorts, block->getNumValueOuts()); ++j)
            wire (*block, GraphHarness::value (j), counter, GraphHarness::value (j));
        h.prepare (0);
        h.player.transportPlay (true);
    }

    /** The device restarts: stopped, then started at the new rate and size (message thread). */
    void restart (double rate, int announced)
    {
        h.player.audioDeviceStopped();
        h.player.deviceAboutToStart (rate, announced, 2, 2);
        h.graph.rebuildNow();
        deviceRate = rate;
        deviceBlockSize = announced;
    }

    /** Lets the graph see the refusals and give room where they were, as its timer does. */
    void growRooms()
    {
        for (int look = 0; look < 5; ++look)
        {
            h.graph.reportRefusals();
            h.settle (0);
            h.graph.rebuildNow();
        }
    }

    size_t run (const Step& s)
    {
        in.setSize (2, s.callbackSize, false, false, true);
        out.setSize (2, s.callbackSize, false, false, true);
        in.clear();

        // On a thread of its own, as a device runs it: never the message thread.
        size_t count = 0;
        std::thread device ([&]
        {
            const ScopedAllocationCounter allocations;
            for (int k = 0; k < s.callbacks; ++k)
            {
                if (s.bursts)
                    flood.arm();
                h.player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
                                                           s.callbackSize, {});
            }
            count = allocations.getCount();
        });
        device.join();
        h.settle (0);   // what the blocks handed to the message thread
        return count;
    }

    GraphHarness h;
    InternalPluginFormat format { nullptr };
    InternalPlugin* block = nullptr;
    Flood& flood = h.add<Flood>();
    Counter& counter = h.add<Counter>();
    juce::AudioBuffer<float> in, out;
    double deviceRate = 48000.0;
    int deviceBlockSize = 256;
};

TEST (BlocksUnderOverload, NoTypeAllocatesUnderBurstsLongCallbacksRestartsAndRateChanges)
{
    const auto types = FamilyRig::typesOf ({ AudioBlocks::registerTypes, CurveMonitorBlocks::registerTypes,
                                             MacroBlocks::registerTypes, MappingBlocks::registerTypes,
                                             MidiBlocks::registerTypes, PanelBlocks::registerTypes,
                                             TimingBlocks::registerTypes, ValueBlocks::registerTypes });
    ASSERT_GT (types.size(), 80);

    const Step steps[] {
        { "first callbacks",                       48000.0,  256,  256,  3, false },
        { "bursts",                                48000.0,  256,  256,  3, true },
        { "bursts in callbacks of 4096",           48000.0,  256, 4096,  2, true },
        { "restart at 96 kHz, 4096 announced",     96000.0, 4096, 4096,  2, true },
        { "bursts in callbacks of 1",              96000.0, 4096,    1,  6, true },
        { "restart at 44.1 kHz, 64 announced",     44100.0,   64,   64,  4, true },
    };

    for (const auto& type : types)
    {
        SCOPED_TRACE (type.toStdString());
        Rig rig (type);

        for (const auto& s : steps)
        {
            SCOPED_TRACE (s.what);
            if (s.rate != rig.deviceRate || s.announced != rig.deviceBlockSize)
                rig.restart (s.rate, s.announced);
            EXPECT_EQ (rig.run (s), 0u);

            // The refusals give the busy buffers their largest room; the same again in it.
            rig.growRooms();
            EXPECT_EQ (rig.run (s), 0u) << "with grown rooms";
        }

        EXPECT_TRUE (rig.counter.finite);
        rig.h.player.audioDeviceStopped();   // the device stops for good
    }
}

/** The player's position with another tempo: the player keeps its own to 1 to 400 bpm, so a
    host tempo past any music's comes from a play head of the test's own. */
struct TempoOverride : juce::AudioPlayHead
{
    TempoOverride (juce::AudioPlayHead& s, double b) : source (s), bpm (b) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        auto position = source.getPosition();
        if (position.hasValue())
            position->setBpm (bpm);
        return position;
    }

    juce::AudioPlayHead& source;
    const double bpm;
};

// A host tempo far past any music's: a clock that follows the transport fills its output and
// counts the ticks beyond it, and the block ends in its time rather than walking billions of
// ticks on the audio thread.
TEST (BlocksUnderOverload, ClocksFollowingAHostTempoPastAnyMusicsFillTheirRoomAndCountTheRest)
{
    struct Case { const char* type; double bpm; bool ticksExpected; };   // else it need only end
    const Case cases[] {
        { "MIDI Clock", 1.0e13, true },  { "Clock", 1.0e13, true },
        { "MIDI Clock", 1.0e300, false }, { "Clock", 1.0e300, false },   // no time between two ticks
        { "MIDI Clock", std::numeric_limits<double>::infinity(), false },
        { "Clock", std::numeric_limits<double>::infinity(), false },
    };

    StuckTestAlarm alarm;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " at " + juce::String (c.bpm) + " bpm");
        Rig rig (c.type, false);
        TempoOverride head (rig.h.player, c.bpm);
        rig.h.graph.setPlayHead (&head);

        alarm.arm (std::string ("rendering a ") + c.type + " at a host tempo past any music's", std::chrono::seconds (60));
        EXPECT_EQ (rig.run ({ "", 48000.0, 256, 256, 4, false }), 0u);
        alarm.disarm();

        if (c.ticksExpected)
        {
            EXPECT_GT (rig.counter.events, 0);
            EXPECT_GT (rig.h.nodeOf (*rig.block).getNumRefusedEvents(), 1000000u);   // the ticks past the room, counted
        }
    }
}

} // namespace blocks_under_overload
} // namespace deduvave::test
