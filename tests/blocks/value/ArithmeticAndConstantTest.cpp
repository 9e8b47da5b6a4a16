/*
 * Drives the two-input arithmetic, Abs, Constant and Readout value blocks through a rig that feeds
 * timed values, renders and compares what was recorded. Most tests repeat for a matrix of setups,
 * and since events a few samples apart may or may not share a pass, samePass() picks between two
 * expected lists. Expected outputs are written with the time of the event that caused them, and
 * stepped() turns that into the time to compare. Edits, clicks and wire changes are made between
 * renders, and what they send leaves in the next one. Recorded outputs add up over renders until
 * cleared.
 */
#include "support/FamilyRig.h"

#include "blocks/value/Const.h"
#include "blocks/value/Readout.h"
#include "blocks/value/TwoInputArithmetic.h"

#include <cmath>

namespace deduvave::test
{
namespace
{

using Caused = FamilyRig::Caused;
// Filled by position as pin, time, value, whereas sendValue() takes the value before the time.
struct Timed { int pin; juce::int64 time; double value; };

/** A block of the family with its inputs fed, rendered over the first 16 samples. */
struct TwoInputs : FamilyRig
{
    // Feeds, clicks, then renders, all in the constructor, so a test can read the outputs at once.
    // Feed times must be below 16, the length rendered, and the clicks are waiting when the first
    // pass starts.
    TwoInputs (const RunSetup& s, const char* type, const std::vector<Timed>& feed, int clicks = 0)
        : FamilyRig (type, s)
    {
        for (const auto& e : feed)
            sendValue (e.pin, e.value, e.time);
        for (int i = 0; i < clicks; ++i)
            blockAs<TwoInputArithmetic>().altClicked();
        render (16);
    }
};

TEST (TwoInputArithmetic, PairsEachEventWithTheOtherInput)
{
    // A pass pairs the events it holds; events in passes of their own meet the other input's last value.
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        struct Case { const char* name; const char* type; std::vector<Timed> feed; std::vector<Caused> together, apart; };
        // In the case with input 2 earlier, one shared pass answers just the event at 5, with 2 *
        // 3 = 6. In separate passes the event at 3 is answered first, with 0 * 3 = 0, and then the
        // one at 5 gives 6.
        const Case cases[] {
            { "same time: input 2 skipped", "Multiply", { { 0, 5, 2 }, { 1, 5, 3 } }, { { 5, 6 } }, {} },
            { "input 2 earlier: newest used", "Multiply", { { 0, 5, 2 }, { 1, 3, 3 } }, { { 5, 6 } }, { { 3, 0 }, { 5, 6 } } },
            { "input 2 later: both answered", "Multiply", { { 0, 5, 2 }, { 1, 7, 3 } }, { { 5, 6 }, { 7, 6 } }, { { 5, 0 }, { 7, 6 } } },
            { "only input 2: input 1 is 0", "Subtract", { { 1, 3, 4 }, { 1, 9, 5 } }, { { 3, -4 }, { 9, -5 } }, {} },
            { "operand order kept", "Divide", { { 1, 2, 4 }, { 0, 8, 2 } }, { { 8, 0.5 } }, { { 2, 0 }, { 8, 0.5 } } },
            { "sum", "Add", { { 0, 1, 2 }, { 1, 1, 3 } }, { { 1, 5 } }, {} },
        };
        for (const auto& c : cases)
        {
            TwoInputs rig (s, c.type, c.feed);
            // An empty `apart` means that the result doesn't depend on how the passes fall.
            const auto together = rig.samePass (c.feed.front().time, c.feed.back().time) || c.apart.empty();
            EXPECT_EVENTS (rig.stepped (together ? c.together : c.apart), rig.valueOut (0)) << c.name;
        }
    });
}

TEST (TwoInputArithmetic, AltClicksRepeatTheNewestResultAfterTheEventResults)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        // The clicks are answered at the end of the first pass, with the newest values it has seen.
        TwoInputs rig (s, "Add", { { 0, 0, 1 }, { 1, 4, 10 } }, 3);
        // Sharing a pass, both events give 1 + 10 = 11 and the clicks repeat 11 after them.
        // Otherwise the first pass knows 1 + 0 = 1, the clicks repeat that, and 11 comes with the
        // event at 4.
        const auto expected = rig.samePass (0, 4) ? std::vector<Caused> { { 0, 11 }, { 4, 11 }, { 0, 11 }, { 0, 11 }, { 0, 11 } }
                                                  : std::vector<Caused> { { 0, 1 }, { 0, 1 }, { 0, 1 }, { 0, 1 }, { 4, 11 } };
        EXPECT_EVENTS (rig.stepped (expected), rig.valueOut (0));

        TwoInputs idle (s, "Divide", {}, 1);
        EXPECT_EVENTS (idle.stepped ({}), idle.valueOut (0));   // 0 / 0 is not a number: not sent
        TwoInputs multiply (s, "Multiply", {}, 2);
        EXPECT_EVENTS (multiply.stepped ({ { 0, 0 }, { 0, 0 } }), multiply.valueOut (0));
    });
}

