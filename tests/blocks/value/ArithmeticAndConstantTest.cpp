#include "support/FamilyRig.h"

#include "blocks/value/Const.h"
#include "blocks/value/Readout.h"
#include "blocks/value/TwoInputArithmetic.h"

#include <cmath>

namespace deduvave::test
{
namespace
{

struct Timed { int pin; double time, value; };

/** Source (two value outputs) -> block -> sink; the events are fed in the first block. */
Events runTwoInputs (const RunSetup& s, const char* type, const std::vector<Timed>& feed, int clicks = 0, int blocks = 1)
{
    FamilyRig g (s);
    auto& source = g.add<SourceBlock> (0, 0, 2);
    auto& block = g.make<TwoInputArithmetic> (type);
    auto& sink = g.add<SinkBlock> (0, 0, 1);
    g.wire (source, GraphHarness::value (0), block, GraphHarness::value (0));
    g.wire (source, GraphHarness::value (1), block, GraphHarness::value (1));
    g.wire (block, GraphHarness::value (0), sink, GraphHarness::value (0));
    g.prepare();

    for (const auto& e : feed)
        source.scheduleValue (e.pin, e.value, e.time);
    for (int i = 0; i < clicks; ++i)
        block.altClicked();
    g.run (blocks);
    return FamilyRig::valuesOf (sink, 0);
}

TEST (TwoInputArithmetic, PairsEachEventWithTheOtherInput)
{
    // values come out at the step times of a callback: 64-sample callbacks at every rate
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        struct Case { const char* name; const char* type; std::vector<Timed> feed; std::vector<double> expected; };
        const Case cases[] {
            { "same time: input 2 skipped", "Multiply", { { 0, 5, 2 }, { 1, 5, 3 } }, { 6 } },
            { "input 2 earlier: newest used", "Multiply", { { 0, 5, 2 }, { 1, 3, 3 } }, { 6 } },
            { "input 2 later: both answered", "Multiply", { { 0, 5, 2 }, { 1, 7, 3 } }, { 6, 6 } },
            { "only input 2: input 1 is 0", "Subtract", { { 1, 3, 4 }, { 1, 9, 5 } }, { -4, -5 } },
            { "operand order kept", "Divide", { { 1, 2, 4 }, { 0, 8, 2 } }, { 0.5 } },
            { "sum", "Add", { { 0, 1, 2 }, { 1, 1, 3 } }, { 5 } },
        };
        for (const auto& c : cases)
        {
            const auto out = runTwoInputs (s, c.type, c.feed);
            EXPECT_EQ (valuesOf (out), c.expected) << c.name;
            for (size_t k = 0; k < out.size(); ++k)
                EXPECT_EQ (out[k].time, (double) k) << c.name;   // step times 0, 1, 2, ...
        }
    });
}

TEST (TwoInputArithmetic, AltClicksRepeatTheNewestResultAfterTheEventResults)
{
    // values come out at the step times of a callback: 64-sample callbacks at every rate
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        const auto out = runTwoInputs (s, "Add", { { 0, 2, 1 }, { 1, 4, 10 } }, 3);
        EXPECT_EQ (valuesOf (out), (std::vector<double> { 11, 11, 11, 11, 11 }));   // two from events, three clicks

        const auto idle = runTwoInputs (s, "Divide", {}, 1);
        ASSERT_EQ (idle.size(), 1u);
        EXPECT_TRUE (std::isnan (idle[0].value));   // 0 / 0
        EXPECT_EQ (valuesOf (runTwoInputs (s, "Multiply", {}, 2)), (std::vector<double> { 0, 0 }));
    });
}

TEST (TwoInputArithmetic, RemovedWireZeroesMultiplyButNotAdd)
{
    // values come out at the step times of a callback: 64-sample callbacks at every rate
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        for (const char* type : { "Multiply", "Add" })
        {
            FamilyRig g (s);
            auto& source = g.add<SourceBlock> (0, 0, 2);
            auto& other = g.add<SourceBlock> (0, 0, 1);
            auto& block = g.make<TwoInputArithmetic> (type);
            auto& sink = g.add<SinkBlock> (0, 0, 1);
            g.wire (source, GraphHarness::value (0), block, GraphHarness::value (0));
            g.wire (source, GraphHarness::value (1), block, GraphHarness::value (1));
            g.wire (other, GraphHarness::value (0), block, GraphHarness::value (1));
            g.wire (block, GraphHarness::value (0), sink, GraphHarness::value (0));
            g.prepare();

            source.scheduleValue (1, 4, 0);
            g.run (1);
            g.unwire (other, GraphHarness::value (0), block, GraphHarness::value (1));   // one of two wires
            source.scheduleValue (0, 3, 64 + 10);
            g.run (1);

            ASSERT_EQ (sink.values[0].size(), 2u) << type;
            EXPECT_EQ (sink.values[0][1].value, std::string (type) == "Multiply" ? 0.0 : 7.0) << type;
        }
    });
}

