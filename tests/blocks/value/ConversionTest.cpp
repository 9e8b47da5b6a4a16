#include "support/FamilyRig.h"

#include "blocks/value/AudioToValue.h"
#include "blocks/value/PackMIDI.h"

namespace deduvave::test
{
namespace
{

using Caused = FamilyRig::Caused;

/** What one MIDI message at a time sends on each value output of a conversion block. */
struct OutputCase { int pin; std::vector<Caused> values; };

/** A block fed MIDI messages at the given times, checked output by output: each output counts
    its step times on its own. */
void expectOutputs (FamilyRig& rig, const std::vector<OutputCase>& outputs)
{
    for (const auto& o : outputs)
        EXPECT_EVENTS (rig.stepped (o.values), rig.valueOut (o.pin)) << "output " << o.pin;
}

TEST (UnpackMIDI, SplitsChannelMessagesAndKeepsAGate)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig rig ("Unpack MIDI", s);
        rig.render (64);    // the wire made above owes one gate-off
        EXPECT_EVENTS (rig.stepped ({ { 0, 0 } }), rig.valueOut (4));

        rig.sendMidi (0, { 0xb3, 7, 100 }, 64);
        rig.sendMidi (0, { 0xc2, 5 }, 65);
        rig.sendMidi (0, { 0xf8 }, 66);
        rig.sendMidi (0, { 0x90, 60, 100 }, 67);
        rig.sendMidi (0, { 0x90, 60, 0 }, 68);
        rig.render (64);
        expectOutputs (rig, { { 0, { { 64, 11 }, { 65, 12 }, { 67, 9 }, { 68, 9 } } },
                              { 1, { { 64, 3 }, { 65, 2 }, { 67, 0 }, { 68, 0 } } },
                              { 2, { { 64, 7 }, { 65, 5 }, { 67, 60 }, { 68, 60 } } },
                              { 3, { { 64, 100 }, { 67, 100 }, { 68, 0 } } },
                              { 4, { { 0, 0 }, { 64, 1 }, { 65, 1 }, { 67, 1 }, { 68, 0 } } } });
    });
}

TEST (UnpackMIDI, AStrayNoteOffNeverKeepsTheGateOpen)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig rig ("Unpack MIDI", s);
        rig.sendMidi (0, { 0x80, 60, 0 }, 0);        // its note-on came before the wire
        rig.sendMidi (0, { 0x90, 62, 100 }, 1);
        rig.sendMidi (0, { 0x80, 62, 0 }, 2);
        rig.render (64);
        // gate on, gate off, and the gate-off the wire owes at the end of the first pass
        EXPECT_EVENTS (rig.stepped ({ { 1, 1 }, { 2, 0 }, { 0, 0 } }), rig.valueOut (4));
    });
}

TEST (MIDINoteGate, GateClosesWithTheLastHeldNote)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Note Gate", s);
        rig.sendMidi (0, { 0x80, 50, 10 }, 0);       // nobody holds it: no gate, count stays 0
        rig.sendMidi (0, { 0x90, 60, 100 }, 1);
        rig.sendMidi (0, { 0x91, 64, 90 }, 2);
        rig.sendMidi (0, { 0x80, 60, 20 }, 3);
        rig.sendMidi (0, { 0x90, 64, 0 }, 4);
        rig.render (64);
        expectOutputs (rig, { { 0, { { 1, 100 }, { 2, 90 }, { 4, 0 } } },
                              { 1, { { 1, 60 }, { 2, 64 } } },
                              { 2, { { 0, 50 }, { 3, 60 }, { 4, 64 } } },
                              { 3, { { 1, 100 }, { 2, 90 } } },
                              { 4, { { 0, 10 }, { 3, 20 }, { 4, 0 } } } });
    });
}

TEST (MIDIToGate, CarriesStatusChannelAndDataOnItsFourOutputs)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI->Gate", s);
        rig.sendMidi (0, { 0x91, 64, 90 }, 3);
        rig.render (64);
        expectOutputs (rig, { { 0, { { 3, 9 } } }, { 1, { { 3, 1 } } }, { 2, { { 3, 64 } } }, { 3, { { 3, 90 } } } });
        EXPECT_EQ (rig.block->getOutputPinNames().size(), 3);
    });
}

/** The value Pack MIDI takes from one input for the m-th trigger of the pass at `pass`: event m
    of the pass, else the pass's last, else the newest before the pass (0 before any). */
