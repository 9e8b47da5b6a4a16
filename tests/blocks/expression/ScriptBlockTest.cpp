#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"

#include "blocks/expression/Expression.h"
#include "blocks/expression/MIDIExpression.h"
#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/Script.h"
#include "engine/events/EventCapacity.h"
#include "engine/threads/ThreadChecks.h"
#include "scripting/expression/GVariables.h"
#include "scripting/expression/ScriptPrints.h"

namespace deduvave::test
{
namespace
{

using Caused = FamilyRig::Caused;

/** A "Script" block with a text of its own, whose output wire's first result is dropped. */
struct ScriptRig : FamilyRig
{
    ScriptRig (const RunSetup& s, const juce::String& text, bool sendOnInput = false)
        : FamilyRig ("Script", s, [&] (FamilyRig& rig)
                     {
                         auto& b = *dynamic_cast<Script*> (rig.block);
                         b.setProperty ("SendOnInput", sendOnInput, true);
                         EXPECT_TRUE (b.setScriptText (text).ok) << text << b.getStatusText();
                     })
    {
        render (1);
        clearRecorded();
    }

    Script& script() const   { return blockAs<Script>(); }
};

TEST (ScriptBlock, TriggersSampleTheInputsAndSendAtTheirTime)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        // in1 is the first In1 event at or after the trigger in its pass, else In1's newest value.
        ScriptRig rig (s, "sendval(in1); send(0x90, 60, in1 * 10)");
        rig.sendValue (1, 1, 5);
        rig.sendValue (1, 2, 20);
        rig.sendValue (0, 0, 10);
        rig.render (40);
        const double in1 = rig.samePass (10, 20) ? 2.0 : 1.0;
        EXPECT_EVENTS ((Events { valueEvent (10, in1) }), rig.valueOut (0));
        EXPECT_EVENTS ((Events { event (10, { 0x90, 60, (juce::uint8) (in1 * 10) }) }), rig.midiOut (0));
    });
}

TEST (ScriptBlock, SendsFollowOneAnotherAndDataEventsEvaluateWhenAsked)
{
    forEachSetup (RunSetup::atCallbackSize (256), [] (const RunSetup& s)   // send times count within one pass
    {
        ScriptRig rig (s, "sendval(7); sendval(8); send(0x90, 60); send(0xC0, 5); 0", false);
        rig.sendValue (0, 0, 100);
        rig.render (255);
        EXPECT_EVENTS ((Events { valueEvent (100, 7), valueEvent (101, 8) }), rig.valueOut (0));
        EXPECT_EVENTS ((Events { event (100, { 0x90, 60 }), event (101, { 0xC0, 5 }) }), rig.midiOut (0));
    });

    forEachSetup (RunSetup::atCallbackSize (256), [] (const RunSetup& s)
    {
        // In1 at 10 and 30, In2 at 5 and 40: evaluations at 10, 30 and 40 only.
        ScriptRig rig (s, "sendval(in1 * 100 + in2); 0", true);
        for (auto [pin, time, value] : std::vector<std::tuple<int, int, double>> { { 1, 10, 1 }, { 1, 30, 2 }, { 2, 5, 3 }, { 2, 40, 4 } })
            rig.sendValue (pin, value, time);
        rig.render (255);
        EXPECT_EQ (valuesOf (rig.valueOut (0)), (std::vector<double> { 104, 204, 204 }));   // In1 at 10 meets In2's event at 40
        EXPECT_EQ (timesOf (rig.valueOut (0)), (std::vector<double> { 10, 30, 40 }));
    });
}

TEST (ScriptBlock, RequestsErrorsAndBlankTexts)
{
    forEachSetup (RunSetup::atCallbackSize (64), [] (const RunSetup& s)   // requests are served at the next pass
    {
        ScriptRig rig (s, "a := a + 1; sendval(a + in3); a");   // the output wire's result counted 1
        auto& b = rig.script();
        rig.sendValue (3, 10, 2);
        rig.render (63);
        b.requestEvaluation();
        b.requestEvaluation();
        rig.render (64);
        EXPECT_EQ (valuesOf (rig.valueOut (0)), (std::vector<double> { 12, 13 }));
        b.flushShownValue();
        EXPECT_EQ ((double) b.getProperty ("Value"), 3.0);
        EXPECT_EQ (b.getCustomActions().labelHook(), "3");

        // A broken text stops evaluation; the requests wait for a blank text, which runs the old one.
        rig.clearRecorded();
        EXPECT_FALSE (b.setScriptText ("a := ").ok);
        EXPECT_TRUE (b.hasCompileError());
        b.requestEvaluation();
        rig.render (64);
        EXPECT_TRUE (rig.valueOut (0).empty());
        EXPECT_TRUE (b.setScriptText (" \n\t").blank);
        EXPECT_FALSE (b.hasCompileError());
        rig.render (64);
        EXPECT_EQ (valuesOf (rig.valueOut (0)), (std::vector<double> { 14 }));

        // Unwiring In3 makes in3 read 0.
        rig.clearRecorded();
        rig.unwire (*rig.source, rig.value (3), b, rig.value (3));
        b.requestEvaluation();
        rig.render (64);
        EXPECT_EQ (valuesOf (rig.valueOut (0)).back(), 5.0);
    });
}

