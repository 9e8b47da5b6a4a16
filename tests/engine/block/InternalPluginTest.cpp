#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#include "engine/block/InternalPlugin.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/TestBlock.h"
#include "support/ThreadCheckFailures.h"

using namespace deduvave;
using test::TestBlock;
using test::TestBlockIO;

namespace internal_plugin_test
{
    // Global pin numbers of the test block: audio 0, MIDI 1-2, values 3-4, both directions.
    constexpr int midiPinA = 1, valuePinA = 3, valuePinB = 4;

    struct PlainBlock : InternalPlugin
    {
        PlainBlock (const juce::String& n, int audioIns, int midiIns, int valueIns, int midiOuts = 0)
            : InternalPlugin (n, {}, {}, {}, {}, BusesProperties())
        {
            numAudioIns = audioIns;
            numMidiIns = midiIns;
            numValueIns = valueIns;
            numMidiOuts = midiOuts;
        }
        using InternalPlugin::setPinKeys;
        void nameInputs (const juce::StringArray& names)   { inputPinNames = names; }

        juce::String nameOfBusToAdd (bool isInput, bool& isMono)
        {
            BusProperties props;
            props.busName = "unset";
            const bool ok = canApplyBusCountChange (isInput, true, props);
            isMono = props.defaultLayout == juce::AudioChannelSet::mono() && props.isActivatedByDefault;
            BusProperties untouched;
            untouched.busName = "unset";
            return ok && canApplyBusCountChange (isInput, false, untouched) && untouched.busName == "unset" ? props.busName : juce::String();
        }
    };

    struct Frame : ::testing::Test
    {
        void SetUp() override
        {
            block.prepareToPlay (48000.0, 512);
        }

        void run (bool bypassed = false)
        {
            const ScopedAudioThread audioThread;

            if (bypassed)
                block.processBlockBypassed (io.audio, io.midi, io.values);
            else
                block.processBlock (io.audio, io.midi, io.values);
        }

        TestBlock block;
        TestBlockIO io;
    };

TEST (InternalPlugin, ConstructorFormsMakeTheInternalBuffersAndPreparingGivesThemTheirRoom)
{
    PlainBlock plain ("Plain", 0, 0, 0);
    EXPECT_EQ (plain.getNumInternalMidiBuffers(), 0);
    EXPECT_EQ (plain.getNumInternalValueBuffers(), 0);
    EXPECT_TRUE (plain.getLastValues().isEmpty());

    TestBlock block;
    ASSERT_EQ (block.getNumInternalMidiBuffers(), 2);
    ASSERT_EQ (block.getNumInternalValueBuffers(), 2);

    // The room is made when the block is prepared, not among the blocks as they are made.
    EXPECT_EQ (block.getInternalValueBuffer (1)->getAllocated(), 0);
    EXPECT_EQ (block.getInternalMidiBuffer (1)->data.begin(), nullptr);
    block.prepareToPlay (48000.0, 64);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (block.getInternalValueBuffer (i)->getAllocated(), 1544);

        // Filled to its room, the MIDI buffer keeps its storage.
        auto& bytes = block.getInternalMidiBuffer (i)->data;
        const auto* storage = bytes.begin();
        ASSERT_NE (storage, nullptr);
        bytes.insertMultiple (0, 0, block.getInputMidiRoom());
        EXPECT_EQ (bytes.begin(), storage);
        bytes.clearQuick();
    }
    EXPECT_EQ (block.getInternalValueBuffer (1)->getUsed(), 0);
    ASSERT_EQ (block.getLastValues().size(), 2);
    EXPECT_EQ (block.getLastValues()[0], 0.0);
    EXPECT_EQ (block.getLastValues()[1], 0.0);
    EXPECT_TRUE (block.isActive());
    EXPECT_EQ (block.getName(), "Test Block");
}

TEST (InternalPlugin, GlobalPinNumbersWithAndWithoutKeys)
{
    PlainBlock block ("Keys", 2, 1, 2);
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (0, midiSignal, true), 2);
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (1, valueSignal, true), 4);
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (1, audioSignal, true), 1);

    block.setPinKeys ({ "v.0", "a.0", "v.10" }, {});
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (0, audioSignal, true), 1);
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (0, valueSignal, true), 0);
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (10, valueSignal, true), 2);
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (1, valueSignal, true), -1);
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (0, midiSignal, true), -1);
}