TEST (TwoInputArithmetic, RemovingTheLastWireRunsAnInactiveBlockOnceWithAZero)
{
    // values come out at the step times of a callback: 64-sample callbacks at every rate
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 2);
        auto& block = g.make<TwoInputArithmetic> ("Add");
        auto& sink = g.add<SinkBlock> (0, 0, 1);
        g.wire (source, GraphHarness::value (0), block, GraphHarness::value (0));
        g.wire (source, GraphHarness::value (1), block, GraphHarness::value (1));
        g.wire (block, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();
        source.scheduleValue (0, 5, 0);
        source.scheduleValue (1, 2, 1);
        g.run (1);
        block.setActive (false);
        g.unwire (source, GraphHarness::value (0), block, GraphHarness::value (0));
        g.run (2);
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 7, 7, 2 }));
    });
}

TEST (ValueAbs, EmitsAbsoluteValuesAtStepTimes)
{
    // values come out at the step times of a callback: 64-sample callbacks at every rate
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 1);
        auto& abs = g.make ("Abs");
        auto& sink = g.add<SinkBlock> (0, 0, 1);
        g.wire (source, GraphHarness::value (0), abs, GraphHarness::value (0));
        g.wire (abs, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();
        source.scheduleValue (0, -2, 10);
        source.scheduleValue (0, 0, 20);
        source.scheduleValue (0, 3.5, 30);
        g.run (1);
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 2, 0, 3.5 }));
        EXPECT_EQ (timesOf (sink.values[0]), (std::vector<double> { 0, 1, 2 }));
    });
}

TEST (Const, SendsOnChangeOnRequestAndOnEveryNewWire)
{
    // values come out at the step times of a callback: 64-sample callbacks at every rate
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& constant = g.make<Const> ("Constant");
        auto& sink = g.add<SinkBlock> (0, 0, 1);
        auto& sink2 = g.add<SinkBlock> (0, 0, 1);
        g.prepare();
        g.wire (constant, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.run (1);
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 0 }));   // a new wire sends the value

        constant.setProperty ("Value", 4, true);       // inspector
        constant.setProperty ("Value", 4, true);       // unchanged: nothing
        g.run (1);
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 0, 4 }));
        EXPECT_EQ (constant.getCustomActions().labelHook(), "4");

        constant.applyPromptText ("12abc");
        constant.applyPromptText ("abc");
        constant.applyPromptText ("abc");               // unchanged, but a confirmed prompt always sends
        g.wire (constant, GraphHarness::value (0), sink2, GraphHarness::value (0));
        g.run (1);
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 0, 4, 12, 0, 0, 0 }));
        EXPECT_EQ (valuesOf (sink2.values[0]), (std::vector<double> { 12, 0, 0, 0 }));
        EXPECT_EQ (timesOf (sink2.values[0]), (std::vector<double> { 128, 129, 130, 131 }));
    });
}

TEST (Const, TheValueFinallyHeldArrivesAfterTheQueueOverflowed)
{
    // values come out at the step times of a callback: 64-sample callbacks at every rate
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& constant = g.make<Const> ("Constant");
        auto& sink = g.add<SinkBlock> (0, 0, 1);
        g.wire (constant, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();
        g.run (1);
        sink.values[0].clear();

        // an Alt-drag over 2000 pixels while nothing renders
        for (int i = 1; i <= 2000; ++i)
            constant.setValue (i, false);
        EXPECT_GT (constant.getNumDroppedValues(), 0);
        g.run (1);

        const auto received = valuesOf (sink.values[0]);
        ASSERT_FALSE (received.empty());
        EXPECT_EQ (received.back(), 2000.0);
        for (size_t k = 1; k < received.size(); ++k)
            EXPECT_LT (received[k - 1], received[k]);
        EXPECT_EQ ((int) received.size(), 2000 - constant.getNumDroppedValues() + 1);   // the queued ones, then the newest

        g.run (2);
        EXPECT_EQ (sink.values[0].size(), received.size());   // and it is sent once
    });
}

TEST (Const, AltDragFollowsTheAxisOfLargerMovement)
{
    struct Case { int up, right; double expected; };
    const Case cases[] { { 30, 10, 35 }, { 10, 30, 35 }, { 20, -20, 25 }, { -7, 0, -2 } };
    for (const auto& c : cases)
    {
        Const constant;
        constant.setValue (5, false);
        constant.altPressed();
        constant.altDragged ({ 100, 100 }, { 100 + c.right, 100 - c.up });
        EXPECT_EQ (constant.getValue(), c.expected) << c.up << " up, " << c.right << " right";
    }
}

TEST (Readout, ShowsTheNewestValueAndZeroWhenItsWireGoes)
{
    // values come out at the step times of a callback: 64-sample callbacks at every rate
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 1);
        auto& readout = g.make<Readout> ("Readout");
        g.wire (source, GraphHarness::value (0), readout, GraphHarness::value (0));
        g.prepare();
        source.scheduleValue (0, 1, 3);
        source.scheduleValue (0, 2.5, 9);
        g.run (1);
        readout.syncDisplay();
        EXPECT_EQ (readout.getShownValue(), 2.5);
        EXPECT_EQ (readout.getProperty ("Value").toString(), "2.5");
        EXPECT_EQ (readout.getCustomActions().labelHook(), "2.5");

        g.unwire (source, GraphHarness::value (0), readout, GraphHarness::value (0));
        EXPECT_EQ (readout.getShownValue(), 0.0);
        g.run (2);
        readout.syncDisplay();
        EXPECT_EQ (readout.getShownValue(), 0.0);
    });
}

} // namespace
} // namespace deduvave::test