TEST (ScriptBlock, SharesTheGlobalsWithItsVectors)
{
    ScriptRig rig ({}, "sendval(gvec6[9] + gvec3[10]); gvec1[0] := 42; ga := ga + 1");
    auto& globals = rig.format.getGlobalVariables();
    globals.getVariableReference ("gvectors[5][9]") = 3;
    globals.setVariableValue ("gvectors[2][10]", 4);
    rig.sendValue (0, 0, rig.samplesRun);
    rig.render (64);
    EXPECT_EQ (valuesOf (rig.valueOut (0)), (std::vector<double> { 7 }));
    EXPECT_EQ (globals.getVariableValue ("gvectors[0][0]"), 42.0);
    EXPECT_EQ (globals.getVariableValue ("ga"), 2.0) << "the output wire's result, then the trigger's";
}

TEST (ScriptBlock, ARunawayLoopIsStoppedAndReported)
{
    ScriptRig rig ({}, "while (a >= 0) { a += 1; }; sendval(a); a");   // a constant true never compiles
    auto& b = rig.script();
    const auto before = b.getLoopStops();
    EXPECT_EQ (before, 1) << "the output wire's result ran into the loop already";
    rig.sendValue (0, 0, rig.samplesRun);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    rig.render (64);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
    EXPECT_EQ (b.getLoopStops(), before + 1);
    EXPECT_TRUE (b.getStatusText().contains ("loop")) << b.getStatusText();
    EXPECT_EQ (rig.valueOut (0).size(), 1u) << "the script goes on after the loop";

    // Fixed, it runs without a word about the old script's loops; broken again, it counts anew.
    ASSERT_TRUE (b.setScriptText ("sendval(a); a").ok);
    rig.sendValue (0, 0, rig.samplesRun);
    rig.render (64);
    EXPECT_EQ (b.getLoopStops(), 0);
    EXPECT_EQ (b.getStatusText(), "");
    ASSERT_TRUE (b.setScriptText ("while (a >= 0) { a += 1; }; sendval(a); a").ok);
    rig.sendValue (0, 0, rig.samplesRun);
    rig.render (64);
    EXPECT_EQ (b.getLoopStops(), 1);
    EXPECT_TRUE (b.getStatusText().endsWith ("(1 time)")) << b.getStatusText();
}