TEST (InternalPlugin, DescriptionsAndDefaultCategories)
{
    struct Case { bool in, out; const char* category; const char* expected; };
    const Case cases[] = {
        { true,  true,  "",       "MIDI Transformer" },
        { true,  false, "",       "MIDI Monitor" },
        { false, true,  "",       "MIDI Generator" },
        { false, false, "",       "Core" },
        { false, false, "Values", "Values" },
    };

    for (auto& c : cases)
    {
        const auto d = InternalPlugin::getPluginDescription ("Thing", c.in, c.out, c.category);
        EXPECT_EQ (d.category, c.expected);
        EXPECT_EQ (d.pluginFormatName, "Internal");
        EXPECT_EQ (d.manufacturerName, "Deduvave");
        EXPECT_EQ (d.version, "1.5.3");
        EXPECT_EQ (d.uniqueId, (juce::String ("Thing") + c.category).hashCode());
        EXPECT_EQ (d.deprecatedUid, d.uniqueId);
        EXPECT_EQ (d.isInstrument, c.in && c.out);
        EXPECT_EQ (d.name, "Thing");
        EXPECT_EQ (d.fileOrIdentifier, "Thing");
    }

    PlainBlock generator ("Gen", 0, 0, 0, 1);
    juce::PluginDescription filled;
    generator.fillInPluginDescription (filled);
    EXPECT_EQ (filled.category, "MIDI Generator");
    EXPECT_EQ (filled.uniqueId, juce::String ("Gen").hashCode());
    EXPECT_EQ (generator.getPluginDescription().name, "Gen");
    EXPECT_TRUE (generator.producesMidi());
    EXPECT_FALSE (generator.acceptsMidi());
}

TEST (InternalPlugin, BlocksMadeWithTheSameTextsShareOneCopyOfEach)
{
    // Each block is given its texts afresh (as a block type's constructor makes them from
    // literals); the blocks keep one copy of each, not one a block.
    const auto textOf = [] (const juce::String& s) { return s.getCharPointer().getAddress(); };
    TestBlock a, b;

    EXPECT_EQ (a.getName(), "Test Block");
    EXPECT_EQ (textOf (a.getName()), textOf (b.getName()));

    for (auto lists : { std::pair (&a.getInputPinNames(), &b.getInputPinNames()), std::pair (&a.getOutputPinLabels(), &b.getOutputPinLabels()) })
    {
        ASSERT_EQ (*lists.first, *lists.second);
        for (int i = 0; i < lists.first->size(); ++i)
            EXPECT_EQ (textOf ((*lists.first)[i]), textOf ((*lists.second)[i])) << (*lists.first)[i];
    }

    // Texts read as given, whatever other blocks were made with.
    const auto unique = "Block " + juce::Uuid().toString();
    PlainBlock c (unique, 0, 0, 0);
    EXPECT_EQ (c.getName(), unique);

    // The lists too are one copy for every block given the same; a block named anew (as a block
    // whose pins change is) holds its new names alone, the others keep theirs.
    EXPECT_EQ (&a.getInputPinNames(), &b.getInputPinNames());
    PlainBlock d (unique, 0, 0, 2), e (unique, 0, 0, 2);
    d.nameInputs ({ "In A", "In B" });
    e.nameInputs ({ "In A", "In B" });
    EXPECT_EQ (&d.getInputPinNames(), &e.getInputPinNames());
    d.nameInputs ({ "Other" });
    EXPECT_EQ (d.getInputPinNames(), juce::StringArray ({ "Other" }));
    EXPECT_EQ (e.getInputPinNames(), juce::StringArray ({ "In A", "In B" }));
    EXPECT_TRUE (c.getInputPinNames().isEmpty());
}

