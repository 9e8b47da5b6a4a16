// The value contract of the panel blocks that hold a number: made by name through the factory,
// run through the real graph (clamping, output at the step times, a new wire hearing the value,
// the removed wire's 0), the property handler's repairs, values from the message thread handed
// to the audio thread in order, the canvas hooks, and saved state (a hand-written project too).
#include "blocks/panel/PanelBlocks.h"
#include "blocks/panel/PanelKnob.h"
#include "catalogue/BlockCatalogue.h"
#include "document/DocumentFixture.h"
#include "document/GraphHolderDocument.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"
#include "engine/threads/ThreadChecks.h"
#include "support/MessagePump.h"

#include <cmath>
#include <thread>

namespace deduvave::test
{
namespace
{

// Makes a block through the plugin format without adding it to a graph, for tests that need only
// its properties, hooks and state. Returns null when the type is not a PanelValueBlock, which
// valueTypes() uses as its filter. The caller owns the result.
std::unique_ptr<PanelValueBlock> makeValueBlock (const juce::String& type)
{
    FamilyRig rig;
    auto instance = rig.format.createInstance (type, {}, 48000.0, 256);
    auto* typed = dynamic_cast<PanelValueBlock*> (instance.get());
    if (typed == nullptr)
        return {};
    // Ownership is given up only after the cast has succeeded. On the early return above, instance
    // still owns the block and deletes it.
    instance.release();
    return std::unique_ptr<PanelValueBlock> (typed);
}

// Finds the value blocks by building one of each registered panel type and keeping the names whose
// cast succeeds. A newly registered value block thus joins the tests that loop over this list
// without being named in them.
juce::StringArray valueTypes()
{
    juce::StringArray types;
    for (const auto& name : FamilyRig::typesOf (PanelBlocks::registerTypes))
        if (makeValueBlock (name) != nullptr)
            types.add (name);
    return types;
}

TEST (PanelValueBlocks, MadeByNameWithTheirPinsAndTheContractsDefaults)
{
    // Without this an empty list would let the loop below pass having checked nothing.
    ASSERT_TRUE (valueTypes().contains ("Knob"));
    for (const auto& type : valueTypes())
    {
        SCOPED_TRACE (type);
        auto block = makeValueBlock (type);
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (block->getName(), type);
        EXPECT_EQ (block->getPluginDescriptionX().category, "Panel");
        EXPECT_NE (BlockCatalogue::findRow (type), nullptr);
        // Counts are not negative, so a sum of 0 means that each of the four is 0.
        EXPECT_EQ (block->getNumMidiIns() + block->getNumMidiOuts() + block->getNumAudioIns() + block->getNumAudioOuts(), 0);
        EXPECT_EQ (block->getNumValueIns(), 1);
        EXPECT_EQ (block->getInputPinNames(), juce::StringArray ("Value Input"));
        EXPECT_EQ (block->getInputPinLabels(), juce::StringArray ("ValueIn"));
        EXPECT_TRUE (block->isCompactViewDefault());
        EXPECT_TRUE (block->hasEditor());

        // Stored as integers, as a new block writes them: "127", not "127.0".
        EXPECT_TRUE (block->getProperty ("Max").isInt());
        EXPECT_EQ (block->getProperty ("Max").toString(), "127");
        EXPECT_EQ ((int) block->getProperty ("Min"), 0);
        EXPECT_TRUE (block->getProperty ("Value").isInt());
        EXPECT_EQ (block->getCurrentValue(), 0.0);
        EXPECT_TRUE (block->getCustomActions().labelHook != nullptr);
        EXPECT_EQ (block->getCustomActions().labelHook(), "0");
    }

    auto knob = makeValueBlock ("Knob");
    EXPECT_EQ ((int) knob->getProperty ("Step"), 1);
    EXPECT_EQ (knob->getOutputPinNames(), juce::StringArray ("Value Output"));
    EXPECT_EQ (knob->getOutputPinLabels(), juce::StringArray ("ValueOut"));
    EXPECT_EQ ((int) knob->getProperty ("DragStyle"), 7);
    EXPECT_EQ ((int) knob->getProperty ("CustomImageFramesNumber"), 128);
    EXPECT_EQ (knob->getProperty ("CustomImagePath").toString(), "");
    EXPECT_EQ (knob->getProperty ("MaskColour").toString(), "ffffff");
    EXPECT_EQ (knob->getProperty ("BackColour").toString(), "0");
    EXPECT_EQ (knob->getProperty ("KnobColour").toString(), "0");
    EXPECT_EQ (knob->getProperty ("FaceStyle").toString(), juce::String::repeatedString ("0", 32));
    EXPECT_TRUE (knob->getCustomActions().dragHook != nullptr);
    EXPECT_TRUE (knob->getCustomActions().mouseDownHook != nullptr);
}

TEST (PanelValueBlocks, InputEventsLeaveClampedAtTheStepTimesAndAWireHearsTheValue)
{
    // Event times are given in seconds and turned into samples by the setup, so the same list fits
    // the different sample rates and block sizes.
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        for (const char* type : { "Knob", "Slider" })
        {
            FamilyRig rig (type, s);
            // The rig's wire on the output asks for the current value: 0, first in the first pass.
            // Every input event gives one output event, changed or not; a value that is not a
            // number is no event: nothing sends one.
            rig.sendValues (0, { { s.samples (0.25), 200.0 }, { s.samples (0.5), 5.0 }, { s.samples (0.5), 5.0 },
                                 { s.samples (0.75), -3.0 }, { s.samples (0.9), std::nan ("") } });
            rig.render (s.samples (1.0));
            // Traced with the default range 0 to 127: 200 leaves as 127, both 5s leave although
            // the second changes nothing, -3 leaves as 0, and the NaN leaves no event. The leading
            // 0 at time 0 comes from the wire, not from the list. stepped() moves the expected
            // times to the setup's step times.
            EXPECT_EVENTS (rig.stepped ({ { 0, 0.0 }, { s.samples (0.25), 127.0 }, { s.samples (0.5), 5.0 },
                                          { s.samples (0.5), 5.0 }, { s.samples (0.75), 0.0 } }),
                           rig.valueOut (0)) << type;
        }
    });
}

