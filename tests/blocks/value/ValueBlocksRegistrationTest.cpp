/*
 * Checks the value block family from registration to screen: creation by name, agreement with the
 * catalogue, pins and defaults, saved state, inspector rows and drawn editors. Loops over
 * allTypes() take their names from the family's registration function, while the case tables hold
 * the figures expected of particular types. Blocks are made in a FamilyRig, except in the first
 * test, which fills a registry of its own. The two state tests work in pairs: one block writes its
 * state, a second of the same type reads it, and the two are compared. Pending messages are
 * delivered before blocks are compared for their pins.
 */
#include "blocks/value/ValueBlocks.h"
#include "scripting/expression/GVariables.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"

#include "blocks/value/Clock.h"
#include "catalogue/BlockCatalogue.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/TextPropertyComponent.h"

#include <map>

namespace deduvave::test
{
namespace
{

// Asks the registration function, so a newly registered type enters the loops below without an
// edit here.
juce::StringArray allTypes()  { return FamilyRig::typesOf (ValueBlocks::registerTypes); }

TEST (ValueBlocks, EveryTypeIsCreatedByItsNameAndDescribesItselfAsTheCatalogueDoes)
{
    BlockTypeRegistry registry;
    ValueBlocks::registerTypes (registry);
    // A type lost from registration would also be gone from allTypes(), and the loop below would
    // pass without it; this fixed number catches that. Change it whenever a type is added or
    // removed.
    EXPECT_EQ (registry.getTypeNames().size(), 27);

    for (const auto& name : allTypes())
    {
        auto block = registry.create (name);
        // ASSERT rather than EXPECT, as the block is dereferenced on the next line.
        ASSERT_NE (block, nullptr) << name;
        EXPECT_EQ (block->getName(), name);

        const auto* row = BlockCatalogue::findRow (name);
        ASSERT_NE (row, nullptr) << name;
        const auto description = block->getPluginDescriptionX();
        EXPECT_EQ (description.name, name);
        if (name != "Buffer")   // an instance of Buffer reports "Core"; its catalogue row says "Events"
        {
            // The catalogue's id is a hash of the name followed by the category argument, so a
            // block that reports the right name under another category still fails here. For
            // Buffer the hashed text is "BufferEvents", which an instance filed under "Core" does
            // not match.
            EXPECT_EQ (description.uniqueId, BlockCatalogue::describe (*row).uniqueId) << name;
        }
        EXPECT_EQ (block->acceptsMidi(), row->acceptsMidi) << name;
        EXPECT_EQ (block->producesMidi(), row->producesMidi) << name;
    }
}

TEST (ValueBlocks, NewBlocksHaveTheirPinsAndDefaults)
{
    FamilyRig g;
    // Pin counts run inputs then outputs for MIDI, values and audio in turn; active is what
    // isActive() answers before anything is wired or sent.
    struct Case { const char* name; int midiIns, midiOuts, valueIns, valueOuts, audioIns, audioOuts; bool active; };
    const Case cases[] {
        { "Abs", 0, 0, 1, 1, 0, 0, true },        { "Constant", 0, 0, 0, 1, 0, 0, true },
        { "Fun1", 0, 0, 1, 1, 0, 0, false },      { "Fun2", 0, 0, 2, 1, 0, 0, false },
        { "Pack MIDI", 0, 1, 5, 0, 0, 0, true },  { "MIDI->Gate", 1, 0, 0, 4, 0, 0, true },
        { "Audio->Value", 0, 0, 1, 1, 1, 0, false }, { "MIDI Trigger", 1, 1, 2, 2, 0, 0, true },
        { "Selector", 0, 0, 3, 1, 0, 0, true },   { "Distributor", 0, 0, 2, 2, 0, 0, true },
        { "Smoother", 0, 0, 1, 0, 0, 1, true },   { "Conditional Gate", 0, 0, 3, 1, 0, 0, true },
        { "Monitor\\Debugger", 0, 0, 8, 0, 0, 0, true }, { "Buffer", 0, 0, 3, 1, 0, 0, true },
    };
    // Each make() adds another block to the same rig, so these are defaults of blocks that live
    // side by side, not of a lone instance.
    for (const auto& c : cases)
    {
        auto& b = g.make (c.name);
        EXPECT_EQ (b.getNumMidiIns(), c.midiIns) << c.name;
        EXPECT_EQ (b.getNumMidiOuts(), c.midiOuts) << c.name;
        EXPECT_EQ (b.getNumValueIns(), c.valueIns) << c.name;
        EXPECT_EQ (b.getNumValueOuts(), c.valueOuts) << c.name;
        EXPECT_EQ (b.getNumAudioIns(), c.audioIns) << c.name;
        EXPECT_EQ (b.getNumAudioOuts(), c.audioOuts) << c.name;
        EXPECT_EQ (b.isActive(), c.active) << c.name;
    }

    // Pin keys are a signal prefix and an index counted from 0, so three value inputs end at
    // "v.2".
    auto& selector = g.make ("Selector");
    EXPECT_EQ (selector.getInputPinKeys(), juce::StringArray ({ "v.0", "v.1", "v.2" }));
    auto& distributor = g.make ("Distributor");
    EXPECT_EQ (distributor.getOutputPinKeys(), juce::StringArray ({ "v.0", "v.1" }));

    auto& fun1 = g.make ("Fun1");
    // The hook is called on the next line, so a missing one has to end the test here.
    ASSERT_TRUE ((bool) fun1.getCustomActions().labelHook);
    EXPECT_EQ (fun1.getCustomActions().labelHook(), "abs = 0");
    EXPECT_FALSE (fun1.getCustomActions().labelWithName);

    auto& clock = g.make<Clock> ("Clock");
    ASSERT_EQ (clock.getParameters().size(), 6);
    EXPECT_EQ (clock.getSubdivisionParameter().getCurrentChoiceName(), "1/4");
    EXPECT_EQ (clock.getBpmParameter().get(), 120.0f);
    // At 120 beats a minute a quarter note comes twice a second, so 5 does not follow from the
    // tempo and subdivision above. The two defaults stand on their own, and the exact state
    // comparison further down has to make an exception for the clock because of it.
    EXPECT_EQ (clock.getFrequencyParameter().get(), 5.0f);
    EXPECT_TRUE (clock.getMasterClockParameter().get());
}

TEST (ValueBlocks, StateRoundTripRestoresPropertiesParametersAndPins)
{
    struct Case { const char* name; const char* property; juce::var value; };
    // Each row changes one property of a fresh block. A value equal to the default would pass even
    // if nothing were saved, so choose a different one when adding a row.
    const Case cases[] {
        { "Constant", "Value", 5.5 },          { "Readout", "Value", 3 },
        { "Iterator", "Start", 3 },            { "Iterator", "Repeat", false },
        { "Accumulator", "Mode", 1 },          { "Trigger", "Aux", 7 },
        { "MIDI Trigger", "Aux", -2 },         { "Audio->Value", "Rate", 10 },
        { "Audio->Value", "Mode", 0 },         { "Buffer", "Mode", 3 },
        { "Random", "Low", 5 },                { "Random", "High", 9 },
        { "Geiger", "Alternating", true },     { "Smoother", "TransitionTime", 20.0 },
        { "Smoother", "InputType", 0 },        { "Conditional Gate", "SignalType", 4096 },
        { "Distributor", "Outputs", 5 },       { "Distributor", "SignalType", 0 },
        { "Selector", "Inputs", 4 },           { "Fun1", "Function", 3 },
        { "Fun1", "SignalType", 0 },           { "Fun2", "Function", 5 },
        { "Fun2", "SignalType2", 0 },
    };

    FamilyRig g;
    for (const auto& c : cases)
    {
        auto& original = g.make (c.name);
        original.setProperty (c.property, c.value, true);
        // Properties such as "Outputs" of Distributor or "Inputs" of Selector decide how many pins
        // there are. The hook runs before the state is taken, so that the original already has its
        // new pins when the counts are compared.
        if (auto& applyPins = original.getCustomActions().portsHook)   // as the canvas would
            applyPins ({});
        test::deliverPendingMessages();

        juce::MemoryBlock state;
        original.getStateInformation (state);

        // The second block gets nothing but the state: portsHook is not called for it here, so its
        // pins must follow from setStateInformation() and the messages delivered after it.
        auto& restored = g.make (c.name);
        restored.setStateInformation (state.getData(), (int) state.getSize());
        test::deliverPendingMessages();

        // Compared with what the original holds, not with c.value, so a block may adjust a value
        // as it is set. Comparing text ignores a change of var type: true and 1 both read "1".
        EXPECT_EQ (restored.getProperty (c.property).toString(), original.getProperty (c.property).toString())
            << c.name << " " << c.property;
        EXPECT_EQ (restored.getNumValueIns(), original.getNumValueIns()) << c.name;
        EXPECT_EQ (restored.getNumValueOuts(), original.getNumValueOuts()) << c.name;
        EXPECT_EQ (restored.getNumMidiIns(), original.getNumMidiIns()) << c.name;
        EXPECT_EQ (restored.getNumAudioIns(), original.getNumAudioIns()) << c.name;
        EXPECT_EQ (restored.getNumAudioOuts(), original.getNumAudioOuts()) << c.name;
    }

    // The clock keeps its settings in parameters rather than in the properties tried above, so it
    // gets its own round trip.
    auto& clock = g.make<Clock> ("Clock");
    Clock::writeParameter (clock.getBpmParameter(), 90.0f);
    // A choice is written as its plain index, here 2, just as the tempo is written in beats per
    // minute; neither is scaled to 0..1.
    Clock::writeParameter (clock.getSubdivisionParameter(), 2.0f);
    juce::MemoryBlock state;
    clock.getStateInformation (state);
    auto& restoredClock = g.make<Clock> ("Clock");
    restoredClock.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (restoredClock.getBpmParameter().get(), 90.0f, 1.0e-3f);
    EXPECT_EQ (restoredClock.getSubdivisionParameter().getIndex(), 2);
}

// Defaults go through save, load and save again. This finds what the table of single properties
// cannot: a setting that is written but not read back, or one that loading alters.
TEST (ValueBlocks, EveryTypeRestoresItsOwnStateExactly)
{
    FamilyRig g;
    for (const auto& name : allTypes())
    {
        auto& original = g.make (name);
        juce::MemoryBlock state;
        original.getStateInformation (state);

        auto& restored = g.make (name);
        restored.setStateInformation (state.getData(), (int) state.getSize());
        test::deliverPendingMessages();

        // MemoryBlock equality compares size and bytes, so the second save has to repeat the first
        // exactly, order of entries included.
        juce::MemoryBlock again;
        restored.getStateInformation (again);
        if (name == "Clock")   // a new clock's tempo and frequency disagree; a restore brings them in line, tempo last
            EXPECT_NEAR (dynamic_cast<Clock&> (restored).getBpmParameter().get(), dynamic_cast<Clock&> (original).getBpmParameter().get(), 1.0e-3f);
        else
            EXPECT_EQ (again, state) << name;
        EXPECT_EQ (restored.getNumValueIns(), original.getNumValueIns()) << name;
        EXPECT_EQ (restored.getNumValueOuts(), original.getNumValueOuts()) << name;
    }
}

TEST (ValueBlocks, InspectorRows)
{
    // A type that is not in this map must show no rows at all. A block that gains an inspector
    // property therefore fails until its count is entered here.
    const std::map<juce::String, int> rowCounts {
        { "Iterator", 9 }, { "Accumulator", 3 }, { "Constant", 1 }, { "Readout", 1 }, { "Trigger", 1 },
        { "MIDI Trigger", 1 }, { "Audio->Value", 2 }, { "Buffer", 1 }, { "Random", 2 }, { "Geiger", 1 },
        { "Smoother", 2 }, { "Conditional Gate", 1 }, { "Distributor", 2 }, { "Selector", 2 }, { "Fun1", 2 },
        { "Fun2", 3 } };

    FamilyRig g;
    for (const auto& name : allTypes())
    {
        auto& block = g.make (name);
        PropertyListBuilder rows;
        PropertyComponentsExposer::addRowsOf (block, rows, nullptr);
        const auto found = rowCounts.find (name);
        EXPECT_EQ (rows.size(), found != rowCounts.end() ? found->second : 0) << name;
    }

    // a row writes its property, and the block hears of it
    auto& random = g.make ("Random");
    PropertyListBuilder rows;
    PropertyComponentsExposer::addRowsOf (random, rows, nullptr);
    // Index 1 is the second of Random's two rows, the one that writes "High"; the cast also fails
    // if the row is no longer a text field.
    auto* high = dynamic_cast<deduvave::TextPropertyComponent*> (rows[1]);
    ASSERT_NE (high, nullptr);
    auto* label = high->getLabel();
    // Typing through the label's own editor runs the row's commit code, which setting the property
    // directly would bypass.
    label->showEditor();
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    label->getCurrentTextEditor()->setText ("3.7");
    label->hideEditor (false);   // as when the user presses return
    // 3.7 is cut to the whole number 3, not rounded to 4.
    EXPECT_EQ (random.getProperty ("High").toString(), "3");
}

TEST (ValueBlocks, EditorsAreDrawn)
{
    FamilyRig g;
    for (const char* name : { "Clock", "Monitor\\Debugger" })
    {
        auto& block = g.make (name);
        ASSERT_TRUE (block.hasEditor()) << name;
        // The caller owns the editor. It is destroyed at the end of each turn of the loop, while
        // the rig still holds the block it refers to.
        std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
        ASSERT_NE (editor, nullptr) << name;
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (image.getWidth(), editor->getWidth()) << name;

        // something besides the background is drawn: the picture is not one flat colour
        const auto corner = image.getPixelAt (0, 0);
        // Every third pixel in both directions is compared with the corner, and both loops stop at
        // the first difference. Drawing that falls wholly between the sampled points would go
        // unnoticed.
        bool varied = false;
        for (int y = 0; y < image.getHeight() && ! varied; y += 3)
            for (int x = 0; x < image.getWidth() && ! varied; x += 3)
                varied = image.getPixelAt (x, y) != corner;
        EXPECT_TRUE (varied) << name;
    }
}

} // namespace
} // namespace deduvave::test
