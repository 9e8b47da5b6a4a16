#include "support/FamilyRig.h"

#include "blocks/value/AudioToValue.h"
#include "blocks/value/MIDINoteGate.h"
#include "blocks/value/PackMIDI.h"
#include "blocks/value/UnpackMIDI.h"

namespace deduvave::test
{
namespace
{

/** MIDI source -> block -> sink with five value inputs. */
struct MidiToValues
{
    MidiToValues (const RunSetup& s, const char* type)
        : g (s), source (g.add<SourceBlock> (0, 1, 0)), block (g.make (type)), sink (g.add<SinkBlock> (0, 0, 5))
    {
        g.wire (source, GraphHarness::midi (0), block, GraphHarness::midi (0));
        for (int pin = 0; pin < block.getNumValueOuts(); ++pin)
            g.wire (block, GraphHarness::value (pin), sink, GraphHarness::value (pin));
        g.prepare();
    }

    void send (std::initializer_list<int> bytes, juce::int64 time)
    {
        std::vector<juce::uint8> data;
        for (auto b : bytes)
            data.push_back ((juce::uint8) b);
        source.scheduleMidi (0, juce::MidiMessage (data.data(), (int) data.size()), time);
    }

    std::vector<double> out (int pin) const { return valuesOf (sink.values[(size_t) pin]); }

    FamilyRig g;
    SourceBlock& source;
    InternalPlugin& block;
    SinkBlock& sink;
};

TEST (UnpackMIDI, SplitsChannelMessagesAndKeepsAGate)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        MidiToValues rig (s, "Unpack MIDI");
        rig.g.run (1);    // the wire made above owes one gate-off
        EXPECT_EQ (rig.out (4), (std::vector<double> { 0 }));

        rig.send ({ 0xb3, 7, 100 }, 64);
        rig.send ({ 0xc2, 5 }, 65);
        rig.send ({ 0xf8 }, 66);
        rig.send ({ 0x90, 60, 100 }, 67);
        rig.send ({ 0x90, 60, 0 }, 68);
        rig.g.run (1);
        EXPECT_EQ (rig.out (0), (std::vector<double> { 11, 12, 9, 9 }));
        EXPECT_EQ (rig.out (1), (std::vector<double> { 3, 2, 0, 0 }));
        EXPECT_EQ (rig.out (2), (std::vector<double> { 7, 5, 60, 60 }));
        EXPECT_EQ (rig.out (3), (std::vector<double> { 100, 100, 0 }));
        EXPECT_EQ (rig.out (4), (std::vector<double> { 0, 1, 1, 1, 0 }));
    });
}

TEST (UnpackMIDI, AStrayNoteOffNeverKeepsTheGateOpen)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        MidiToValues rig (s, "Unpack MIDI");
        rig.send ({ 0x80, 60, 0 }, 0);        // its note-on came before the wire
        rig.send ({ 0x90, 62, 100 }, 1);
        rig.send ({ 0x80, 62, 0 }, 2);
        rig.g.run (1);
        EXPECT_EQ (rig.out (4), (std::vector<double> { 1, 0, 0 }));   // gate on, gate off, owed gate-off
    });
}

TEST (MIDINoteGate, GateClosesWithTheLastHeldNote)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        MidiToValues rig (s, "MIDI Note Gate");
        rig.send ({ 0x80, 50, 10 }, 0);       // nobody holds it: no gate, count stays 0
        rig.send ({ 0x90, 60, 100 }, 1);
        rig.send ({ 0x91, 64, 90 }, 2);
        rig.send ({ 0x80, 60, 20 }, 3);
        rig.send ({ 0x90, 64, 0 }, 4);
        rig.g.run (1);
        EXPECT_EQ (rig.out (0), (std::vector<double> { 100, 90, 0 }));
        EXPECT_EQ (rig.out (1), (std::vector<double> { 60, 64 }));
        EXPECT_EQ (rig.out (2), (std::vector<double> { 50, 60, 64 }));
        EXPECT_EQ (rig.out (3), (std::vector<double> { 100, 90 }));
        EXPECT_EQ (rig.out (4), (std::vector<double> { 10, 20, 0 }));
    });
}

