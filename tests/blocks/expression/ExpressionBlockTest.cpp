/*
 * Runs "Expression" blocks in a FamilyRig: value events go to the input pins, passes are rendered,
 * and the times and values recorded at the output are compared. Pin 0 is the trigger and pins 1 to
 * 8 feed in1 to in8. Times count samples from the rig's first pass, so a test that has already
 * rendered must add what has run. Results come from triggers, from data events when "SendOnInput"
 * is on, and from requests, which the next pass serves. The last test compiles on one thread while
 * another renders.
 */
#include "support/FamilyRig.h"
#include "blocks/expression/AltPress.h"
#include "support/AllocationCounter.h"

#include "blocks/expression/Expression.h"
#include "blocks/expression/ExpressionBlocks.h"
#include "catalogue/BlockCatalogue.h"
#include "scripting/expression/GVariables.h"

namespace deduvave::test
{
namespace
{

using Caused = FamilyRig::Caused;
// The order is pin, time, value, while sendValue() takes the value before the time. { 1, 2, 5 }
// sends 5 to In1 at sample 2.
struct Feed { int pin; juce::int64 time; double value; };

/** An "Expression" block fed on its pins. Its output's wire asks for one result as the rig
    wires it; that first result is rendered and dropped before the feed. */
struct ExpressionRig : FamilyRig
{
    ExpressionRig (const RunSetup& s, const juce::String& text, bool sendOnInput)
        : FamilyRig ("Expression", s, [&] (FamilyRig& rig)
                     {
                         auto& e = *dynamic_cast<Expression*> (rig.block);
                         e.setProperty ("SendOnInput", sendOnInput, true);
                         EXPECT_TRUE (e.setText (text).ok) << text;
                     })
    {
        // This pass takes up sample 0, so a test's own events start at time 1 or later, and a
        // following pass of 64 covers samples 1 to 64. Without it the wire's result would turn up
        // among the events each test compares.
        render (1);
        EXPECT_EQ (valueOut (0).size(), 1u) << "the wire on the output asked for one result";
        clearRecorded();
    }

    Expression& expression() const   { return blockAs<Expression>(); }

    void feed (const std::vector<Feed>& events)
    {
        for (const auto& e : events)
            sendValue (e.pin, e.value, e.time);
    }
};

TEST (ExpressionBlock, IsMadeByNameWithItsPinsAndDefaults)
{
    BlockTypeRegistry registry;
    ExpressionBlocks::registerTypes (registry);
    ASSERT_TRUE (registry.contains ("Expression"));

    FamilyRig rig;
    auto& e = rig.make<Expression> ("Expression");
    // The trigger and eight data inputs make nine pins, so index 8 is In8.
    EXPECT_EQ (e.getNumValueIns(), 9);
    EXPECT_EQ (e.getNumValueOuts(), 1);
    EXPECT_EQ (e.getNumMidiIns() + e.getNumMidiOuts() + e.getNumAudioIns() + e.getNumAudioOuts(), 0);
    EXPECT_EQ (e.getInputPinNames()[0], "Trigger");
    EXPECT_EQ (e.getInputPinLabels()[8], "In8");
    EXPECT_EQ (e.getOutputPinNames()[0], "Output");
    EXPECT_EQ (e.getPluginDescriptionX().category, "Events");
    EXPECT_EQ (e.getText(), "in1+in2+in3+in4+in5+in6+in7+in8");
    EXPECT_FALSE (e.isSuspended());
    EXPECT_TRUE ((bool) e.getProperty ("SendOnInput"));
    // No pass has run yet, so the label shows 0 without any result behind it.
    EXPECT_EQ (e.getCustomActions().labelHook(), "0");
    EXPECT_TRUE (e.getCustomActions().labelWithName);
}

TEST (ExpressionBlock, TriggersSampleEachInputAtTheirTime)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        {
            // "Trigger only": the data events only set the values the triggers read.
            ExpressionRig rig (s, "in1+in2+in3+in4+in5+in6+in7+in8", false);
            // In1 is 2 and In3 is 5 before the first trigger, the other inputs read 0, so both
            // triggers give 7. Nothing comes out at 2 or 3, the times of the data events.
            rig.feed ({ { 1, 2, 2 }, { 3, 2, 5 }, { 0, 10, 0 }, { 0, 20, 0 } });
            rig.render (40);
            EXPECT_EVENTS (rig.stepped ({ { 10, 7 }, { 20, 7 } }), rig.valueOut (0));
        }
        {
            // An input with an event at or after the trigger in the same pass gives that event's value.
            ExpressionRig rig (s, "in1", false);
            rig.feed ({ { 0, 4, 0 }, { 1, 10, 3 } });
            rig.render (20);
            // With 4 and 10 in one pass the trigger already reads the 3 that is due at 10. With a
            // pass boundary between them in1 is still 0.
            EXPECT_EVENTS (rig.stepped ({ { 4, rig.samePass (4, 10) ? 3.0 : 0.0 } }), rig.valueOut (0));
        }
    });
}