TEST (InternalPlugin, AddingABusNamesItAfterTheCount)
{
    PlainBlock block ("Buses", 0, 0, 0);
    bool mono = false;

    EXPECT_EQ (block.nameOfBusToAdd (false, mono), "Output 1");
    EXPECT_TRUE (block.addBus (false));
    EXPECT_TRUE (block.addBus (false));
    EXPECT_EQ (block.getBusCount (false), 2);
    EXPECT_EQ (block.getBus (false, 1)->getName(), "Output 2");

    EXPECT_EQ (block.nameOfBusToAdd (false, mono), "Output 3");
    EXPECT_TRUE (mono);
    EXPECT_EQ (block.nameOfBusToAdd (true, mono), "Input 1");
    EXPECT_TRUE (block.removeBus (false));
    EXPECT_EQ (block.getBusCount (false), 1);
}

TEST_F (Frame, InputAndOutputActivityHoldFor100Ms)
{
    io.midiStorage[0].addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
    io.valueStorage[0].addEvent (0.25, 20.0);
    run();

    EXPECT_EQ (block.getPinActivity (midiPinA, true), 100.0);
    EXPECT_EQ (block.getPinActivity (valuePinA, true), 100.0);
    EXPECT_EQ (block.getPinActivity (valuePinB, true), 0.0);
    EXPECT_EQ (block.getPinActivity (midiPinA, false), 100.0);   // passed through
    EXPECT_EQ (block.getPinActivity (valuePinA, false), 100.0);
    EXPECT_EQ (block.getPinActivity (valuePinB, false), 0.0);
    EXPECT_EQ (io.valueStorage[0].getNumEvents(), 1);
    EXPECT_EQ (io.valueStorage[0].getValue (0), 0.5);

    // 512 samples at 48 kHz are 10.67 ms: lit through nine silent blocks, dark in the tenth.
    for (int silent = 1; silent <= 10; ++silent)
    {
        io.clearAll();
        run();
        EXPECT_EQ (block.getPinActivity (midiPinA, true) > 0.0, silent < 10) << silent;
        EXPECT_EQ (block.getPinActivity (valuePinA, false) > 0.0, silent < 10) << silent;
    }
    EXPECT_EQ (block.getPinActivity (valuePinA, true), 0.0);

    // Out-of-range pins read 0 and are never written.
    EXPECT_EQ (block.getPinActivity (-1, true), 0.0);
    EXPECT_EQ (block.getPinActivity (InternalPlugin::maxGlobalPins, false), 0.0);
}

TEST (InternalPlugin, KeyedPinsShowActivityAtTheirKeyPositions)
{
    struct KeyedBlock : TestBlock
    {
        using InternalPlugin::setPinKeys;
    };

    KeyedBlock block;
    block.prepareToPlay (48000.0, 512);
    block.setPinKeys ({ "v.1", "m.0", "a.0", "v.0", "m.1" }, { "m.0", "v.0" });

    TestBlockIO io;
    io.midiStorage[0].addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
    io.valueStorage[1].addEvent (0.25, 20.0);
    test::onAudioThread ([&] { block.processBlock (io.audio, io.midi, io.values); });

    const std::pair<int, double> expectedInputs[] = { { 0, 100.0 }, { 1, 100.0 }, { 2, 0.0 }, { 3, 0.0 }, { 4, 0.0 } };
    for (auto [pin, ms] : expectedInputs)
        EXPECT_EQ (block.getPinActivity (pin, true), ms) << pin;

    // Output MIDI 0 passed the note on (key position 0); output value 0 stayed quiet (position 1).
    EXPECT_EQ (block.getPinActivity (0, false), 100.0);
    EXPECT_EQ (block.getPinActivity (1, false), 0.0);

    // New keys move the activity with them, and clearing them brings back the running numbers.
    block.setPinKeys ({ "m.0", "v.1" }, {});
    io.clearAll();
    io.valueStorage[1].addEvent (0.5, 3.0);
    test::onAudioThread ([&] { block.processBlock (io.audio, io.midi, io.values); });
    EXPECT_EQ (block.getPinActivity (1, true), 100.0);

    block.setPinKeys ({}, {});
    io.clearAll();
    io.valueStorage[1].addEvent (0.5, 3.0);
    test::onAudioThread ([&] { block.processBlock (io.audio, io.midi, io.values); });
    EXPECT_EQ (block.getPinActivity (4, true), 100.0);   // audio 0, MIDI 1-2, values 3-4
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (1, valueSignal, true), 4);
}

