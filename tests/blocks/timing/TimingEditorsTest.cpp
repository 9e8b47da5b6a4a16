// The timing blocks' editors, offscreen: built from their blocks, drawn, and used as a person
// would (clicks and typed keys). A sheet of all of them is written to build/look/.
#include "blocks/timing/MIDINRPN.h"
#include "blocks/timing/MIDISendMessage.h"
#include "blocks/timing/TimingRig.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "look/LookTestSupport.h"

namespace deduvave::test
{
namespace
{

juce::Button* buttonWithText (juce::Component& root, const juce::String& text)
{
    for (auto* b : allOf<juce::Button> (root))
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}

/** A real click in the middle of a component: press and release through its mouse handlers. */
void click (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent down (source, centre, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &c, &c, now, centre, now, 1, false);
    const juce::MouseEvent up (source, centre, {}, 1.0f, 0, 0, 0, 0, &c, &c, now, centre, now, 1, false);
    c.mouseDown (down);
    c.mouseUp (up);
}

/** Keys typed into a field, then the field's (asynchronous) change message delivered: waited
    for, not for a time a loaded machine may miss. */
void type (juce::TextEditor& field, const juce::String& keys)
{
    for (auto c : keys)
        field.keyPressed (juce::KeyPress (c, {}, c));
    deliverPendingMessages();
}

/** A text set as a paste would, then its change message delivered. */
void enter (juce::TextEditor& field, const juce::String& text)
{
    field.setText (text);
    // The change message is posted: wait for it rather than for a time a loaded machine may miss.
    deliverPendingMessages();
}

struct Shot
{
    juce::String name;
    juce::Image image;
};

TEST (TimingEditors, EveryEditorIsBuiltAndDrawnAndTheSheetIsWritten)
{
    struct Expected { const char* type; int width, height; };
    const Expected editors[] { { "MIDI Program", 400, 200 }, { "MIDI Send Message", 400, 240 }, { "MIDI (N)RPN", 280, 240 },
                               { "MIDI Clock", 400, 164 }, { "MIDI Transport", 480, 120 }, { "MIDI Delay", 400, 50 },
                               { "Time Display", 350, 280 }, { "MIDI Player", 400, 240 }, { "MIDI Keyboard", 600, 160 }, { "MIDI SysEx Operator", 600, 400 } };
    std::vector<Shot> shots;

    for (auto& e : editors)
    {
        SCOPED_TRACE (e.type);
        TimingRig rig (e.type);
        ASSERT_TRUE (rig.block->hasEditor());
        if (juce::String (e.type) == "Time Display")
        {
            rig.player().transportPlay (true);
            rig.run (200);
        }
        std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), e.width);
        EXPECT_EQ (editor->getHeight(), e.height);
        pumpMessages (250);   // the editor's first refresh, on its timer: nothing says it has run

        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto corner = image.getPixelAt (0, 0);
        int differing = 0;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                differing += image.getPixelAt (x, y) != corner ? 1 : 0;
        EXPECT_GT (differing, 50) << "the editor draws its controls";
        shots.push_back ({ e.type, image });
    }

    // One sheet, names above pictures.
    int width = 0, height = 12;
    for (auto& s : shots)
    {
        width = juce::jmax (width, s.image.getWidth() + 24);
        height += s.image.getHeight() + 30;
    }
    juce::Image sheet (juce::Image::ARGB, width, height, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101010));
    int y = 12;
    for (auto& s : shots)
    {
        g.setColour (juce::Colours::white);
        g.drawText (s.name, 12, y, s.image.getWidth(), 16, juce::Justification::centredLeft);
        g.drawImageAt (s.image, 12, y + 18);
        y += s.image.getHeight() + 30;
    }
    const auto file = getPictureFolder().getChildFile ("timing_editors.png");
    ASSERT_TRUE (writePng (sheet, file));
    std::cout << "[ timing editors ] " << file.getFullPathName() << std::endl;
}

