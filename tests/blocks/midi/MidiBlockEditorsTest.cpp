/*
 * Opens the editors of the MIDI blocks and checks their layout, that a control writes its
 * parameter, and that a parameter changed elsewhere reaches the control. The two directions differ
 * in timing: control changes are sent synchronously and can be checked at once, while changes from
 * the block arrive by a refresh, so the tests run the message loop with pumpUntil until they show.
 * Controls are mostly found by type or text among the editor's direct children, which makes the
 * child order part of what is tested. The block outlives its editor in each test, and the fixture
 * clears the shared look-and-feel objects afterwards.
 */
#include "blocks/midi/MIDIChFilter.h"
#include "blocks/midi/MIDIChModifier.h"
#include "blocks/midi/MIDIGate.h"
#include "blocks/midi/MIDIPatchbay.h"
#include "blocks/midi/MidiSwitch.h"
#include "blocks/midi/MidiSwitchEditor.h"
#include "blocks/midi/MIDINotesFilter.h"
#include "blocks/midi/MIDITypeFilter.h"
#include "blocks/midi/MIDIVelocityAmp.h"
#include "blocks/midi/MIDIZones.h"
#include "blocks/midi/NoteRangeRow.h"
#include "blocks/midi/SimpleToggleButton.h"
#include "blocks/midi/VerticalToggleButton.h"
#include "inspector/RangeSlider.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

using test::deliverPendingMessages;
using test::pumpUntil;

// Collects the direct children of the given type in child order, so an index into the result
// stands for a row or a column. Derived types match as well, and children of children are not
// searched.
template <typename Type>
std::vector<Type*> childrenOf (juce::Component& parent)
{
    std::vector<Type*> found;
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);
    return found;
}

// Sliders that are not range sliders.
std::vector<juce::Slider*> plainSliders (juce::Component& parent)
{
    std::vector<juce::Slider*> found;
    // The cast in childrenOf lets derived sliders through, so range sliders turn up here and have
    // to be sifted out.
    for (auto* s : childrenOf<juce::Slider> (parent))
        if (dynamic_cast<RangeSlider*> (s) == nullptr)
            found.push_back (s);
    return found;
}

// Finds a direct child label by its exact text, or returns null. If several labels share the text,
// the first in child order is returned, so a match does not identify a row when rows read alike.
juce::Label* labelWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* label : childrenOf<juce::Label> (parent))
        if (label->getText() == text)
            return label;
    return nullptr;
}

// Paints offscreen and checks that something other than the background came out.
void expectPaints (juce::Component& editor)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    // Ends only this helper on failure; the calling test goes on.
    ASSERT_EQ (image.getWidth(), editor.getWidth());
    // The top left pixel stands for the background. One sampled pixel that differs from it is
    // enough, and the loops stop there; looking at every second pixel each way keeps the scan
    // short.
    const auto corner = image.getPixelAt (0, 0);
    bool varied = false;
    for (int y = 0; y < image.getHeight() && ! varied; y += 2)
        for (int x = 0; x < image.getWidth() && ! varied; x += 2)
            varied = image.getPixelAt (x, y) != corner;
    EXPECT_TRUE (varied);
}

// Cleans up the look-and-feel objects that the editors share. It relies on the editors being
// locals of the test body, so they are gone before TearDown runs.
struct EditorFixture : ::testing::Test
{
    void TearDown() override
    {
        // Queued messages are run first, while the shared look-and-feel objects still exist; only
        // then are these deleted. Deleting them also lets the next test start without leftovers.
        deliverPendingMessages();
        VerticalToggleButton::deleteInstance();
        SimpleToggleButton::deleteInstance();
    }
};

using MidiBlockEditors = EditorFixture;