TEST (PanelValueBlocks, TheRemovedLastWireSendsZeroClampedToTheRange)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("Knob", s);
        auto& knob = rig.blockAs<PanelKnob>();
        knob.setProperty ("Min", 10, true);   // raises the value to 10
        rig.render (s.samples (0.1));
        // Drops what the new wire and the raised Min have sent, so that the record below holds
        // just the effect of removing the wire.
        rig.clearRecorded();
        rig.unwire (*rig.source, GraphHarness::value (0), knob, GraphHarness::value (0));
        rig.render (s.samples (0.1));
        ASSERT_FALSE (rig.valueOut (0).empty());
        // The 0 of the removed wire is clamped into 10 to 127 and leaves as 10. The knob already
        // stood at 10, so this also shows that an unchanged value is still sent on.
        EXPECT_EQ (valuesOf (rig.valueOut (0)), std::vector<double> ({ 10.0 }));
    });
}

TEST (PanelValueBlocks, ThePropertyHandlerKeepsTheRangeTheStepAndTheValue)
{
    // The sets are applied in order to a new knob with range 0 to 127, Step 1 and Value 0. The
    // last four numbers are what must be stored afterwards.
    struct Case { const char* what; std::vector<std::pair<const char*, juce::var>> sets; double min, max, step, current; };
    // The value is divided by the step, truncated towards zero and multiplied back. 7 with step 3
    // gives 2.33, then 2, then 6. -1.7 with step 0.5 gives -3.4, then -3, then -1.5, where
    // rounding down would give -2. The 1e200 case has a quotient no 32-bit integer can hold, so
    // the value must come through unchanged.
    const Case cases[] {
        { "Min at Max becomes Max - 1 and raises the value", { { "Min", 127 } }, 126, 127, 1, 126 },
        { "Max at Min becomes Min + 1", { { "Max", 0 } }, 0, 1, 1, 0 },
        { "Max below the value lowers it", { { "Value", 100 }, { "Max", 50 } }, 0, 50, 1, 50 },
        { "a negative step becomes 0", { { "Step", -1 } }, 0, 127, 0, 0 },
        { "steps count from 0 and truncate", { { "Step", 3 }, { "Value", 7 } }, 0, 127, 3, 6 },
        { "half steps, positive", { { "Step", 0.5 }, { "Value", 1.7 } }, 0, 127, 0.5, 1.5 },
        { "half steps, negative", { { "Min", -10 }, { "Step", 0.5 }, { "Value", -1.7 } }, -10, 127, 0.5, -1.5 },
        { "above Max is pulled back", { { "Value", 300 } }, 0, 127, 1, 127 },
        { "below Min is pulled up", { { "Min", 20 }, { "Value", 3 } }, 20, 127, 1, 20 },
        { "restored text is read as a number", { { "Value", "64" } }, 0, 127, 1, 64 },
        { "a quotient past 32 bits is not converted", { { "Max", 1e300 }, { "Value", 1e200 } }, 0, 1e300, 1, 1e200 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto knob = makeValueBlock ("Knob");
        // The order counts, because the handler repairs after each set. Value 1e200 set before Max
        // 1e300 would be pulled back to 127, and -1.7 set before Min -10 would become 0.
        for (const auto& [name, value] : c.sets)
            knob->setProperty (name, value, true);
        EXPECT_EQ ((double) knob->getProperty ("Min"), c.min);
        EXPECT_EQ ((double) knob->getProperty ("Max"), c.max);
        EXPECT_EQ ((double) knob->getProperty ("Step"), c.step);
        EXPECT_EQ (knob->getCurrentValue(), c.current);
    }

    auto knob = makeValueBlock ("Knob");
    knob->setProperty ("Step", -1, true);
    // The table compares as double, which cannot tell an integer 0 from 0.0, so the stored type is
    // checked here.
    EXPECT_TRUE (knob->getProperty ("Step").isInt()) << "the repaired step is the integer 0";
}

TEST (PanelValueBlocks, SetValueClampsStoresAndQueuesForTheNextBlockInOrder)
{
    forEachSetup (RunSetup::atCallbackSize (64), [] (const RunSetup& s)
    {
        // Values set on the message thread leave at the start of the next pass, in order, before
        // that pass's own events; per callback, so one size says it.
        FamilyRig rig ("Knob", s);
        auto& knob = rig.blockAs<PanelKnob>();
        // Lets the wire's first value out of the way, so that the record starts empty for the
        // values set below.
        rig.render (s.samples (0.01));
        rig.clearRecorded();

        knob.setValue (10, false);
        knob.setValue (10, false);   // unchanged, not forced: nothing
        knob.setValue (10, true);    // unchanged, forced: sent again
        knob.setValue (500, false);  // clamped
        // The property holds the clamped value at once, before a block has run. Only the output
        // waits for the next pass.
        EXPECT_EQ ((double) knob.getProperty ("Value"), 127.0);
        const auto start = rig.samplesRun;
        rig.sendValue (0, 3, start);
        rig.render (64);
        // Four calls put three values in the queue, as the unforced repeat of 10 adds none. They
        // leave one sample apart at start, start + 1 and start + 2. The input event 3 was due at
        // start as well, but moves to start + 3 so that it stays behind them.
        EXPECT_EVENTS ((Events { valueEvent ((double) start, 10), valueEvent ((double) start + 1, 10), valueEvent ((double) start + 2, 127),
                                 valueEvent ((double) start + 3, 3) }),
                       rig.valueOut (0));
    });
}

TEST (PanelValueBlocks, AFullMessageQueueRefusesAndCounts)
{
    auto knob = makeValueBlock ("Knob");
    // Forced, because the first value, 0, equals the knob's current one and would otherwise not be
    // queued. No graph runs here, so nothing empties the queue: capacity + 9 calls minus the
    // capacity - 1 that fit leaves 10 refused.
    for (int i = 0; i < PanelValueBlock::messageQueueCapacity + 9; ++i)
        knob->setValue (i % 2, true);
    EXPECT_EQ (knob->getNumRefusedValues(), 10) << "the queue holds capacity - 1 values; the rest are counted";
}

TEST (PanelValueBlocks, ValuesFromTheMessageThreadReachARunningAudioThreadInOrder)
{
    // Nothing here is timed: one rate and precision (the audio thread renders floats).
    FamilyRig g ({ 48000.0, 64, false, 1 });
    auto& knob = g.make<PanelKnob> ("Knob");
    auto& sink = g.add<SinkBlock> (0, 0, 1);
    g.wire (knob, GraphHarness::value (0), sink, GraphHarness::value (0));
    g.prepare();
    // With the default Max of 127 the later values would be clamped, and the comparison with 1 to
    // 3000 would fail.
    knob.setProperty ("Max", 100000, true);
    g.run (1);
    // Removes what the wire sent in the first pass. This happens before the audio thread starts,
    // as that thread fills the same list.
    sink.values[0].clear();

    std::atomic<bool> done { false };
    std::atomic<int> blocksRun { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! done.load())
        {
            GraphHarness::render (g.graph, buffer, midi);
            ++blocksRun;
        }
        // One more pass after done is seen, so that a value queued since the previous pass began
        // is not left behind.
        GraphHarness::render (g.graph, buffer, midi);
    });

    // Bursts well inside the queue, each followed by a couple of audio blocks.
    const auto letTheAudioThreadRun = [&]
    {
        // Two blocks and not one, because a pass may be half way through when the counter is read.
        // If it reads 7 during the eighth pass, waiting for 9 ensures that a whole pass has begun
        // after the burst.
        const auto target = blocksRun.load() + 2;
        while (blocksRun.load() < target)
            juce::Thread::sleep (1);
    };
    std::vector<double> expected;
    for (int i = 1; i <= 3000; ++i)
    {
        knob.setValue (i, false);
        expected.push_back (i);
        // 3000 values go out as 15 bursts of 200. Without the pauses the message thread could fill
        // the queue faster than the audio thread empties it, and values would be refused.
        if (i % 200 == 0)
            letTheAudioThreadRun();
    }
    letTheAudioThreadRun();
    done = true;
    audio.join();

    EXPECT_EQ (knob.getNumRefusedValues(), 0);
    // The sink's list is read only after join(), when the audio thread no longer writes to it.
    // Comparing the whole list shows loss, repetition and wrong order alike.
    EXPECT_EQ (valuesOf (sink.values[0]), expected);
}