TEST (ExpressionBlock, DataEventsEvaluateOncePerTimeWhenAskedTo)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        // The setup decides which list holds: `together` is for both events in one pass, `apart`
        // for a pass boundary between them.
        struct Case { const char* name; std::vector<Feed> feed; std::vector<Caused> together, apart; };
        // In the second case In2's 10 arrives at 3 and In1's 1 at 5. In one pass a single result,
        // 11 at 5, covers both; in two passes the block first answers 0 + 10 at 3. In the third
        // case In1's result at 5 already reads the 10 due at 9 when they share a pass, so it is 11
        // and not 1.
        const Case cases[] {
            { "same time: In2 passed over", { { 1, 7, 1 }, { 2, 7, 10 } }, { { 7, 11 } }, { { 7, 11 } } },
            { "In2 earlier: taken by In1's result", { { 1, 5, 1 }, { 2, 3, 10 } }, { { 5, 11 } }, { { 3, 10 }, { 5, 11 } } },
            { "In2 later: both answered", { { 1, 5, 1 }, { 2, 9, 10 } }, { { 5, 11 }, { 9, 11 } }, { { 5, 1 }, { 9, 11 } } },
        };
        for (const auto& c : cases)
        {
            ExpressionRig rig (s, "in1 + in2", true);
            rig.feed (c.feed);
            rig.render (20);
            const auto together = rig.samePass (c.feed[0].time, c.feed[1].time);
            EXPECT_EVENTS (rig.stepped (together ? c.together : c.apart), rig.valueOut (0)) << c.name;
        }
    });
}

TEST (ExpressionBlock, VariablesKeepTheirValuesAndShareTheirNames)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        // The text counts in i but returns x, so the results 2, 3 and 4 show that both names reach
        // one value. The count also has to survive from one evaluation to the next, across passes.
        ExpressionRig rig (s, "i := i + 1; x + 0 * a", false);   // the output wire's result counted 1
        rig.feed ({ { 0, 3, 0 }, { 0, 40, 0 }, { 0, 80, 0 } });
        rig.render (100);
        EXPECT_EVENTS (rig.stepped ({ { 3, 2 }, { 40, 3 }, { 80, 4 } }), rig.valueOut (0));

        // The globals are the factory's one store, shared with every block.
        auto& globals = rig.format.getGlobalVariables();
        // An unknown name fails the compile, and the error quotes it.
        ASSERT_TRUE (rig.expression().setText ("ga := in1 * 2; gvectorsnone := 0").error.contains ("gvectorsnone"));
        ASSERT_TRUE (rig.expression().setText ("ga := in1 * 2").ok);
        // The data event comes a sample before the trigger, which evaluates 4.5 * 2 = 9. Times are
        // offset by samplesRun because the rig has already rendered 101 samples.
        rig.sendValue (1, 4.5, rig.samplesRun + 2);
        rig.sendValue (0, 0, rig.samplesRun + 3);
        rig.render (10);
        EXPECT_EQ (globals.getVariableValue ("ga"), 9.0);
    });
}