TEST (InternalPlugin, ActivityRoomFollowsThePinsAndGrowsOnlyOffTheAudioThread)
{
    struct GrowingBlock : PlainBlock
    {
        GrowingBlock() : PlainBlock ("Growing", 2, 0, 3) {}
        void setValueIns (int n) { numValueIns = n; }
    };

    GrowingBlock block;
    block.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> audio (2, 512);
    MidiBuffers midi;
    std::vector<std::unique_ptr<ValueBuffer>> storage;
    ValueBuffers values;

    // An event on value input `index` (global pin index + 2), run where the audio thread runs.
    auto runWithEventOn = [&] (int index, bool onAnotherThread)
    {
        while ((int) storage.size() <= index)
            values.add (storage.emplace_back (std::make_unique<ValueBuffer> (64)).get());

        for (auto& v : storage)
            v->clearQuick();
        storage[(size_t) index]->addEvent (1.0, 5.0);

        if (onAnotherThread)
            std::thread ([&] { const ScopedAudioThread audioThread; block.processBlock (audio, midi, values); }).join();
        else
            test::onAudioThread ([&] { block.processBlock (audio, midi, values); });
    };

    // Five pins: the last lies past the frame's own line.
    runWithEventOn (2, false);
    EXPECT_EQ (block.getPinActivity (4, true), 100.0);

    // 300 value inputs, the layout read on a real audio thread: nothing is allocated there, and
    // the new pins show no activity until they have room.
    block.setValueIns (300);
    std::size_t allocations = 0;
    std::thread ([&]
    {
        const ScopedAudioThread audioThread;
        const test::ScopedAllocationCounter counter;
        block.refreshPinLayout();
        allocations = counter.getCount();
    }).join();
    EXPECT_EQ (allocations, 0u);

    runWithEventOn (299, true);
    EXPECT_EQ (block.getPinActivity (301, true), 0.0);

    // Read again off the audio thread (as the graph does when it lays out a sequence): the room
    // is made, and what the old room held is kept.
    block.setPinActivity (4, true, 42.0);
    block.refreshPinLayout();
    EXPECT_EQ (block.getPinActivity (4, true), 42.0);
    runWithEventOn (299, true);
    EXPECT_EQ (block.getPinActivity (301, true), 100.0);

    // More pins than can be numbered: activity up to the last numbered pin; an event beyond it
    // lights nothing (the last numbered pin only fades).
    block.setValueIns (InternalPlugin::maxGlobalPins + 20);
    block.refreshPinLayout();
    runWithEventOn (InternalPlugin::maxGlobalPins - 3, true);
    EXPECT_EQ (block.getPinActivity (InternalPlugin::maxGlobalPins - 1, true), 100.0);
    runWithEventOn (InternalPlugin::maxGlobalPins + 19, true);
    EXPECT_LT (block.getPinActivity (InternalPlugin::maxGlobalPins - 1, true), 100.0);
    EXPECT_GT (block.getPinActivity (InternalPlugin::maxGlobalPins - 1, true), 0.0);
}

TEST_F (Frame, NoActivityChangesWhenActivityIsOff)
{
    block.setPortsActivityEnabled (false);
    io.midiStorage[0].addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
    io.valueStorage[1].addEvent (1.0, 0.0);
    run();
    for (int pin = 0; pin < 5; ++pin)
    {
        EXPECT_EQ (block.getPinActivity (pin, true), 0.0);
        EXPECT_EQ (block.getPinActivity (pin, false), 0.0);
    }
    EXPECT_EQ (block.runs, 1);
}