TEST (TwoInputArithmetic, RemovedWireZeroesMultiplyButNotAdd)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (const char* type : { "Multiply", "Add" })
        {
            FamilyRig g (type, s);
            auto& other = g.add<SourceBlock> (0, 0, 1);
            g.wire (other, GraphHarness::value (0), *g.block, GraphHarness::value (1));

            g.sendValue (1, 4, 0);
            g.render (64);
            g.unwire (other, GraphHarness::value (0), *g.block, GraphHarness::value (1));   // one of two wires
            g.sendValue (0, 3, 64 + 10);
            g.render (64);

            // Input 1 still has the rig's own wire. Multiply nevertheless takes it as 0 and gives
            // 3 * 0 = 0, where a kept 4 would give 12; Add keeps the 4 and gives 7. The second
            // event sits at 64 + 10 = 74.
            const auto multiply = std::string (type) == "Multiply";
            EXPECT_EVENTS (g.stepped ({ { 0, multiply ? 0.0 : 4.0 }, { 74, multiply ? 0.0 : 7.0 } }), g.valueOut (0)) << type;
        }
    });
}

TEST (TwoInputArithmetic, RemovingTheLastWireRunsAnInactiveBlockOnceWithAZero)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g ("Add", s);
        g.sendValue (0, 5, 0);
        g.sendValue (1, 2, 1);
        g.render (64);
        g.block->setActive (false);
        g.unwire (*g.source, GraphHarness::value (0), *g.block, GraphHarness::value (0));
        g.render (128);

        // the zero on input 1 is answered at the start of the next pass, and only there
        auto expected = g.samePass (0, 1) ? std::vector<Caused> { { 0, 7 }, { 1, 7 } } : std::vector<Caused> { { 0, 5 }, { 1, 7 } };
        // Input 0 falls from 5 to 0 while input 1 keeps its 2, so the one extra result is 0 + 2 =
        // 2, sent although the block is inactive.
        expected.push_back ({ 64, 2 });
        EXPECT_EVENTS (g.stepped (expected), g.valueOut (0));
    });
}

TEST (ValueAbs, EmitsAbsoluteValuesAtStepTimes)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g ("Abs", s);
        g.sendValues (0, { { 10, -2 }, { 20, 0 }, { 30, 3.5 } });
        g.render (40);
        EXPECT_EVENTS (g.stepped ({ { 10, 2 }, { 20, 0 }, { 30, 3.5 } }), g.valueOut (0));
    });
}

TEST (Const, SendsOnChangeOnRequestAndOnEveryNewWire)
{
    // What is queued between passes leaves in the next pass, at its step times 0, 1, 2, ...
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g ("Constant", s);
        auto& constant = g.blockAs<Const>();
        auto& sink2 = g.add<SinkBlock> (0, 0, 1);
        g.prepare();
        g.render (64);
        EXPECT_EVENTS (g.stepped ({ { 0, 0 } }), g.valueOut (0));   // a new wire sends the value

        constant.setProperty ("Value", 4, true);       // inspector
        constant.setProperty ("Value", 4, true);       // unchanged: nothing
        g.render (64);
        EXPECT_EVENTS (g.stepped ({ { 0, 0 }, { 64, 4 } }), g.valueOut (0));
        EXPECT_EQ (constant.getCustomActions().labelHook(), "4");

        // The leading digits are read and the rest ignored, so this sets 12; text without a number
        // sets 0.
        constant.applyPromptText ("12abc");
        constant.applyPromptText ("abc");
        constant.applyPromptText ("abc");               // unchanged, but a confirmed prompt always sends
        g.wire (constant, GraphHarness::value (0), sink2, GraphHarness::value (0));
        g.render (64);
        // 12, 0 and 0 come from the prompts, then 0 once more for the new wire. The wire was in
        // place before the pass, so sink2 gets all four.
        const std::vector<Caused> third { { 128, 12 }, { 128, 0 }, { 128, 0 }, { 128, 0 } };
        auto all = std::vector<Caused> { { 0, 0 }, { 64, 4 } };
        all.insert (all.end(), third.begin(), third.end());
        EXPECT_EVENTS (g.stepped (all), g.valueOut (0));
        EXPECT_EVENTS (g.stepped (third), FamilyRig::valuesOf (sink2, 0));
    });
}