TEST_F (MidiBlockEditors, ChannelFilterShowsSixteenSwitchesAndWritesThem)
{
    MIDIChFilter block;
    // Channel 10 is switched off before the editor exists, so one button must differ from the
    // others after the refresh.
    block.channels[9]->setValueNotifyingHost (0.0f);
    // Declared after the block and therefore destroyed before it, as JUCE requires of an editor
    // and its processor. The other tests keep the same order.
    std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
    ASSERT_TRUE (block.hasEditor());
    EXPECT_EQ (editor->getWidth(), 360);
    EXPECT_EQ (editor->getHeight(), 50);

    const auto buttons = childrenOf<juce::ToggleButton> (*editor);
    ASSERT_EQ (buttons.size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (buttons[(size_t) i]->getButtonText(), juce::String (i + 1));
        EXPECT_EQ (buttons[(size_t) i]->getBounds(), juce::Rectangle<int> (5 + 22 * i, 5, 20, 35));
        EXPECT_EQ (&buttons[(size_t) i]->getLookAndFeel(), VerticalToggleButton::instance);
        EXPECT_FALSE (buttons[(size_t) i]->getToggleState()) << "off until the first refresh";
    }

    // Button 0 turning on shows that the refresh has run. The next two checks read other buttons
    // without waiting again, so they also need the one refresh to cover the whole row.
    ASSERT_TRUE (pumpUntil ([&] { return buttons[0]->getToggleState(); }));
    EXPECT_FALSE (buttons[9]->getToggleState());
    EXPECT_TRUE (buttons[15]->getToggleState());

    // With sendNotificationSync the listeners run inside this call, so the parameter can be read
    // on the next line without running the message loop.
    buttons[2]->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (block.channels[2]->get());
    buttons[9]->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (block.channels[9]->get());

    expectPaints (*editor);
}

TEST_F (MidiBlockEditors, ChannelRemapShowsSixteenSlidersAndWritesTargets)
{
    MIDIChModifier block;
    // The host side takes normalised values: 10 in the range 1..16 becomes 9/15 = 0.6.
    block.channels[2]->setValueNotifyingHost (block.channels[2]->convertTo0to1 (10.0f));
    std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
    EXPECT_EQ (editor->getWidth(), 240);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_EQ (&editor->getLookAndFeel(), VerticalToggleButton::instance);

    const auto sliders = plainSliders (*editor);
    ASSERT_EQ (sliders.size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        const auto n = juce::String (i + 1);
        EXPECT_EQ (sliders[(size_t) i]->getBounds(), juce::Rectangle<int> (50, 5 + 24 * i, 180, 20));
        // This includes the third slider, which still shows 3 although its parameter is already
        // 10.
        EXPECT_EQ (sliders[(size_t) i]->getValue(), i + 1) << "1..16 until the first refresh";
        EXPECT_EQ (sliders[(size_t) i]->getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (sliders[(size_t) i]->getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (sliders[(size_t) i]->getInterval(), 1.0);
        EXPECT_EQ (sliders[(size_t) i]->getMaximum(), 16.0);
        // The caption is found by its text and then must be attached to the slider of the same
        // row, which ties the two orders together.
        auto* label = labelWithText (*editor, "Ch " + n);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getName(), "Ch" + n);
        EXPECT_EQ (label->getAttachedComponent(), sliders[(size_t) i]);
        EXPECT_TRUE (label->isAttachedOnLeft());
    }

    ASSERT_TRUE (pumpUntil ([&] { return sliders[2]->getValue() == 10.0; }));

    // The fifth slider sets where channel 5 goes, so index 4 must now hold 7.
    sliders[4]->setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (block.channels[4]->get(), 7);

    expectPaints (*editor);
}

TEST_F (MidiBlockEditors, TypeFilterRowsToggleAndLayout)
{
    MIDITypeFilter block;
    std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
    EXPECT_EQ (editor->getWidth(), 500);
    EXPECT_EQ (editor->getHeight(), 180);

    const auto sliders = childrenOf<RangeSlider> (*editor);
    ASSERT_EQ (sliders.size(), 3u);
    const char* captions[] { "Channel range", "Data 1 range", "Data 2 range" };
    const char* values[] { "1:16", "0:127", "0:127" };
    // Lets queued messages run before the value labels are looked up by their text.
    deliverPendingMessages();

    for (int r = 0; r < 3; ++r)
    {
        // Rows are 40 high and start at 10, giving 10, 50 and 90. The toggle checked further down
        // follows at 130.
        const int y = 10 + 40 * r;
        EXPECT_EQ (sliders[(size_t) r]->getBounds(), juce::Rectangle<int> (90, y, 300, 40));
        auto* caption = labelWithText (*editor, captions[r]);
        ASSERT_NE (caption, nullptr);
        EXPECT_EQ (caption->getAttachedComponent(), sliders[(size_t) r]);
        EXPECT_TRUE (caption->isAttachedOnLeft());
        auto* value = labelWithText (*editor, values[r]);
        ASSERT_NE (value, nullptr) << values[r];
        EXPECT_EQ (value->getJustificationType(), juce::Justification::centred);
        // Only the channel row has a text of its own. Both data rows read "0:127", so the lookup
        // returns the same label for them and its position would say nothing about the row.
        if (r == 0)
        {
            EXPECT_EQ (value->getBounds(), juce::Rectangle<int> (390, y, 80, 40));
        }
    }
    EXPECT_EQ (sliders[0]->getMinimum(), 1.0);
    EXPECT_EQ (sliders[0]->getMaximum(), 16.0);
    EXPECT_EQ (sliders[0]->getMaxValue(), 16.0);
    EXPECT_EQ (sliders[2]->getMaximum(), 127.0);

    const auto toggles = childrenOf<juce::ToggleButton> (*editor);
    ASSERT_EQ (toggles.size(), 1u);
    EXPECT_EQ (toggles[0]->getButtonText(), "\"All but\" mode");
    EXPECT_EQ (toggles[0]->getBounds(), juce::Rectangle<int> (90, 130, 400, 30));

    // First the toggle writes the parameter, then the parameter is set back from outside and the
    // toggle must follow. The second half needs the message loop, the first does not.
    toggles[0]->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (block.allButMode->get());
    block.allButMode->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return ! toggles[0]->getToggleState(); }));

    expectPaints (*editor);
}