TEST (MIDIToGate, CarriesStatusChannelAndDataOnItsFourOutputs)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        MidiToValues rig (s, "MIDI->Gate");
        rig.send ({ 0x91, 64, 90 }, 0);
        rig.g.run (1);
        const double expected[] { 9, 1, 64, 90 };
        for (int pin = 0; pin < 4; ++pin)
            EXPECT_EQ (rig.out (pin), std::vector<double> (1, expected[pin])) << pin;
        EXPECT_EQ (rig.block.getOutputPinNames().size(), 3);
    });
}

TEST (PackMIDI, BuildsOneMessagePerTrigger)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        EXPECT_EQ ([] { juce::uint8 b[3]; return PackMIDI::makeBytes (15, 8, 0, 0, b) == 1 && b[0] == 0xf8; }(), true);
        EXPECT_EQ ([] { juce::uint8 b[3]; return PackMIDI::makeBytes (15, 2, 1, 2, b) == 3 && b[0] == 0xf2; }(), true);
        EXPECT_EQ ([] { juce::uint8 b[3]; return PackMIDI::makeBytes (12, 0, 5, 0, b); }(), 2);
        EXPECT_EQ ([] { juce::uint8 b[3]; return PackMIDI::makeBytes (15, 1, 0, 0, b); }(), 0);
        EXPECT_EQ ([] { juce::uint8 b[3]; return PackMIDI::makeBytes (16, 1, 0, 0, b); }(), 0);
        EXPECT_EQ ([] { juce::uint8 b[3]; PackMIDI::makeBytes (9, 17, 300, 0, b); return (int) b[0] * 1000 + b[1]; }(), 0xa1 * 1000 + 44);

        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 5);
        auto& pack = g.make ("Pack MIDI");
        auto& sink = g.add<SinkBlock> (0, 1, 0);
        for (int pin = 0; pin < 5; ++pin)
            g.wire (source, GraphHarness::value (pin), pack, GraphHarness::value (pin));
        g.wire (pack, GraphHarness::midi (0), sink, GraphHarness::midi (0));
        g.prepare();

        source.scheduleValue (4, 100, 0);
        source.scheduleValue (1, 9, 64);
        source.scheduleValue (2, 0, 64);
        for (int i = 0; i < 3; ++i)
        {
            source.scheduleValue (3, 60.0 + (i == 0 ? 0 : i == 1 ? 4 : 7), 64 + 10 + i);
            source.scheduleValue (0, 1, 64 + 20 + i);
        }
        g.run (2);

        ASSERT_EQ (sink.midi[0].size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            const auto& e = sink.midi[0][(size_t) i];
            EXPECT_EQ (e.time, 64 + i);
            EXPECT_TRUE (e.message.isNoteOn());
            EXPECT_EQ (e.message.getNoteNumber(), 60 + (i == 0 ? 0 : i == 1 ? 4 : 7));
            EXPECT_EQ (e.message.getVelocity(), 100);
        }
    });
}

TEST (PackMIDI, RoundTripsThroughUnpackMIDI)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 5);
        auto& pack = g.make ("Pack MIDI");
        auto& unpack = g.make ("Unpack MIDI");
        auto& sink = g.add<SinkBlock> (0, 0, 5);
        for (int pin = 0; pin < 5; ++pin)
        {
            g.wire (source, GraphHarness::value (pin), pack, GraphHarness::value (pin));
            g.wire (unpack, GraphHarness::value (pin), sink, GraphHarness::value (pin));
        }
        g.wire (pack, GraphHarness::midi (0), unpack, GraphHarness::midi (0));
        g.prepare();
        g.run (1);                                    // the owed gate-off of the new wire
        for (auto& pin : sink.values)
            pin.clear();

        struct Message { double status, channel, d1, d2; };
        const Message messages[] { { 9, 3, 60, 100 }, { 11, 15, 7, 127 }, { 14, 0, 0, 64 }, { 8, 3, 60, 0 } };
        for (int i = 0; i < 4; ++i)
        {
            const auto t = 64 * (i + 1) + 5;
            source.scheduleValue (1, messages[i].status, t);
            source.scheduleValue (2, messages[i].channel, t);
            source.scheduleValue (3, messages[i].d1, t);
            source.scheduleValue (4, messages[i].d2, t);
            source.scheduleValue (0, 1, t + 1);
        }
        g.run (5);

        ASSERT_EQ (sink.values[0].size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (sink.values[0][(size_t) i].value, messages[i].status) << i;
            EXPECT_EQ (sink.values[1][(size_t) i].value, messages[i].channel) << i;
            EXPECT_EQ (sink.values[2][(size_t) i].value, messages[i].d1) << i;
            EXPECT_EQ (sink.values[3][(size_t) i].value, messages[i].d2) << i;
        }
        EXPECT_EQ (valuesOf (sink.values[4]), (std::vector<double> { 1, 1, 1, 0 }));   // on, controller, bend, off
    });
}