TEST_F (Frame, AnInactiveBlockShowsInputActivityAndOutputsSilence)
{
    block.setPinActivity (valuePinA, false, 42.0);
    block.setActive (false);

    io.fillAudio (1.0f);
    io.midiStorage[0].addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
    io.valueStorage[0].addEvent (0.25, 20.0);
    io.valueStorage[1].addEvent (0.5, 511.0);
    run();

    EXPECT_EQ (block.runs, 0);
    EXPECT_EQ (block.getPinActivity (midiPinA, true), 100.0);
    EXPECT_EQ (block.getPinActivity (valuePinA, true), 100.0);
    EXPECT_EQ (block.getPinActivity (valuePinA, false), 42.0);   // untouched
    EXPECT_TRUE (io.audio.hasBeenCleared());
    EXPECT_EQ (io.audio.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_TRUE (io.midiStorage[0].isEmpty());
    EXPECT_EQ (io.valueStorage[0].getNumEvents(), 0);
    EXPECT_EQ (io.valueStorage[1].getNumEvents(), 0);
}

TEST_F (Frame, BypassDropsMidiAndValuesAndPassesAudio)
{
    block.setPinActivity (valuePinB, false, 42.0);
    block.setPinActivity (midiPinA, false, 17.0);
    io.fillAudio (0.75f);
    io.midiStorage[1].addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);
    io.valueStorage[1].addEvent (0.5, 100.0);
    run (true);

    EXPECT_EQ (block.runs, 0);
    EXPECT_EQ (io.audio.getSample (0, 300), 0.75f);
    EXPECT_TRUE (io.midiStorage[1].isEmpty());
    EXPECT_EQ (io.valueStorage[1].getNumEvents(), 0);
    EXPECT_EQ (block.getPinActivity (valuePinB, true), 100.0);
    EXPECT_EQ (block.getPinActivity (midiPinA + 1, true), 100.0);

    // Output activity is the graph's business while bypassed: left as it was.
    EXPECT_EQ (block.getPinActivity (valuePinB, false), 42.0);
    EXPECT_EQ (block.getPinActivity (midiPinA, false), 17.0);
}

TEST_F (Frame, IntakeTakesOnlyTheBlockWindowAndKeepsTheLastValue)
{
    io.valueStorage[1].addEvent (1.0, -0.5);
    io.valueStorage[1].addEvent (2.0, 0.0);
    io.valueStorage[1].addEvent (3.0, 511.5);
    io.valueStorage[1].addEvent (4.0, 512.0);
    io.midiStorage[0].addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 5);
    io.midiStorage[0].addEvent (juce::MidiMessage::noteOff (1, 60), 600);
    run();

    ASSERT_EQ (block.receivedOnB.size(), 2u);
    EXPECT_EQ (block.receivedOnB[0].value, 2.0);
    EXPECT_EQ (block.receivedOnB[1].value, 3.0);
    EXPECT_EQ (block.getLastValues()[1], 3.0);
    EXPECT_EQ (block.getInternalMidiBuffer (0)->getNumEvents(), 1);

    // A block without events keeps the last value.
    io.clearAll();
    run();
    EXPECT_EQ (block.getLastValues()[1], 3.0);
}

TEST_F (Frame, LastWireOffAValueInputRunsAnInactiveBlockOnceWithAZero)
{
    block.setActive (false);
    block.onPortConnected (1, true, valueSignal);
    block.onPortConnected (1, true, valueSignal);
    EXPECT_EQ (block.getConnectionCount (valuePinB, true), 2);

    // One of two wires: nothing owed.
    block.onPortDisconnected (1, true, valueSignal);
    EXPECT_FALSE (block.isProcessOncePending());
    run();
    EXPECT_EQ (block.runs, 0);

    // The last one: exactly one run with one 0 at time 0.
    block.onPortDisconnected (1, true, valueSignal);
    EXPECT_TRUE (block.isProcessOncePending());
    run();
    run();
    EXPECT_EQ (block.runs, 1);
    ASSERT_EQ (block.receivedOnB.size(), 1u);
    EXPECT_EQ (block.receivedOnB[0].time, 0.0);
    EXPECT_EQ (block.receivedOnB[0].value, 0.0);
    EXPECT_EQ (block.getLastValues()[1], 0.0);

    // Reported again (as the graph may do for an illegal wire): the count stays at 0, nothing owed.
    block.onPortDisconnected (1, true, valueSignal);
    block.onPortDisconnected (1, true, valueSignal);
    EXPECT_EQ (block.getConnectionCount (valuePinB, true), 0);
    EXPECT_FALSE (block.isProcessOncePending());
    run();
    EXPECT_EQ (block.runs, 1);
}