TEST_F (MidiBlockEditors, NotesFilterRowsReadNoteNames)
{
    MIDINotesFilter block;
    std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
    EXPECT_EQ (editor->getWidth(), 450);
    EXPECT_EQ (editor->getHeight(), 400);
    deliverPendingMessages();

    const auto sliders = childrenOf<RangeSlider> (*editor);
    ASSERT_EQ (sliders.size(), 16u);
    // The first and last rows stand for all sixteen, as the spacing is even: 5 + 24 * 15 = 365
    // puts the last one at the foot of the 400 high editor.
    for (int i : { 0, 15 })
    {
        const int y = 5 + 24 * i;
        auto* caption = labelWithText (*editor, "From Ch " + juce::String (i + 1));
        ASSERT_NE (caption, nullptr);
        EXPECT_EQ (caption->getName(), "Ch" + juce::String (i + 1));
        EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (5, y, 100, 20));
        EXPECT_EQ (sliders[(size_t) i]->getBounds(), juce::Rectangle<int> (110, y, 245, 20));
    }
    // All sixteen readouts have the same text at the start, so they are counted rather than looked
    // up. The full range 0 to 127 reads "C-2:G8" in note names.
    int defaults = 0;
    for (auto* label : childrenOf<juce::Label> (*editor))
        if (label->getText() == "C-2:G8")
        {
            ++defaults;
            EXPECT_EQ (label->getX(), 360);
            EXPECT_EQ (label->getWidth(), 80);
        }
    EXPECT_EQ (defaults, 16);

    // A change made elsewhere reaches the thumbs.
    block.minimums[2]->setValueNotifyingHost (block.minimums[2]->convertTo0to1 (60.0f));
    // Only the lower thumb is checked; the parameter was set to 60 through its normalised value,
    // 60/127.
    EXPECT_TRUE (pumpUntil ([&] { return sliders[2]->getMinValue() == 60.0; }));

    expectPaints (*editor);
}