TEST (ExpressionBlock, RequestsAndWiresAskForResults)
{
    forEachSetup (RunSetup::atCallbackSize (64), [] (const RunSetup& s)   // requests are served at the next pass
    {
        ExpressionRig rig (s, "in1 + in3", false);
        rig.feed ({ { 1, 1, 2 }, { 3, 1, 5 } });
        rig.render (64);
        EXPECT_TRUE (rig.valueOut (0).empty());

        auto& e = rig.expression();
        // The request and the Alt press each ask for one result. Samples 0 to 64 have run, so the
        // next pass starts at 65; the two answers come one sample apart, at 65 and 66, each 2 + 5
        // = 7.
        e.requestEvaluation();
        altPress (e);
        rig.render (64);
        EXPECT_EVENTS ((Events { valueEvent (65, 7), valueEvent (66, 7) }), rig.valueOut (0));

        // A wire to an input asks for nothing; a wire from the output asks for one result.
        rig.clearRecorded();
        auto& other = rig.add<SinkBlock> (0, 0, 1);
        auto& feeder = rig.add<SourceBlock> (0, 0, 1);
        rig.wire (feeder, rig.value (0), e, rig.value (5));
        rig.render (64);
        EXPECT_TRUE (rig.valueOut (0).empty());
        rig.wire (e, rig.value (0), other, rig.value (0));
        rig.render (64);
        // The passes so far are 1 + 3 * 64 = 193 samples long, so 193 is the first sample of the
        // pass after the wiring.
        EXPECT_EVENTS ((Events { valueEvent (193, 7) }), rig.valueOut (0));

        // Unwiring In3 makes in3 read 0; its last wire going gives it a 0 event.
        rig.clearRecorded();
        rig.unwire (*rig.source, rig.value (3), e, rig.value (3));
        e.requestEvaluation();
        rig.render (64);
        // in1 keeps its 2 and in3 is 0, giving 2. The one event is the request's answer: with
        // "SendOnInput" off, the 0 sent to In3 causes no result of its own.
        EXPECT_EVENTS ((Events { valueEvent (257, 2) }), rig.valueOut (0));
    });
}

TEST (ExpressionBlock, ABrokenTextSuspendsTheBlockAndKeepsItsRequests)
{
    forEachSetup (RunSetup::atCallbackSize (64), [] (const RunSetup& s)   // requests are served at the next pass
    {
        ExpressionRig rig (s, "in1+1", false);
        auto& e = rig.expression();
        const auto broken = e.setText ("in1+");
        EXPECT_FALSE (broken.ok);
        EXPECT_TRUE (e.isSuspended());
        EXPECT_TRUE (e.getStatusText().startsWith ("Line 1, column ")) << e.getStatusText();
        // Two requests and one trigger reach the suspended block. After the repair exactly two
        // results come, 0 + 2 each, so the requests were kept while the trigger at 10 was dropped.
        e.requestEvaluation();
        e.requestEvaluation();
        rig.feed ({ { 0, 10, 0 } });
        rig.render (64);
        EXPECT_TRUE (rig.valueOut (0).empty());

        EXPECT_TRUE (e.setText ("in1+2").ok);
        EXPECT_FALSE (e.isSuspended());
        EXPECT_EQ (e.getStatusText(), "");
        rig.render (64);
        EXPECT_EVENTS ((Events { valueEvent (65, 2), valueEvent (66, 2) }), rig.valueOut (0));

        // A blank text does not compile either: the block stays suspended.
        EXPECT_FALSE (e.setText ("  ").ok);
        EXPECT_TRUE (e.isSuspended());
    });
}

TEST (ExpressionBlock, ShowsItsResultOnTheLabelAndInValue)
{
    ExpressionRig rig ({}, "in1 * 2", true);
    auto& e = rig.expression();
    rig.feed ({ { 1, 5, 1.25 } });
    rig.render (64);
    // Brings the latest result to the label and to "Value", which are read straight afterwards.
    e.flushShownValue();
    EXPECT_EQ ((double) e.getProperty ("Value"), 2.5);
    EXPECT_EQ (e.getCustomActions().labelHook(), "2.5");
    EXPECT_EQ (e.getLastOutput(), 2.5);
}