double paired (const FamilyRig& rig, const std::vector<Caused>& input, juce::int64 pass, size_t m)
{
    std::vector<double> inPass;
    double before = 0;
    for (const auto& e : input)
    {
        if (rig.passStart (e.time) == pass)
            inPass.push_back (e.value);
        else if (e.time < pass)
            before = e.value;
    }
    return inPass.empty() ? before : inPass[std::min (m, inPass.size() - 1)];
}

/** The note-ons Pack MIDI builds from its inputs (1 status, 2 channel, 3 and 4 data): the m-th
    trigger of a pass sends at the pass's sample m (its last sample at most). */
Events packed (const FamilyRig& rig, const std::vector<Caused> (&inputs)[5])
{
    Events expected;
    juce::int64 pass = -1;
    size_t m = 0;
    for (const auto& trigger : inputs[0])
    {
        const auto start = rig.passStart (trigger.time);
        m = start == pass ? m + 1 : 0;
        pass = start;
        const auto v = [&] (int input) { return (juce::uint8) (int) paired (rig, inputs[input], pass, m); };
        expected.push_back (event (std::min (pass + (juce::int64) m, rig.passEnd (pass) - 1),
                                   { (juce::uint8) (v (1) * 16 + v (2)), v (3), v (4) }));
    }
    return expected;
}

TEST (PackMIDI, MakesTheBytesOfEachStatus)
{
    struct Case { double s, c, d1, d2; std::vector<juce::uint8> bytes; };
    const Case cases[] {
        { 15, 8, 0, 0, { 0xf8 } },
        { 15, 2, 1, 2, { 0xf2, 1, 2 } },
        { 12, 0, 5, 0, { 0xc0, 5 } },
        { 15, 1, 0, 0, {} },
        { 16, 1, 0, 0, {} },
        { 9, 17, 300, 0, { 0xa1, 44, 0 } },      // the channel carries into the status; data keep their low 8 bits
    };
    for (const auto& c : cases)
    {
        juce::uint8 b[3] {};
        const auto size = PackMIDI::makeBytes (c.s, c.c, c.d1, c.d2, b);
        EXPECT_EQ (std::vector<juce::uint8> (b, b + size), c.bytes) << c.s << " " << c.c;
    }
}

TEST (PackMIDI, BuildsOneMessagePerTrigger)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        // Event m of an input pairs with trigger m of the same pass: three notes in one pass,
        // one each where the triggers fall in passes of their own.
        const std::vector<Caused> inputs[5] {
            { { 84, 1 }, { 85, 1 }, { 86, 1 } },
            { { 64, 9 } },
            { { 64, 0 } },
            { { 74, 60 }, { 75, 64 }, { 76, 67 } },
            { { 0, 100 } },
        };
        FamilyRig rig ("Pack MIDI", s);
        for (int pin = 0; pin < 5; ++pin)
            for (const auto& e : inputs[pin])
                rig.sendValue (pin, e.value, e.time);
        rig.render (128);
        EXPECT_EVENTS (packed (rig, inputs), rig.midiOut (0));
        if (rig.samePass (74, 86))
        {
            const auto p = rig.passStart (74);
            EXPECT_EVENTS ((Events { event (p, { 0x90, 60, 100 }), event (p + 1, { 0x90, 64, 100 }), event (p + 2, { 0x90, 67, 100 }) }),
                           rig.midiOut (0));
        }
    });
}

TEST (PackMIDI, RoundTripsThroughUnpackMIDI)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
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
        g.render (64);                                // the owed gate-off of the new wire
        for (auto& pin : sink.values)
            pin.clear();

        // The message leaves Pack MIDI in the trigger's pass, and Unpack MIDI splits it there.
        struct Message { double status, channel, d1, d2; };
        const Message messages[] { { 9, 3, 60, 100 }, { 11, 15, 7, 127 }, { 14, 0, 0, 64 }, { 8, 3, 60, 0 } };
        std::vector<Caused> expected[5];
        for (int i = 0; i < 4; ++i)
        {
            const juce::int64 t = 64 * (i + 1) + 5;
            const double fields[] { messages[i].status, messages[i].channel, messages[i].d1, messages[i].d2 };
            for (int pin = 1; pin <= 4; ++pin)
            {
                source.scheduleValue (pin, fields[pin - 1], (double) t);
                expected[pin - 1].push_back ({ t + 1, fields[pin - 1] });
            }
            source.scheduleValue (0, 1, (double) t + 1);
            expected[4].push_back ({ t + 1, i < 3 ? 1.0 : 0.0 });   // on, controller, bend, off
        }
        g.render (4 * 64);
        for (int pin = 0; pin < 5; ++pin)
            EXPECT_EVENTS (g.stepped (expected[pin]), FamilyRig::valuesOf (sink, pin)) << "output " << pin;
    });
}