TEST_F (MidiBlockEditors, ZonesRowsEnableWithTheirSwitch)
{
    MIDIZones block;
    std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
    EXPECT_EQ (editor->getWidth(), 480);
    EXPECT_EQ (editor->getHeight(), 400);
    deliverPendingMessages();

    const auto sliders = childrenOf<RangeSlider> (*editor);
    const auto toggles = childrenOf<juce::ToggleButton> (*editor);
    ASSERT_EQ (sliders.size(), 16u);
    ASSERT_EQ (toggles.size(), 16u);

    for (int i : { 0, 7 })
    {
        const int y = 5 + 24 * i;
        auto* caption = labelWithText (*editor, "To Ch " + juce::String (i + 1));
        ASSERT_NE (caption, nullptr);
        EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (5, y, 60, 20));
        EXPECT_EQ (sliders[(size_t) i]->getBounds(), juce::Rectangle<int> (75, y, 245, 20));
        EXPECT_EQ (toggles[(size_t) i]->getBounds(), juce::Rectangle<int> (410, y, 24, 20));
        EXPECT_TRUE (toggles[(size_t) i]->getButtonText().isEmpty());
    }
    // Only the first zone starts active. The fourth stands for the others: its switch is off and
    // its range slider is disabled to match.
    EXPECT_TRUE (toggles[0]->getToggleState());
    EXPECT_TRUE (sliders[0]->isEnabled());
    EXPECT_FALSE (toggles[3]->getToggleState());
    EXPECT_FALSE (sliders[3]->isEnabled());
    // Sixteen rows may share this text, and the lookup returns the first. The expected y of 5 is
    // that of the first row.
    auto* value = labelWithText (*editor, "C-2:G8");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getBounds(), juce::Rectangle<int> (320, 5, 80, 20));

    // One synchronous click has to do two things: write the parameter and enable the slider of
    // that row, with no refresh in between.
    toggles[3]->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (block.actives[3]->get());
    EXPECT_TRUE (sliders[3]->isEnabled());

    block.actives[0]->setValueNotifyingHost (0.0f);
    // Waits for both effects together, since a switch that went off while its slider stayed
    // enabled would be only half a refresh.
    EXPECT_TRUE (pumpUntil ([&] { return ! toggles[0]->getToggleState() && ! sliders[0]->isEnabled(); }));

    expectPaints (*editor);
}