TEST (PanelValueBlocks, BusyInputsRenderWithoutAllocatingOnceWarm)
{
    forEachSetup (RunSetup::atCallbackSize (64), [] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 1);
        auto& pass = g.add<PassBlock> (0, 0, 1);
        // One source feeds the value blocks of all types, and their outputs are wired on to a pass
        // block, so that sending is part of what is measured as well as receiving.
        for (const auto& type : valueTypes())
        {
            auto& block = g.make (type);
            g.wireEach (source, block, 0, 0, 1);
            g.wireEach (block, pass, 0, 0, block.getNumValueOuts());
        }
        g.prepare();
        constexpr int blocks = 300;
        for (juce::int64 b = 0; b < blocks; ++b)
            for (int k = 0; k < 4; ++k)
                source.scheduleValue (0, (double) ((b * 7 + k * 31) % 300) - 50.0, b * 64 + 10 * k);

        // The first 100 of the 300 scheduled blocks are the warm-up, in which buffers may still
        // grow. The counted loop goes on from block 100 with the events that remain.
        g.run (100);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::AudioBuffer<double> doubleBuffer (2, 64);
        juce::MidiBuffer midi;
        // On an audio thread of its own: there the blocks' "Value" changes wait for the message
        // thread in the property set's queue instead of running their handlers.
        std::size_t counted = 1;
        std::thread audio ([&]
        {
            const ScopedAudioThread audioThread;
            // Created after the thread is marked as an audio thread, so that the marking itself is
            // not counted.
            const ScopedAllocationCounter allocations;
            for (int b = 100; b < blocks; ++b)
            {
                if (s.doublePrecision)
                    GraphHarness::render (g.graph, doubleBuffer, midi);
                else
                    GraphHarness::render (g.graph, buffer, midi);
            }
            // Read on the thread while the counter is still in scope. The join below makes the
            // result visible to the test.
            counted = allocations.getCount();
        });
        audio.join();
        EXPECT_EQ (counted, 0u);
        // Handles the changes queued for the message thread while the rig and its blocks still
        // exist.
        deliverPendingMessages();
    });
}