TEST (TimingEditors, ProgramSendButtonSendsFromTheEditor)
{
    TimingRig rig ("MIDI Program");
    rig.set ("Program", 9);
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
    pumpMessages (250);   // the editor's first refresh, on its timer: nothing says it has run
    auto* send = buttonWithText (*editor, "Send");
    ASSERT_NE (send, nullptr);
    click (*send);
    rig.run();
    EXPECT_EQ (rig.out (0), (std::vector<Event> { event (0, { 0xc0, 9 }) }));

    // The bank switch enables its slider and writes its parameter.
    auto* msb = buttonWithText (*editor, "Send Bank MSB");
    ASSERT_NE (msb, nullptr);
    click (*msb);
    EXPECT_GT (findParameter (*rig.block, "SendBankMSB")->getValue(), 0.5f);
}

TEST (TimingEditors, SendMessageCustomFieldFormatsAndRefusesInvalidMessages)
{
    TimingRig rig ("MIDI Send Message");
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
    auto* box = allOf<juce::ComboBox> (*editor).front();
    box->setSelectedId (15, juce::sendNotificationSync);
    EXPECT_EQ (findParameter (*rig.block, "Status")->convertFrom0to1 (findParameter (*rig.block, "Status")->getValue()), 15.0f);

    auto fields = allOf<juce::TextEditor> (*editor);
    ASSERT_FALSE (fields.empty());
    auto& field = *fields.front();
    EXPECT_TRUE (field.isVisible());
    type (field, "9040");
    EXPECT_EQ (field.getText(), "90 40 ");
    type (field, "xyz");   // not hexadecimal: dropped by the field
    EXPECT_EQ (rig.as<MIDISendMessage>().getCustomText(), "90 40 ");

    click (*buttonWithText (*editor, "Send"));
    bool warned = false;
    for (auto* label : allOf<juce::Label> (*editor))
        warned = warned || label->getText() == "This is not a correct MIDI message - fix it or cancel please.";
    EXPECT_TRUE (warned);
    rig.run (2);
    EXPECT_TRUE (rig.out (0).empty());

    type (field, "7F");
    click (*buttonWithText (*editor, "Send"));
    rig.run();
    EXPECT_EQ (rig.out (0).size(), 1u);
}

TEST (TimingEditors, NRPNFieldsClampAndSplitTotals)
{
    TimingRig rig ("MIDI (N)RPN");
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
    auto fields = allOf<juce::TextEditor> (*editor);
    ASSERT_EQ (fields.size(), 6u);
    const auto value = [&] (const char* id) { auto* p = findParameter (*rig.block, id); return (int) p->convertFrom0to1 (p->getValue()); };

    enter (*fields[0], "300");   // parameter MSB
    EXPECT_EQ (fields[0]->getText(), "127");
    EXPECT_EQ (value ("ParamMSB"), 127);

    enter (*fields[2], "200");   // parameter total
    EXPECT_EQ (value ("ParamMSB"), 1);
    EXPECT_EQ (value ("ParamLSB"), 72);

    enter (*fields[5], "20000"); // value total
    EXPECT_EQ (fields[5]->getText(), "16383");
    EXPECT_EQ (value ("ValueMSB"), 127);
    EXPECT_EQ (value ("ValueLSB"), 127);

    // A value-row field takes no typed letter.
    enter (*fields[3], {});
    type (*fields[3], "a");
    EXPECT_TRUE (fields[3]->getText().isEmpty());
}

TEST (TimingEditors, OpeningEditorsChangesNoParameter)
{
    for (auto* type : { "MIDI Program", "MIDI Send Message", "MIDI (N)RPN", "MIDI Clock", "MIDI Transport", "MIDI Delay", "MIDI Player", "MIDI Keyboard", "MIDI SysEx Operator" })
    {
        SCOPED_TRACE (type);
        TimingRig rig (type);
        for (auto* p : rig.block->getParameters())
            p->setValueNotifyingHost (0.37f);
        std::vector<float> before;
        for (auto* p : rig.block->getParameters())
            before.push_back (p->getValue());

        std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
        pumpMessages (450);   // its refreshes run, and must not write
        std::vector<float> after;
        for (auto* p : rig.block->getParameters())
            after.push_back (p->getValue());
        EXPECT_EQ (after, before);
    }
}

} // namespace
} // namespace deduvave::test