TEST_F (MidiBlockEditors, VelocityAmplifierLayoutAndRefresh)
{
    MIDIVelocityAmp block;
    std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
    EXPECT_EQ (editor->getWidth(), 560);
    EXPECT_EQ (editor->getHeight(), 120);
    EXPECT_FALSE (editor->isResizable());
    deliverPendingMessages();

    const auto range = childrenOf<RangeSlider> (*editor);
    // The factor is the only slider with a single thumb here, so leaving out range sliders singles
    // it out.
    const auto factor = plainSliders (*editor);
    const auto toggles = childrenOf<juce::ToggleButton> (*editor);
    ASSERT_EQ (range.size(), 1u);
    ASSERT_EQ (factor.size(), 1u);
    ASSERT_EQ (toggles.size(), 2u);

    EXPECT_EQ (range[0]->getBounds(), juce::Rectangle<int> (150, 10, 300, 40));
    EXPECT_EQ (factor[0]->getBounds(), juce::Rectangle<int> (150, 50, 400, 40));
    EXPECT_EQ (factor[0]->getValue(), 1.0);
    EXPECT_EQ (factor[0]->getMaximum(), 10.0);
    EXPECT_EQ (factor[0]->getInterval(), 0.01);
    EXPECT_EQ (factor[0]->getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (factor[0]->getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (factor[0]->getTextBoxWidth(), 100);
    EXPECT_TRUE (factor[0]->isTextBoxEditable()) << "the factor can be typed in";
    EXPECT_EQ (toggles[0]->getButtonText(), "Include Note Off messages");
    EXPECT_EQ (toggles[0]->getBounds(), juce::Rectangle<int> (5, 90, 200, 30));
    EXPECT_EQ (toggles[1]->getButtonText(), "Include messages with 0 velocity");
    EXPECT_EQ (toggles[1]->getBounds(), juce::Rectangle<int> (205, 90, 200, 30));

    auto* rangeValue = labelWithText (*editor, "0:127");
    ASSERT_NE (rangeValue, nullptr);
    EXPECT_EQ (rangeValue->getBounds(), juce::Rectangle<int> (450, 10, 100, 40));
    ASSERT_NE (labelWithText (*editor, "Velocity remapping range"), nullptr);
    ASSERT_NE (labelWithText (*editor, "Velocity amplification"), nullptr);

    // Synchronous writes again, checked in the factor's own units of 0 to 10.
    factor[0]->setValue (2.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (block.velocityAmp->get(), 2.5f);
    toggles[1]->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (block.includeZeros->get());

    // Both switches changed elsewhere: one is mended per refresh, both within two.
    block.includeNoteOffs->setValueNotifyingHost (1.0f);
    block.includeZeros->setValueNotifyingHost (0.0f);
    block.velocityAmp->setValueNotifyingHost (block.velocityAmp->convertTo0to1 (4.0f));
    // All three must hold at the same moment. Testing them one after the other could read a switch
    // that has not had its turn yet.
    EXPECT_TRUE (pumpUntil ([&] { return toggles[0]->getToggleState() && ! toggles[1]->getToggleState()
                                         && factor[0]->getValue() == 4.0; }));

    expectPaints (*editor);
}

TEST (NoteRangeRow, NoteNamesWithSharpsAndMiddleCInOctaveThree)
{
    struct Case { double value; const char* name; };
    // With twelve notes to an octave and the lowest octave numbered -2, 60 is 5 * 12 and gives C
    // in octave 3, and 127 is 10 * 12 + 7 and gives G in octave 8. A fraction is cut off, not
    // rounded, so 60.9 is still C3. Values outside 0..127 give an empty text.
    const Case cases[] { { 60.0, "C3" }, { 0.0, "C-2" }, { 127.0, "G8" }, { 61.0, "C#3" },
                         { 60.9, "C3" }, { -1.0, "" }, { 128.0, "" } };
    for (auto& c : cases)
        EXPECT_EQ (NoteRangeRow::noteName (c.value), c.name) << c.value;
}

TEST_F (MidiBlockEditors, GateEditorShowsCcUntilItsFirstTickThenFollowsAndWritesTheCondition)
{
    MIDIGate gate;
    // Both values differ from the defaults and are set before the editor opens, so they can reach
    // it only from the gate's condition.
    gate.condition.status().setValueNotifyingHost (gate.condition.status().convertTo0to1 (13.0f));   // channel pressure
    gate.condition.data1Max().setValueNotifyingHost (gate.condition.data1Max().convertTo0to1 (99.0f));
    std::unique_ptr<juce::AudioProcessorEditor> editor (gate.createEditor());
    ASSERT_EQ (editor->getBounds().getWidth(), 400);
    ASSERT_EQ (editor->getHeight(), 150);

    auto boxes = childrenOf<juce::ComboBox> (*editor);
    auto ranges = childrenOf<RangeSlider> (*editor);
    auto channels = plainSliders (*editor);
    ASSERT_EQ (boxes.size(), 1u);
    ASSERT_EQ (ranges.size(), 2u);
    ASSERT_EQ (channels.size(), 1u);
    // The box ids equal the status values of the condition, which are the upper nibble of the MIDI
    // status byte: 11 is 0xB, control change, and 13 is 0xD, channel pressure.
    EXPECT_EQ (boxes[0]->getSelectedId(), 11) << "\"CC\" until the first tick";
    EXPECT_EQ (boxes[0]->getBounds(), juce::Rectangle<int> (100, 20, 120, 24));
    EXPECT_EQ (ranges[0]->getBounds(), juce::Rectangle<int> (100, 80, 230, 24));

    ASSERT_TRUE (pumpUntil ([&] { return boxes[0]->getSelectedId() == 13; }));
    EXPECT_FALSE (ranges[1]->isVisible()) << "one data byte: the second range is hidden";
    // Waits separately from the box, so the test does not depend on both being updated in the same
    // tick.
    ASSERT_TRUE (pumpUntil ([&] { return (int) ranges[0]->getMaxValue() == 99; }));

    // The readout's text changes during the test, so it is found by its place beside the first
    // range instead.
    juce::Label* readout = nullptr;
    for (auto* label : childrenOf<juce::Label> (*editor))
        if (label->getBounds() == juce::Rectangle<int> (340, 80, 60, 24))
            readout = label;
    ASSERT_NE (readout, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return readout->getText() == "0:99"; })) << readout->getText();

    channels[0]->setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (gate.condition.channel().get(), 7);
    // 9 is note on, which has two data bytes, so the second range must come back within this same
    // call.
    boxes[0]->setSelectedId (9, juce::sendNotificationSync);
    EXPECT_EQ (gate.condition.status().get(), 9);
    EXPECT_TRUE (ranges[1]->isVisible());
}

TEST_F (MidiBlockEditors, SwitchEditorsHaveTwoColumnsUnderTheirHeadings)
{
    // make returns a new block that the caller owns; a and b are the headings expected over the
    // two columns.
    struct Case { std::function<InternalPlugin*()> make; const char* a; const char* b; };
    const Case cases[] { { [] { return new Switch1_2(); }, "Out 1 switch", "Out 2 switch" },
                         { [] { return new Switch2_1(); }, "In 1 switch", "In 2 switch" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.a);
        std::unique_ptr<InternalPlugin> block (c.make());
        std::unique_ptr<juce::AudioProcessorEditor> editor (block->createEditor());
        // The columns and headings are members of MidiSwitchEditor, so the checks below can name
        // them directly instead of searching the children.
        auto* switchEditor = dynamic_cast<MidiSwitchEditor*> (editor.get());
        ASSERT_NE (switchEditor, nullptr);
        EXPECT_EQ (editor->getWidth(), 640);
        EXPECT_EQ (editor->getHeight(), 200);
        EXPECT_EQ (switchEditor->headingA.getText(), c.a);
        EXPECT_EQ (switchEditor->headingB.getText(), c.b);
        EXPECT_EQ (switchEditor->headingB.getBounds(), juce::Rectangle<int> (440, 20, 200, 32));
        EXPECT_EQ (switchEditor->columnB.channel.getBounds(), juce::Rectangle<int> (434, 100, 181, 24));
        EXPECT_EQ (switchEditor->columnA.data2Readout.getBounds(), juce::Rectangle<int> (240, 160, 60, 24));

        // Column B writes condition B only.
        switchEditor->columnB.kind.setSelectedId (12, juce::sendNotificationSync);
        switchEditor->columnB.channel.setValue (16.0, juce::sendNotificationSync);
        // Parameters 0 to 5 belong to condition A and 6 to 11 to condition B, so 0 and 6 are the
        // two status values and 7 is the channel of B. A must still hold its default of 11.
        auto* typedA = dynamic_cast<juce::AudioParameterInt*> (block->getParameters()[0]);
        auto* typedB = dynamic_cast<juce::AudioParameterInt*> (block->getParameters()[6]);
        auto* channelB = dynamic_cast<juce::AudioParameterInt*> (block->getParameters()[7]);
        EXPECT_EQ (typedA->get(), 11);
        EXPECT_EQ (typedB->get(), 12);
        EXPECT_EQ (channelB->get(), 16);
        // 12 is program change, which has a single data byte. The second slider and its caption
        // disappear while the readout stays visible; column A is still on control change with two
        // data bytes and keeps its slider.
        EXPECT_FALSE (switchEditor->columnB.data2.isVisible());
        EXPECT_FALSE (switchEditor->columnB.data2Caption.isVisible());
        EXPECT_TRUE (switchEditor->columnB.data2Readout.isVisible());
        EXPECT_TRUE (switchEditor->columnA.data2.isVisible());
    }
}

TEST_F (MidiBlockEditors, PatchbayTogglesFollowAndWriteTheirCrosspoints)
{
    MIDIPatchbay4 patchbay;
    // Goes through the base class, where getValue and setValue are public in JUCE, and works with
    // normalised values.
    const auto crosspoint = [&] (int k) -> juce::AudioProcessorParameter& { return *patchbay.crosspoints[(size_t) k]; };
    // Crosspoint 1 joins input 1 to output 2 and is off by default, so a tick there can come only
    // from this value.
    crosspoint (1).setValue (0.5f);   // from outside the editor: counts as on
    std::unique_ptr<juce::AudioProcessorEditor> editor (patchbay.createEditor());
    EXPECT_EQ (editor->getWidth(), 155);
    EXPECT_EQ (&editor->getLookAndFeel(), SimpleToggleButton::instance);

    auto toggles = childrenOf<juce::ToggleButton> (*editor);
    ASSERT_EQ (toggles.size(), 16u);
    // Index 5 is the second toggle of the second row, which checks the spacing in both directions
    // at once.
    EXPECT_EQ (toggles[5]->getBounds(), juce::Rectangle<int> (64, 34, 30, 30));
    EXPECT_FALSE (toggles[0]->getToggleState()) << "unticked until the first tick";

    ASSERT_TRUE (pumpUntil ([&] { return toggles[0]->getToggleState(); }));
    // In a 4x4 grid the diagonal has the indices 0, 5, 10 and 15, the multiples of 5. Crosspoint 1
    // is added by the 0.5 set above.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ (toggles[(size_t) k]->getToggleState(), k == 1 || k % 5 == 0) << k;

    // triggerClick() only posts the click, so the messages have to be delivered before the
    // parameters are read. Toggle 2 was off and goes on, toggle 0 was on and goes off, which
    // covers both directions.
    toggles[2]->triggerClick();
    toggles[0]->triggerClick();
    test::deliverPendingMessages();
    EXPECT_EQ (crosspoint (2).getValue(), 1.0f);
    EXPECT_EQ (crosspoint (0).getValue(), 0.0f);
}

} // namespace
} // namespace deduvave