TEST (PanelValueBlocks, AltPressSendsTheValueAgainAndAltDragMovesItByPixels)
{
    struct Case { const char* what; double step; juce::Point<int> to; double expected; };
    // Each drag starts from 20. Step 0 moves 127 / 1000 = 0.127 a pixel, so 100 pixels add 12.7.
    // At (0, -30) the pointer goes up 30, giving 50. At (5, 5) the vertical offset counts, 5 down,
    // giving 15 where the horizontal one would give 25. 400 pixels would reach 420 and stop at
    // 127.
    const Case cases[] {
        { "no step: (Max - Min) / 1000 a pixel", 0, { 100, 0 }, 20 + 12.7 },
        { "step 1: one a pixel", 1, { 100, 0 }, 120 },
        { "up is positive", 1, { 0, -30 }, 50 },
        { "a tie takes the vertical offset", 1, { 5, 5 }, 15 },
        { "never past Max", 1, { 400, 0 }, 127 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto knob = makeValueBlock ("Knob");
        knob->setProperty ("Step", c.step, true);
        knob->setValue (20, false);
        // The press notes the value the drag starts from, so it has to come before altDrag.
        knob->altPress();
        EXPECT_EQ (knob->getDragStartValue(), 20.0);
        knob->altDrag ({ 0, 0 }, c.to);
        // Compared with a tolerance, because 0.127 a pixel has no exact binary form.
        EXPECT_NEAR (knob->getCurrentValue(), c.expected, 1e-9);
    }
}

// Wraps XML text in JUCE's binary form for plugin state, so that a test can hand a block a state
// the block did not write. The text must be well formed: parseXML returns null otherwise, and the
// result is dereferenced.
juce::MemoryBlock stateOf (const juce::String& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
    return blob;
}

TEST (PanelValueBlocks, ASavedRangeComesBackAsItWasAndADamagedOneIsRepaired)
{
    struct Case { const char* what; const char* properties; double min, max, current; };
    // The range has to be restored as a whole. Set one by one on a new block, Max -10 would meet
    // Min 0 and be repaired to 1. With Max 5 and Min 10 the repair does apply: Min becomes 5 - 1 =
    // 4 and the value 0 is raised to 4. Text without a number reads as 0, which leaves an empty
    // range that ends as 0 to 1.
    const Case cases[] {
        { "a range below zero", "Max=\"-10\" Min=\"-50\" Step=\"1\" Value=\"-20\"", -50, -10, -20 },
        { "a range above the defaults", "Max=\"900\" Min=\"200\" Step=\"1\" Value=\"300\"", 200, 900, 300 },
        { "the value outside the saved range", "Max=\"-10\" Min=\"-50\" Step=\"1\" Value=\"5\"", -50, -10, -10 },
        { "Min above Max: the handler repairs", "Max=\"5\" Min=\"10\" Step=\"1\" Value=\"0\"", 4, 5, 4 },
        { "not numbers", "Max=\"abc\" Min=\"x\" Step=\"-2\" Value=\"q\"", 0, 1, 0 },
    };
    for (const auto& type : valueTypes())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (type + ": " + c.what);
            auto block = makeValueBlock (type);
            // The root element's name includes the block's type, so the same properties are
            // wrapped anew for each type.
            const auto tag = "PLUGINSETTINGS" + type;
            const auto blob = stateOf ("<" + tag + "><PROPERTIES " + c.properties + "/></" + tag + ">");
            block->setStateInformation (blob.getData(), (int) blob.getSize());
            EXPECT_EQ ((double) block->getProperty ("Min"), c.min);
            EXPECT_EQ ((double) block->getProperty ("Max"), c.max);
            EXPECT_EQ (block->getCurrentValue(), c.current);
            EXPECT_GE ((double) block->getProperty ("Step"), 0.0);
        }
    }

    // Saved and restored by the block itself, and damaged blobs change nothing.
    auto saved = makeValueBlock ("Knob");
    // Min goes first. Max -200 set while Min is still 0 would be repaired to 1.
    saved->setProperty ("Min", -300, true);
    saved->setProperty ("Max", -200, true);
    saved->setValue (-250, false);
    juce::MemoryBlock blob;
    saved->getStateInformation (blob);
    auto restored = makeValueBlock ("Knob");
    restored->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ ((double) restored->getProperty ("Min"), -300.0);
    EXPECT_EQ ((double) restored->getProperty ("Max"), -200.0);
    EXPECT_EQ (restored->getCurrentValue(), -250.0);
    // Half a blob and then four stray bytes: after both, the value from the complete state must
    // still stand.
    restored->setStateInformation (blob.getData(), (int) blob.getSize() / 2);
    restored->setStateInformation ("junk", 4);
    EXPECT_EQ (restored->getCurrentValue(), -250.0);
}