/** Audio input device -> Audio->Value, with a trigger source. */
struct AudioSampling
{
    AudioSampling (const RunSetup& s, int mode, double rate = 25.0)
        : g (s),
          in (g.addDevice (AudioGraphIOProcessor::audioInputNode)),
          source (g.add<SourceBlock> (0, 0, 1)),
          block (g.make<AudioToValue> ("Audio->Value")),
          sink (g.add<SinkBlock> (0, 0, 1))
    {
        g.input = [] (int, juce::int64 sample) { return (float) sample; };
        block.setProperty ("Mode", mode, true);
        block.setProperty ("Rate", rate, true);
        g.wire (source, GraphHarness::value (0), block, GraphHarness::value (0));
        g.wire (block, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();
    }

    void wireAudio() { g.wire (in, 0, block, 0); }

    FamilyRig g;
    AudioGraphIOProcessor& in;
    SourceBlock& source;
    AudioToValue& block;
    SinkBlock& sink;
};

TEST (AudioToValue, SilentUntilItsAudioInputIsWired)
{
    // Values come out at the step times of a callback, and events are placed per 512-sample callback.
    forEachSetup (RunSetup::atCallbackSize (512), [&] (const RunSetup& s)
    {
        AudioSampling rig (s, AudioToValue::triggered);
        rig.source.scheduleValue (0, 1, 3);
        rig.g.run (1);
        EXPECT_TRUE (rig.sink.values[0].empty());
        EXPECT_FALSE (rig.block.isActive());

        rig.wireAudio();
        EXPECT_TRUE (rig.block.isActive());
        for (int i = 0; i < 4; ++i)
            rig.source.scheduleValue (0, 1, 512 + 7 * i);
        rig.g.run (1);
        EXPECT_EQ (valuesOf (rig.sink.values[0]), (std::vector<double> { 512, 640, 768, 896 }));
        EXPECT_EQ (timesOf (rig.sink.values[0]), (std::vector<double> { 512, 513, 514, 515 }));
    });
}

TEST (AudioToValue, AudioRateSendsEverySample)
{
    forEachSetup (RunSetup::atCallbackSize (512), [&] (const RunSetup& s)
    {
        AudioSampling rig (s, AudioToValue::audioRate);
        rig.wireAudio();
        rig.g.run (1);
        ASSERT_EQ (rig.sink.values[0].size(), 512u);
        EXPECT_EQ (rig.sink.values[0][511].value, 511.0);
    });
}

TEST (AudioToValue, CustomRateSendsEveryIntervalAcrossBlocks)
{
    // The rates at which 25 Hz and 1 kHz are whole numbers of samples; the audio is the sample index.
    auto setups = RunSetup::only (48000.0, 512);
    for (auto& s : RunSetup::only (96000.0, 512))
        setups.push_back (s);

    forEachSetup (setups, [&] (const RunSetup& s)
    {
        const auto interval = s.sampleRate / 25.0;   // whatever the block boundaries
        AudioSampling rig (s, AudioToValue::customRate, 25.0);
        rig.wireAudio();
        rig.g.run (8);
        std::vector<double> expected;
        for (double t = 0; t < 8 * 512; t += interval)
            expected.push_back (t);
        EXPECT_EQ (valuesOf (rig.sink.values[0]), expected);

        rig.block.altClicked();
        rig.g.run (1);
        EXPECT_EQ (rig.sink.values[0].back().value, expected.back());

        AudioSampling fast ({ s.sampleRate, 64, s.doublePrecision, 1 }, AudioToValue::customRate, 1000.0);
        fast.wireAudio();
        fast.g.run (3);
        expected.clear();
        for (double t = 0; t < 3 * 64; t += s.sampleRate / 1000.0)
            expected.push_back (t);
        EXPECT_EQ (valuesOf (fast.sink.values[0]), expected);
    });
}

} // namespace
} // namespace deduvave::test