TEST (ScriptedBlocks, ARunawayOrGrowingScriptIsHaltedWithAMessageAndTheAudioGoesOn)
{
    struct Hostile { const char* text; const char* status; };
    const Hostile scripts[] {
        // Each loop stays within its own bound; together they would run for days.
        { "for (var p := 0; p < 1e6; p += 1) { for (var q := 0; q < 1e6; q += 1) { ga += 1 } }; ", "ran for more than 250 ms" },
        // A text that doubles: 2^41 bytes by the end.
        { "var w := 'ab'; for (var p := 0; p < 40; p += 1) { w := w + w }; ", "grew past 256 KB" },
    };
    // What the block runs after the script above: a result it would send, had it got there.
    struct Type { const char* name; const char* after; bool midiIn; };
    const Type types[] {
        { "Expression", "7", false }, { "Script", "sendval(7); 7", false },
        { "MIDI Expression", "7", true }, { "MIDI Script", "send(0x90, 7, 7)", true },
    };
    const auto setText = [] (ScriptedBlock& b, const juce::String& text)
    {
        if (auto* e = dynamic_cast<Expression*> (&b))          return e->setText (text).ok;
        if (auto* m = dynamic_cast<MIDIExpression*> (&b))      return m->setText (0, text).ok;
        return dynamic_cast<ScriptBlockBase&> (b).setScriptText (text).ok;
    };

    for (const auto& type : types)
        for (const auto& script : scripts)
        {
            const auto where = juce::String (type.name) + ": " + script.text;
            FamilyRig rig (type.name, {}, [&] (FamilyRig& r)
                           {
                               EXPECT_TRUE (setText (*dynamic_cast<ScriptedBlock*> (r.block), script.text + juce::String (type.after))) << where;
                           });
            auto& block = rig.blockAs<ScriptedBlock>();
            const auto sentAnything = [&]
            {
                return (block.getNumMidiOuts() > 0 && ! rig.midiOut (0).empty()) || (block.getNumValueOuts() > 0 && ! rig.valueOut (0).empty());
            };
            const auto trigger = [&]
            {
                if (type.midiIn)
                    rig.sendMidi (0, { 0x90, 60, 100 }, rig.samplesRun + 3);
                else
                    rig.sendValue (0, 1, rig.samplesRun + 3);
                rig.render (64);
            };

            trigger();
            EXPECT_TRUE (block.isHalted()) << where;
            EXPECT_TRUE (block.getStatusText().contains (script.status)) << where << "\n" << block.getStatusText();
            EXPECT_FALSE (sentAnything()) << where;

            // Halted, it is not run again: the passes go on as if it were empty.
            const auto reached = rig.format.getGlobalVariables().getVariableValue ("ga");
            for (int n = 0; n < 20; ++n)
                trigger();
            EXPECT_EQ (rig.format.getGlobalVariables().getVariableValue ("ga"), reached) << where;
            EXPECT_FALSE (sentAnything()) << where;

            // Edited, it runs again.
            ASSERT_TRUE (setText (block, type.after)) << where;
            EXPECT_FALSE (block.isHalted()) << where;
            EXPECT_EQ (block.getStatusText(), "") << where;
            trigger();
            EXPECT_TRUE (sentAnything()) << where;
        }
}

TEST (MIDIScriptBlock, TransformsMessageByMessageAtTheirPositions)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        struct Case { const char* script; std::vector<juce::uint8> in; std::vector<std::vector<juce::uint8>> out; };
        const Case cases[] {
            { "send(status, data1, data2)", { 0x90, 60, 100 }, { { 0x90, 60, 100 } } },
            { "send(status, data1, data2); send(0x80, data1, 0)", { 0x90, 60, 100 }, { { 0x90, 60, 100 }, { 0x80, 60, 0 } } },
            { "send(0xB0, status == 192 and data1 == 5 and data2 == 0 and rawSize == 2)", { 0xC0, 5 }, { { 0xB0, 1 } } },
            { "send(status, data1 + 12, data2 * 0.5)", { 0x91, 60, 101 }, { { 0x91, 72, 50 } } },
            { "", { 0x90, 60, 100 }, {} },
            { "send(raw, rawSize)", { 0xF0, 1, 2, 0xF7 }, { { 0xF0, 1, 2, 0xF7 } } },
        };
        for (const auto& c : cases)
        {
            FamilyRig rig ("MIDI Script", s, [&] (FamilyRig& r)
                           {
                               auto& b = *dynamic_cast<MIDIScript*> (r.block);
                               b.setScriptText (c.script);
                               EXPECT_FALSE (b.hasCompileError()) << c.script;
                           });
            rig.sendMidi (0, c.in, 12);
            rig.render (40);
            Events expected;
            for (const auto& m : c.out)
                expected.push_back (event (12, m));
            EXPECT_EVENTS (expected, rig.midiOut (0)) << c.script;
        }
    });
}

TEST (ScriptBlock, ADataEventSendsBeforeATriggerLaterInThePass)
{
    forEachSetup (RunSetup::atCallbackSize (256), [] (const RunSetup& s)   // the trigger and the data event meet in one pass
    {
        // Triggers are answered first, then data events: the data event's sends, earlier in
        // time, still come out before the trigger's.
        ScriptRig rig (s, "send(0x90, in1, 1); send(0x80, in1, 0); 0", true);
        rig.sendValue (1, 40, 10);
        rig.sendValue (0, 0, 100);
        rig.render (255);
        EXPECT_EVENTS ((Events { event (10, { 0x90, 40, 1 }), event (11, { 0x80, 40, 0 }),
                                 event (100, { 0x90, 40, 1 }), event (101, { 0x80, 40, 0 }) }),
                       rig.midiOut (0));
    });
}