TEST_F (Frame, TheOwedZeroFollowsTheLastEventStillWaitingOnTheInput)
{
    // An event the block has not consumed yet stays first; the 0 comes one sample after it.
    block.getInternalValueBuffer (1)->addEvent (5.0, 30.0);
    block.onPortConnected (1, true, valueSignal);
    block.onPortDisconnected (1, true, valueSignal);
    run();

    ASSERT_EQ (block.receivedOnB.size(), 2u);
    EXPECT_EQ (block.receivedOnB[0].time, 30.0);
    EXPECT_EQ (block.receivedOnB[0].value, 5.0);
    EXPECT_EQ (block.receivedOnB[1].time, 31.0);
    EXPECT_EQ (block.receivedOnB[1].value, 0.0);
    EXPECT_EQ (block.getLastValues()[1], 0.0);
}

TEST_F (Frame, MissingBuffersAndNonFiniteTimesAreHarmless)
{
    // Arrays shorter than the pin counts: the frame, the intake and bypass skip the missing pins.
    MidiBuffers noMidi;
    ValueBuffers noValues;
    io.fillAudio (1.0f);
    test::onAudioThread ([&] { block.processBlock (io.audio, noMidi, noValues); });
    EXPECT_EQ (block.runs, 1);
    EXPECT_EQ (io.audio.getSample (0, 0), 0.5f);
    test::onAudioThread ([&] { block.processBlockBypassed (io.audio, noMidi, noValues); });
    block.setActive (false);
    test::onAudioThread ([&] { block.processBlock (io.audio, noMidi, noValues); });
    EXPECT_EQ (io.audio.getMagnitude (0, 0, 512), 0.0f);
    block.setActive (true);

    // Only events timed inside the block window are taken; the rest are dropped with the
    // graph's buffer, and the last value stays a number.
    constexpr auto inf = std::numeric_limits<double>::infinity();
    io.valueStorage[1].addEvent (1.0, std::numeric_limits<double>::quiet_NaN());
    io.valueStorage[1].addEvent (2.0, -inf);
    io.valueStorage[1].addEvent (3.0, inf);
    io.valueStorage[1].addEvent (4.0, 10.0);
    run();

    ASSERT_EQ (block.receivedOnB.size(), 1u);
    EXPECT_EQ (block.receivedOnB[0].time, 10.0);
    EXPECT_EQ (block.getLastValues()[1], 4.0);
    EXPECT_EQ (io.valueStorage[1].getNumEvents(), 0);
    EXPECT_EQ (block.getInternalValueBuffer (1)->getNumEvents(), 0);
}

TEST_F (Frame, OtherDisconnectionsOweNothing)
{
    struct Case { int index; bool isInput; SignalType type; int globalPin; };
    const Case cases[] = {
        { 0, true,  audioSignal, 0 },
        { 0, true,  midiSignal,  midiPinA },
        { 0, false, valueSignal, valuePinA },
        { 1, false, midiSignal,  midiPinA + 1 },
    };

    for (auto& c : cases)
    {
        block.onPortConnected (c.index, c.isInput, c.type);
        EXPECT_EQ (block.getConnectionCount (c.globalPin, c.isInput), 1);
        block.onPortDisconnected (c.index, c.isInput, c.type);
        EXPECT_EQ (block.getConnectionCount (c.globalPin, c.isInput), 0);
        EXPECT_FALSE (block.isProcessOncePending());
    }

    // Out-of-range pins are ignored.
    block.onPortConnected (900, true, valueSignal);
    block.onPortDisconnected (-5, true, valueSignal);
    block.onPortDisconnected (7, true, valueSignal);
    EXPECT_FALSE (block.isProcessOncePending());

    // Wild indices number no pin at all; nothing is counted anywhere.
    constexpr int huge = std::numeric_limits<int>::max();
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (huge, valueSignal, true), -1);
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (huge, midiSignal, false), -1);
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (-1, audioSignal, true), -1);
    EXPECT_EQ (block.mapPortNumOfTypeToGlobalPortNum (-3, valueSignal, true), -1);
    block.onPortConnected (huge, true, valueSignal);
    block.onPortDisconnected (huge, true, valueSignal);
    block.updatePortConnectionStatus (huge, false, midiSignal, true, true);
    for (int pin = 0; pin < InternalPlugin::maxGlobalPins; ++pin)
    {
        ASSERT_EQ (block.getConnectionCount (pin, true), 0) << pin;
        ASSERT_EQ (block.getActiveConnectionCount (pin, false), 0) << pin;
    }
    EXPECT_FALSE (block.isProcessOncePending());
}