TEST (PanelValueBlocks, AProjectWrittenByHandBringsThePanelBack)
{
    DocumentFixture f;
    // The value lies between two steps on purpose: -7.3 / 0.5 = -14.6 truncates to -14, which
    // gives -7.
    const auto knobState = juce::String ("<PLUGINSETTINGSKnob><PROPERTIES Max=\"-1\" Min=\"-40\" Step=\"0.5\" Value=\"-7.3\" ")
                         + "KnobColour=\"ff112233\" ShowValue=\"1\"/></PLUGINSETTINGSKnob>";
    // Two repairs in one state: Step -4 becomes 0, and Value 20 is raised to Min, 500.
    const auto sliderState = juce::String ("<PLUGINSETTINGSSlider><PROPERTIES Max=\"1000\" Min=\"500\" Step=\"-4\" Value=\"20\" ")
                           + "Colour=\"ff00ff00\"/></PLUGINSETTINGSSlider>";
    const auto meterState = juce::String ("<PLUGINSETTINGSMeter><PROPERTIES Max=\"1\" Min=\"0\" Step=\"0\" Value=\"0.25\" ")
                          + "FaceStyle=\"EC4FE00C-97E8-4152-A6F4-EBFB1BD159FC\"/></PLUGINSETTINGSMeter>";
    // The second argument of blockFilter is the id under which each block is looked up after
    // loading, so the two must agree.
    const auto text = "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "k1", "Knob", "Panel", knobState)
                    + DocumentFixture::blockFilter (2, "s1", "Slider", "Panel", sliderState)
                    + DocumentFixture::blockFilter (3, "m1", "Meter", "Panel", meterState) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("panel.ndg", text)).wasOk()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    auto& graph = f.doc->getGraph();
    auto* knob = dynamic_cast<PanelKnob*> (graph.getNodeForUuid ("k1", false, false, {})->getProcessor());
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ ((double) knob->getProperty ("Min"), -40.0);
    EXPECT_EQ ((double) knob->getProperty ("Max"), -1.0);
    EXPECT_EQ (knob->getCurrentValue(), -7.0) << "the handler puts the value on its step";
    EXPECT_EQ (knob->getProperty ("KnobColour").toString(), "ff112233");
    EXPECT_TRUE ((bool) knob->showValue.getValue());

    auto* slider = dynamic_cast<PanelValueBlock*> (graph.getNodeForUuid ("s1", false, false, {})->getProcessor());
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ ((double) slider->getProperty ("Min"), 500.0);
    EXPECT_EQ ((double) slider->getProperty ("Max"), 1000.0);
    EXPECT_EQ ((double) slider->getProperty ("Step"), 0.0) << "a negative step is repaired";
    EXPECT_EQ (slider->getCurrentValue(), 500.0) << "a value below the range is pulled up";

    auto* meter = dynamic_cast<PanelValueBlock*> (graph.getNodeForUuid ("m1", false, false, {})->getProcessor());
    ASSERT_NE (meter, nullptr);
    // With a step of 0 the value is not rounded to a multiple, so 0.25 stays as it is.
    EXPECT_EQ (meter->getCurrentValue(), 0.25);
    // The id is written here in capitals with dashes, unlike the plain lower-case form used
    // elsewhere for faces. Loading must not rewrite the stored text.
    EXPECT_EQ (meter->getProperty ("FaceStyle").toString(), "EC4FE00C-97E8-4152-A6F4-EBFB1BD159FC") << "kept as written";
}

} // namespace
} // namespace deduvave::test