TEST (MIDIScriptBlock, SendsBeyondTheOutputsRoomAreRefusedAndCounted)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        // 1000 note-ons for each of two messages: far beyond what one output buffer holds.
        FamilyRig rig ("MIDI Script", s, [] (FamilyRig& r)
                       {
                           EXPECT_TRUE (r.blockAs<MIDIScript>().setScriptText ("for (var n := 0; n < 1000; n += 1) { send(status, n % 128, data2) }").ok);
                       });
        auto& b = rig.blockAs<MIDIScript>();
        rig.sendMidi (0, { 0x90, 60, 100 }, 5);
        rig.sendMidi (0, { 0x91, 60, 90 }, 6);
        rig.render (s.samples (0.01));
        const auto out = rig.midiOut (0);
        ASSERT_FALSE (out.empty());
        EXPECT_EQ ((int) out.size() + b.getRefusedSends(), 2000);
        EXPECT_GT (b.getRefusedSends(), 0);
        // What came is each message's first sends, in call order, at the message's position.
        int sent[2] {};
        for (const auto& e : out)
        {
            const int m = e.bytes[0] == 0x91 ? 1 : 0;
            EXPECT_EQ (e, event (5 + m, { (juce::uint8) (0x90 + m), (juce::uint8) (sent[m]++ % 128), (juce::uint8) (m == 0 ? 100 : 90) }));
            EXPECT_TRUE (m == 1 || sent[1] == 0) << "the second message's sends follow the first's";
        }
    });
}

TEST (MIDIScriptBlock, AFullOutputNeverGrows)
{
    // Straight into the block, as the audio thread calls it.
    FamilyRig rig;
    auto instance = rig.format.createInstance ("MIDI Script", {}, 48000.0, 512);
    auto& b = dynamic_cast<MIDIScript&> (*instance);
    ASSERT_TRUE (b.setScriptText ("for (var n := 0; n < 1000; n += 1) { send(status, n % 128, data2) }").ok);
    b.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (0, 512);
    juce::MidiBuffer port;
    port.ensureSize (EventCapacity::midiBytes);
    MidiBuffers ports;
    ports.add (&port);

    for (int pass = 0; pass < 3; ++pass)   // the first passes may set up what later ones reuse
    {
        port.clear();
        port.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
        const ScopedAudioThread audioThread;
        const ScopedAllocationCounter allocations;
        b.processBlock (audio, ports);
        if (pass == 2)
        {
            EXPECT_EQ (allocations.getCount(), 0u);
        }
    }
    EXPECT_LE (port.data.size(), EventCapacity::midiBytes);
    EXPECT_GT (port.getNumEvents(), 400) << "it filled the room it has";
    EXPECT_EQ (b.getRefusedSends(), 3 * (1000 - port.getNumEvents()));
}

TEST (MIDIScriptBlock, ASendKeepsTheBytesThatFormOneMessage)
{
    struct Case { const char* script; std::vector<juce::uint8> out; };
    const Case cases[] {
        { "send(0x90, 60, 100, 7, 8)", { 0x90, 60, 100 } },            // a note-on is three bytes
        { "send(0xC0, 5, 6)", { 0xC0, 5 } },                           // a program change two
        { "send(0xF0, 1, 2, 0xF7, 9, 9)", { 0xF0, 1, 2, 0xF7 } },      // a SysEx up to its end
        { "send(0xF8, 1)", { 0xF8 } },                                 // a clock one
    };
    for (const auto& c : cases)
    {
        FamilyRig rig ("MIDI Script", {});
        ASSERT_TRUE (rig.blockAs<MIDIScript>().setScriptText (c.script).ok) << c.script;
        rig.sendMidi (0, { 0x90, 60, 100 }, 3);
        rig.render (64);
        EXPECT_EVENTS ((Events { event (3, c.out) }), rig.midiOut (0)) << c.script;
    }
}

TEST (MIDIScriptBlock, RawKeepsWhatEarlierMessagesLeftAndErrorsSwallowTheInput)
{
    FamilyRig rig ("MIDI Script", {});
    auto& b = rig.blockAs<MIDIScript>();
    ASSERT_TRUE (b.setScriptText ("send(0xB0, rawSize, raw[3] + raw[9])").ok);
    rig.sendMidi (0, { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7 }, 0);
    rig.sendMidi (0, { 0x90, 60, 100 }, 10);
    rig.render (64);
    // The note-on leaves rawSize 3 and raw[3], raw[9] as the SysEx left them (3 + 0xF7 = 250).
    ASSERT_EQ (rig.midiOut (0).size(), 2u);
    EXPECT_EQ (rig.midiOut (0)[1].bytes, (std::vector<juce::uint8> { 0xB0, 3, 250 }));

    rig.clearRecorded();
    EXPECT_FALSE (b.setScriptText ("send(").ok);
    EXPECT_TRUE (b.hasCompileError());
    rig.sendMidi (0, { 0x90, 60, 100 }, rig.samplesRun + 1);
    rig.render (64);
    EXPECT_TRUE (rig.midiOut (0).empty());
}