TEST_F (Frame, ActiveConnectionCountsFollowOnlyActivePeers)
{
    block.updatePortConnectionStatus (0, true, valueSignal, true, false);
    EXPECT_EQ (block.getActiveConnectionCount (valuePinA, true), 0);

    block.updatePortConnectionStatus (0, true, valueSignal, true, true);
    block.updatePortConnectionStatus (0, false, midiSignal, true, true);
    EXPECT_EQ (block.getActiveConnectionCount (valuePinA, true), 1);
    EXPECT_EQ (block.getActiveConnectionCount (midiPinA, false), 1);

    for (int i = 0; i < 3; ++i)
        block.updatePortConnectionStatus (0, true, valueSignal, false, true);
    EXPECT_EQ (block.getActiveConnectionCount (valuePinA, true), 0);
    EXPECT_FALSE (block.refreshActive());
}

TEST_F (Frame, TheSingleBufferEntryPointRunsTheMidiFrame)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 0);
    juce::AudioBuffer<float> audio (1, 256);
    audio.clear();
    test::onAudioThread ([&] { block.processBlock (audio, midi); });
    EXPECT_EQ (block.getPinActivity (midiPinA, true), 100.0);
    EXPECT_EQ (block.runs, 0);   // the test block implements the value form only

    block.setActive (false);
    test::onAudioThread ([&] { block.processBlock (audio, midi); });
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (Frame, SteadyStateProcessingDoesNotAllocate)
{
    // Warm-up: first-time work is allowed to allocate.
    run();

    // The counter sees operator new only; JUCE's containers and the value buffers grow with
    // realloc, so the storage of every buffer the frame touches must also stay where it is.
    const auto storageOfEveryBuffer = [this]
    {
        std::vector<const void*> storage;
        for (int i = 0; i < 2; ++i)
        {
            storage.push_back (block.getInternalValueBuffer (i)->getData());
            storage.push_back (block.getInternalMidiBuffer (i)->data.begin());
            storage.push_back (io.valueStorage[(size_t) i].getData());
            storage.push_back (io.midiStorage[(size_t) i].data.begin());
        }
        return storage;
    };

    size_t allocations = 999;
    const auto storageBefore = storageOfEveryBuffer();
    {
        const test::ScopedAllocationCounter counter;
        for (int b = 0; b < 200; ++b)
        {
            io.clearAll();
            for (int e = 0; e < 64; ++e)
            {
                io.valueStorage[0].addEvent ((double) e, (double) (e * 8));
                io.valueStorage[1].addEvent ((double) e, (double) (e * 8));
            }
            // Enough MIDI that a clear which gave storage back would have to grow it again.
            for (int e = 0; e < 64; ++e)
                io.midiStorage[0].addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), e * 8);
            if (b == 100)
            {
                block.setActive (false);
                run (true);
            }
            run();
            block.setActive (true);
        }
        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (storageOfEveryBuffer(), storageBefore);
    EXPECT_EQ (block.getInternalValueBuffer (0)->getAllocated(), InternalPlugin::internalValueBufferDoubles);
    EXPECT_EQ (block.runs, 200);
}