TEST (Const, TheValueFinallyHeldArrivesAfterTheQueueOverflowed)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g ("Constant", s);
        auto& constant = g.blockAs<Const>();
        g.render (64);
        g.clearRecorded();

        // an Alt-drag over 2000 pixels while nothing renders
        for (int i = 1; i <= 2000; ++i)
            constant.setValue (i, false);
        EXPECT_GT (constant.getNumDroppedValues(), 0);
        g.render (1);

        const auto received = valuesOf (g.valueOut (0));
        ASSERT_FALSE (received.empty());
        EXPECT_EQ (received.back(), 2000.0);
        // The values were set in rising order, so a strict rise shows that none was reordered or
        // sent twice.
        for (size_t k = 1; k < received.size(); ++k)
            EXPECT_LT (received[k - 1], received[k]);
        // If 1500 of the 2000 were dropped, 500 queued values and the final 2000 would make 501.
        EXPECT_EQ ((int) received.size(), 2000 - constant.getNumDroppedValues() + 1);   // the queued ones, then the newest

        g.render (128);
        EXPECT_EQ (g.valueOut (0).size(), received.size());   // and it is sent once
    });
}

TEST (Const, WiresAttachedBetweenPassesShareOneResend)
{
    // More wires than the queue holds: each would have queued a copy of the value.
    const RunSetup s;
    FamilyRig g (s);
    auto& constant = g.make<Const> ("Constant");
    constant.setValue (3, false);
    std::vector<SinkBlock*> sinks;
    for (int i = 0; i < 600; ++i)
    {
        sinks.push_back (&g.add<SinkBlock> (0, 0, 1));
        g.wireEach (constant, *sinks.back(), 0, 0, 1);
    }
    g.prepare();
    g.render (64);
    EXPECT_EQ (constant.getNumDroppedValues(), 0);
    for (auto* sink : sinks)   // the change, then one resend for all 600 wires
        ASSERT_EQ (valuesOf (FamilyRig::valuesOf (*sink, 0)), (std::vector<double> { 3, 3 }));

    // a wire attached after that pass gets a resend of its own
    auto& late = g.add<SinkBlock> (0, 0, 1);
    g.wire (constant, GraphHarness::value (0), late, GraphHarness::value (0));
    g.render (64);
    EXPECT_EQ (valuesOf (FamilyRig::valuesOf (late, 0)), std::vector<double> { 3 });
    // A resend leaves through the one shared output, so the sinks wired earlier receive it too.
    EXPECT_EQ (valuesOf (FamilyRig::valuesOf (*sinks.front(), 0)), (std::vector<double> { 3, 3, 3 }));
}

TEST (Const, AltDragFollowsTheAxisOfLargerMovement)
{
    struct Case { int up, right; double expected; };
    // The larger movement is added to 5: 30 up and 10 right give 35. At equal size, 20 up and 20
    // left, the vertical one counts and gives 25.
    const Case cases[] { { 30, 10, 35 }, { 10, 30, 35 }, { 20, -20, 25 }, { -7, 0, -2 } };
    for (const auto& c : cases)
    {
        Const constant;
        constant.setValue (5, false);
        constant.altPressed();
        // Screen y grows downwards, so upward movement is subtracted.
        constant.altDragged ({ 100, 100 }, { 100 + c.right, 100 - c.up });
        EXPECT_EQ (constant.getValue(), c.expected) << c.up << " up, " << c.right << " right";
    }
}

TEST (Readout, ShowsTheNewestValueAndZeroWhenItsWireGoes)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g ("Readout", s);
        auto& readout = g.blockAs<Readout>();
        g.sendValues (0, { { 3, 1 }, { 9, 2.5 } });
        g.render (16);
        readout.syncDisplay();
        EXPECT_EQ (readout.getShownValue(), 2.5);
        EXPECT_EQ (readout.getProperty ("Value").toString(), "2.5");
        EXPECT_EQ (readout.getCustomActions().labelHook(), "2.5");

        g.unwire (*g.source, GraphHarness::value (0), readout, GraphHarness::value (0));
        // The zero shows at once, before anything renders; the check after the next render makes
        // sure that syncDisplay() doesn't bring back the old 2.5.
        EXPECT_EQ (readout.getShownValue(), 0.0);
        g.render (128);
        readout.syncDisplay();
        EXPECT_EQ (readout.getShownValue(), 0.0);
    });
}

} // namespace
} // namespace deduvave::test