TEST (ExpressionBlock, SavesAndRestoresItsText)
{
    FamilyRig rig;
    auto& e = rig.make<Expression> ("Expression");
    ASSERT_TRUE (e.setText ("in2 * 3").ok);
    // The default is true, so a false in the copy can only have come from the saved state.
    e.setProperty ("SendOnInput", false, true);
    juce::MemoryBlock saved;
    e.getStateInformation (saved);

    auto& copy = rig.make<Expression> ("Expression");
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (copy.getText(), "in2 * 3");
    EXPECT_FALSE ((bool) copy.getProperty ("SendOnInput"));
    EXPECT_FALSE (copy.isSuspended());

    // Each block starts with "in2 * 3", which therefore marks a state that was not taken. A text
    // that does not compile is still restored, so the user's work is kept, and the block is
    // suspended.
    struct Case { const char* name; juce::String xml; const char* text; bool suspended; };
    const Case cases[] {
        { "written by hand", "<PLUGINSETTINGSExpression expression=\"in1 - in2\"><PROPERTIES SendOnInput=\"1\"/></PLUGINSETTINGSExpression>", "in1 - in2", false },
        { "tag in other case", "<pluginsettingsexpression expression=\"in4\"/>", "in4", false },
        { "saved while broken", "<PLUGINSETTINGSExpression expression=\"in1 +\"/>", "in1 +", true },
        { "another block's tag", "<PLUGINSETTINGSScript expressionText=\"in5\"/>", "in2 * 3", false },
        { "no attribute", "<PLUGINSETTINGSExpression/>", "in2 * 3", false },
    };
    for (const auto& c : cases)
    {
        auto& b = rig.make<Expression> ("Expression");
        ASSERT_TRUE (b.setText ("in2 * 3").ok);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (c.xml), blob);
        b.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (b.getText(), c.text) << c.name;
        EXPECT_EQ (b.isSuspended(), c.suspended) << c.name;
    }

    // Damaged data leaves the block as it was.
    auto& damaged = rig.make<Expression> ("Expression");
    ASSERT_TRUE (damaged.setText ("in6").ok);
    // The data begins like JUCE's binary form of XML, but the text breaks off inside its first
    // tag, so no element can be read from it.
    const char junk[] = "VC2!\x05\x00\x00\x00<PLU";
    damaged.setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (damaged.getText(), "in6");
    EXPECT_FALSE (damaged.isSuspended());
}

TEST (ExpressionBlock, CompilesOnAnotherThreadWhileItEvaluatesWithoutAllocating)
{
    FamilyRig g (RunSetup::only (48000, 64).front());
    auto& source = g.add<SourceBlock> (0, 0, 9);
    auto& sink = g.add<PassBlock> (0, 0, 1);
    auto& e = g.make<Expression> ("Expression");
    g.wireEach (source, e, 0, 0, 9);
    g.wireEach (e, sink, 0, 0, 1);
    g.prepare();
    // Both texts used in this test count their evaluations in gb. It lives in the factory's store,
    // outside the compiled script, so the count goes on when the script is replaced.
    ASSERT_TRUE (e.setText ("gb := gb + 1; ga := in1 + in2").ok);

    constexpr int blocks = 600;
    // Each block of 64 samples gets a trigger at offset 0 and data events at 5 and 10. The three
    // times differ, so each event needs an evaluation of its own.
    for (juce::int64 b = 0; b < blocks; ++b)
        for (int pin = 0; pin < 3; ++pin)
            source.scheduleValue (pin, (double) (b % 7), b * 64 + 5 * pin);

    g.run (50);   // warm-up
    std::atomic<bool> rendering { true };
    std::atomic<int> compiles { 0 };
    // This thread plays the message thread: compiles race the evaluations of the rendering thread.
    std::thread editor ([&]
    {
        while (rendering)
        {
            // The texts differ only in the order of the sum: each compile has a new text, yet
            // either script gives the same result and adds one to gb.
            const auto ok = e.setText (compiles % 2 == 0 ? "gb := gb + 1; ga := in1 + in2" : "gb := gb + 1; ga := in2 + in1").ok;
            EXPECT_TRUE (ok);
            ++compiles;
        }
    });

    juce::AudioBuffer<float> buffer (0, 64);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    // Every pass of the fed stretch, then on until the other thread has compiled a hundred times.
    for (int b = 50; b < blocks || (compiles < 100 && b < 1000000); ++b)
    {
        const ScopedAllocationCounter counter;
        GraphHarness::render (g.graph, buffer, midi);
        allocations += counter.getCount();
    }
    // Must come before join(), as the other thread loops until it sees this.
    rendering = false;
    editor.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_GE (compiles.load(), 100);
    // Every trigger and data event was evaluated by one script or the other, none skipped.
    EXPECT_GE (g.format.getGlobalVariables().getVariableValue ("gb"), (double) (blocks - 50) * 3 - 3);
}

} // namespace
} // namespace deduvave::test