TEST_F (Frame, ConnectionHooksOnTheMessageThreadRaceTheFrameSafely)
{
    // The graph calls the hooks on the message thread while the audio thread runs the frame:
    // every owed 0 reaches a run, none is left behind, nothing else arrives.
    block.setActive (false);
    std::atomic<bool> stop { false };
    std::atomic<int> frames { 0 };

    std::thread audioThread ([&]
    {
        TestBlockIO audioIO;
        while (! stop.load())
        {
            audioIO.clearAll();
            const ScopedAudioThread audioThreadMark;
            block.processBlock (audioIO.audio, audioIO.midi, audioIO.values);
            (void) block.getPinActivity (valuePinB, true);
            frames.fetch_add (1);
        }
    });

    constexpr int rounds = 2000;
    for (int i = 0; i < rounds; ++i)
    {
        block.onPortConnected (1, true, valueSignal);
        block.onPortDisconnected (1, true, valueSignal);

        // Give the audio thread a chance to take it now and then.
        if (i % 50 == 0)
        {
            const int seen = frames.load();
            while (frames.load() < seen + 2) std::this_thread::yield();
        }
    }

    const int seen = frames.load();
    while (frames.load() < seen + 2) std::this_thread::yield();
    stop = true;
    audioThread.join();

    EXPECT_EQ (block.getConnectionCount (valuePinB, true), 0);
    EXPECT_FALSE (block.isProcessOncePending());
    EXPECT_GE (block.runs, 40);
    EXPECT_LE (block.runs, rounds);
    EXPECT_GE ((int) block.receivedOnB.size(), 40);
    EXPECT_LE ((int) block.receivedOnB.size(), rounds);   // several disconnects before a run owe one 0
    EXPECT_EQ (block.getInternalValueBuffer (1)->getNumEvents(), 0);   // none stranded
    for (auto& e : block.receivedOnB)
        ASSERT_EQ (e.value, 0.0);
}

} // namespace internal_plugin_test

namespace internal_plugin_test
{
    /** A value block with more value inputs than the frame keeps staged bits for: it records how
        many events its first and last inputs held in each pass and empties what was staged, as
        value blocks do. */
    struct WideValueBlock : InternalPlugin
    {
        static constexpr int numInputs = 34;

        WideValueBlock() : InternalPlugin ("Wide", 0, 0, numInputs, 0, {}, {}, {}, {}, BusesProperties()) {}

        int getNumValueIns() const override   { return numInputs; }

        void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values) override
        {
            takeInputs (audio, midi, values);
            seen.push_back ({ internalValueBuffers[0]->getNumEvents(), internalValueBuffers[numInputs - 1]->getNumEvents() });
            clearStagedValues();
        }

        std::vector<std::pair<int, int>> seen;   // per pass: events on the first input, on the last
    };
}

TEST (InternalPlugin, StagedValuesLastOnePassOnEveryInputAndTheLastValuesStay)
{
    internal_plugin_test::WideValueBlock block;
    block.prepareToPlay (48000.0, 64);
    block.seen.reserve (3);

    std::vector<ValueBuffer> arriving ((size_t) block.numInputs);
    ValueBuffers values;
    for (auto& b : arriving)
    {
        b.ensureCapacity (64);
        values.add (&b);
    }

    juce::AudioBuffer<float> audio (0, 64);
    MidiBuffers midi;
    const auto pass = [&]
    {
        const ScopedAudioThread audioThread;
        block.processBlock (audio, midi, values);
    };

    arriving.front().addEvent (3.0, 10.0);   // value, sample
    arriving.back().addEvent (5.0, 20.0);
    pass();
    pass();
    arriving.back().addEvent (4.0, -1.0);   // before the block: not taken
    pass();

    using Seen = std::vector<std::pair<int, int>>;
    EXPECT_EQ (block.seen, (Seen { { 1, 1 }, { 0, 0 }, { 0, 0 } }));

    // Past the list's inline room the last values live on the heap: all are kept.
    ASSERT_EQ (block.getLastValues().size(), block.numInputs);
    EXPECT_EQ (block.getLastValues()[0], 3.0);
    EXPECT_EQ (block.getLastValues()[block.numInputs - 1], 5.0);
    EXPECT_EQ (block.getLastValues()[1], 0.0);
}