TEST (ScriptBlocks, SaveAndRestoreTheirText)
{
    for (auto* type : { "Script", "MIDI Script" })
    {
        FamilyRig rig;
        auto& b = rig.make<ScriptBlockBase> (type);
        ASSERT_TRUE (b.setScriptText ("a := 1;\nsend(0x90, 60, 1)").ok);
        juce::MemoryBlock saved;
        b.getStateInformation (saved);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), juce::String ("PLUGINSETTINGS") + juce::String (type).removeCharacters (" "));
        EXPECT_EQ (xml->getStringAttribute ("expressionText"), "a := 1;\nsend(0x90, 60, 1)");

        auto& copy = rig.make<ScriptBlockBase> (type);
        copy.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (copy.getScriptText(), b.getScriptText()) << type;
        EXPECT_FALSE (copy.hasCompileError());

        // Written by hand, broken: it comes back with its error flag set and its text kept.
        const auto tag = xml->getTagName();
        juce::MemoryBlock broken;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<" + tag + " expressionText=\"send(\"/>"), broken);
        copy.setStateInformation (broken.getData(), (int) broken.getSize());
        EXPECT_EQ (copy.getScriptText(), "send(");
        EXPECT_TRUE (copy.hasCompileError());
    }
}

// A block made right after another, in the same second, draws numbers of its own: the blocks
// once shared the C library's generator, which each new block reseeded with the time, so the
// second block drew the very numbers the first had drawn.
TEST (ScriptBlock, EachBlockDrawsRandomNumbersOfItsOwn)
{
    std::vector<std::vector<double>> drawn;
    for (int block = 0; block < 2; ++block)
    {
        ScriptRig rig ({}, "sendval(rnd()); sendval(rnd()); sendval(rnd()); sendval(rnd01()); 0");
        rig.sendValue (0, 0, 10);
        rig.render (64);
        drawn.push_back (valuesOf (rig.valueOut (0)));
        ASSERT_EQ (drawn.back().size(), 4u);
        for (int k = 0; k < 3; ++k)
        {
            const auto r = drawn.back()[(size_t) k];
            EXPECT_TRUE (r >= 0 && r <= 2147483647.0 && r == std::floor (r)) << r;
        }
        EXPECT_TRUE (drawn.back()[3] >= 0 && drawn.back()[3] < 1.0) << drawn.back()[3];
    }
    EXPECT_NE (drawn[0], drawn[1]);
}

// What a script prints on the audio thread reaches the standard output from the message thread:
// nothing is written during the pass, and afterwards every print comes whole, in order, or is
// counted in a line where the gap is.
TEST (ScriptBlock, PrintsAreWrittenOutByTheMessageThread)
{
    ScriptRig rig ({}, "println('in1 = ', in1); for (var n := 0; n < in2; n += 1) { println('line ', n) }; 0");
    auto* prints = rig.script().getPrints();
    ASSERT_NE (prints, nullptr);
    testing::internal::CaptureStdout();   // the evaluation the new output wire asked for
    EXPECT_TRUE (pumpUntil ([&] { return prints->getNumWaiting() == 0; }));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "in1 =    0.00000\n");

    for (const int lines : { 3, 5000 })
    {
        testing::internal::CaptureStdout();
        const auto start = rig.samplesRun;
        rig.sendValue (1, 4, start + 5);
        rig.sendValue (2, lines, start + 5);
        rig.sendValue (0, 0, start + 10);
        rig.render (64);
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "") << "written during the pass";

        testing::internal::CaptureStdout();
        EXPECT_TRUE (pumpUntil ([&] { return prints->getNumWaiting() == 0; }));
        const auto dropped = (int) prints->getDropped();
        auto written = juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStdout()).trimEnd());

        ASSERT_FALSE (written.isEmpty());
        EXPECT_EQ (written[0], "in1 =    4.00000");
        if (dropped > 0)
        {
            EXPECT_EQ (written[written.size() - 1], ScriptPrints::lostLine ((std::uint32_t) dropped));
            written.remove (written.size() - 1);
        }
        EXPECT_EQ (written.size() - 1 + dropped, lines);
        for (int n = 1; n < written.size(); ++n)
            ASSERT_EQ (written[n], "line " + juce::String (n - 1).paddedLeft (' ', 4) + ".00000");
        EXPECT_EQ (dropped > 0, lines > 1000) << "about a thousand lines fit";
    }
}

} // namespace
} // namespace deduvave::test