/** Audio input device (carrying the sample index) -> Audio->Value, with a trigger source. */
struct AudioSampling : FamilyRig
{
    AudioSampling (const RunSetup& s, int mode, double rate = 25.0)
        : FamilyRig (s),
          in (addDevice (AudioGraphIOProcessor::audioInputNode)),
          trigger (add<SourceBlock> (0, 0, 1)),
          sampler (make<AudioToValue> ("Audio->Value")),
          out (add<SinkBlock> (0, 0, 1))
    {
        input = [] (int, juce::int64 sample) { return (float) sample; };
        sampler.setProperty ("Mode", mode, true);
        sampler.setProperty ("Rate", rate, true);
        wire (trigger, GraphHarness::value (0), sampler, GraphHarness::value (0));
        wire (sampler, GraphHarness::value (0), out, GraphHarness::value (0));
        prepare();
    }

    void wireAudio() { wire (in, 0, sampler, 0); }
    Events sent() const { return valuesOf (out, 0); }

    /** Sends due every `interval` samples from 0 to `end`: each carries its own sample. */
    static std::vector<Caused> every (juce::int64 interval, juce::int64 end)
    {
        std::vector<Caused> due;
        for (juce::int64 t = 0; t < end; t += interval)
            due.push_back ({ t, (double) t });
        return due;
    }

    AudioGraphIOProcessor& in;
    SourceBlock& trigger;
    AudioToValue& sampler;
    SinkBlock& out;
};

TEST (AudioToValue, SilentUntilItsAudioInputIsWiredThenSamplesEvenlyPerPass)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        AudioSampling rig (s, AudioToValue::triggered);
        rig.trigger.scheduleValue (0, 1, 3);
        rig.render (512);
        EXPECT_TRUE (rig.sent().empty());
        EXPECT_FALSE (rig.sampler.isActive());

        rig.wireAudio();
        EXPECT_TRUE (rig.sampler.isActive());
        std::vector<juce::int64> triggers;
        for (int i = 0; i < 4; ++i)
            triggers.push_back (512 + 7 * i);
        for (auto t : triggers)
            rig.trigger.scheduleValue (0, 1, (double) t);
        rig.render (512);

        // The k triggers of a pass take samples a k-th of the pass apart, from its first.
        std::vector<Caused> expected;
        for (size_t i = 0; i < triggers.size();)
        {
            const auto start = rig.passStart (triggers[i]);
            size_t k = 0;
            while (i + k < triggers.size() && rig.passStart (triggers[i + k]) == start)
                ++k;
            const auto step = (rig.passEnd (start) - start) / (juce::int64) k;
            for (size_t j = 0; j < k; ++j)
                expected.push_back ({ start, (double) (start + (juce::int64) j * step) });
            i += k;
        }
        EXPECT_EVENTS (rig.stepped (expected), rig.sent());
        if (rig.samePass (512, 533) && rig.passEnd (512) - rig.passStart (512) == 512)
        {
            EXPECT_EQ (valuesOf (rig.sent()), (std::vector<double> { 512, 640, 768, 896 }));   // in one pass of 512
        }
    });
}

TEST (AudioToValue, AudioRateSendsEverySample)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        AudioSampling rig (s, AudioToValue::audioRate);
        rig.wireAudio();
        rig.render (512);
        EXPECT_EVENTS (rig.stepped (AudioSampling::every (1, 512)), rig.sent());
    });
}

TEST (AudioToValue, CustomRateSendsEveryIntervalAcrossPasses)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        // The interval is the rate over "Rate", truncated: whatever the passes, a send every interval.
        AudioSampling rig (s, AudioToValue::customRate, 25.0);
        rig.wireAudio();
        const auto end = s.samples (0.19);
        rig.renderUntil (end);
        auto expected = AudioSampling::every ((juce::int64) (s.sampleRate / 25.0), end);
        ASSERT_EQ (expected.size(), 5u);
        EXPECT_EVENTS (rig.stepped (expected), rig.sent());

        rig.sampler.altClicked();                     // the last sample sent, once more
        rig.render (1);
        expected.push_back ({ end, expected.back().value });
        EXPECT_EVENTS (rig.stepped (expected), rig.sent());

        AudioSampling fast (s, AudioToValue::customRate, 1000.0);
        fast.wireAudio();
        fast.render (3 * 64);
        EXPECT_EVENTS (fast.stepped (AudioSampling::every ((juce::int64) (s.sampleRate / 1000.0), 3 * 64)), fast.sent());
    });
}

} // namespace
} // namespace deduvave::test
