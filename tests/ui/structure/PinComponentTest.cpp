// Pins: labels, stored keys, tooltips, menu, prompts and marker colours.
#include "ui/structure/CanvasRig.h"
#include "document/FakeHostedFormat.h"
#include "support/TestBlock.h"
#include "support/UserInput.h"
#include "ui/structure/FilterButton.h"
#include "ui/structure/RenameDialog.h"

namespace deduvave::test::pin_component_test
{

namespace
{
    // Plain ints allow channel arithmetic: midi0 + 1 is a node's second MIDI channel, value0 + 1
    // its second value channel.
    constexpr int midi0 = (int) midiSignal;
    constexpr int value0 = (int) valueSignal;

    struct PinRig : CanvasRig
    {
        // Hands a ready-made processor to the document, then settles and updates the canvas so
        // that its pins can be looked up as soon as this returns. It uses EXPECT because gtest's
        // ASSERT macros need a void function; after a failure the caller gets whatever the ID
        // holds.
        NodeID addProcessor (std::unique_ptr<juce::AudioPluginInstance> p)
        {
            juce::String error;
            NodeID id;
            EXPECT_TRUE (doc->addFilterCallback (std::move (p), error, { 64, 64 }, id)) << error;
            settle();
            canvas->updateComponents (-1);
            return id;
        }

        GraphNode* node (NodeID id) const   { return doc->getGraph().getNodeForId (id); }

        /** Answers an open prompt with a text and OK, as a user does. */
        static void answerPrompt (const juce::String& text)
        {
            // The dialog object outlives its window, so an open prompt is recognised by its window
            // and not by this pointer.
            auto* prompt = RenameDialog::getInstance();
            ASSERT_TRUE (pumpUntil ([prompt] { return prompt->getWindow() != nullptr && prompt->getWindow()->isShowing(); }));
            prompt->getTextEditor().setText (text, true);
            UserInput::click (prompt->getOkButton(), prompt->getOkButton().getLocalBounds().getCentre());
            // Waiting for the window to go keeps the next answerPrompt call from meeting the old
            // prompt.
            pumpUntil ([prompt] { return prompt->getWindow() == nullptr; });
        }
    };
}

TEST (PinComponent, DefaultLabelsKeysAndTooltips)
{
    PinRig rig;
    const auto test = rig.addProcessor (std::make_unique<TestBlock>());
    int live = 0;
    const auto hosted = rig.addProcessor (std::make_unique<FakeFormatInstance> (rig.fake->describe ("Hosted"), live));

    struct Case { NodeID node; int channel; bool isInput; const char* label; const char* prefix; const char* tooltip; };
    // The number in a prefix runs over all pins of one side, audio first, then MIDI, then value.
    // The test block's second value input is 4, after one audio input, two MIDI inputs and the
    // first value input. The hosted one's is 3, after two audio inputs and one value input.
    const Case cases[] = {
        { test,   0,          true,  "A",        "InPin.0.",  "Audio Input: 1 | Audio" },
        { test,   midi0,      true,  "MA",       "InPin.1.",  "MIDI Input: 1 | Midi A" },
        { test,   value0 + 1, true,  "VB",       "InPin.4.",  "Value Input: 2 | Value B" },
        { test,   midi0 + 1,  false, "MB",       "OutPin.2.", "MIDI Output: 2 | Midi B" },
        { hosted, 1,          true,  "In2",      "InPin.1.",  "In: R" },
        { hosted, 0,          false, "Out1",     "OutPin.0.", "Out: L" },
        { hosted, value0 + 1, true,  "ParamVal", "InPin.3.",  "Value Input: 2 | Parameter Value" },
    };
    for (const auto& c : cases)
    {
        auto* p = rig.pin (c.node, c.channel, c.isInput);
        ASSERT_NE (p, nullptr) << c.tooltip;
        EXPECT_EQ (p->getLabel(), c.label);
        EXPECT_EQ (p->getPropertyPrefix(), c.prefix);
        EXPECT_EQ (p->getTooltip(), c.tooltip);
    }
}

/** The menu's actions store label and note in the node and keep the tooltip in step. */
TEST (DesktopPinComponent, MenuRenamesRestoresAndNotes)
{
    PinRig rig;
    const auto id = rig.addProcessor (std::make_unique<TestBlock>());
    // answerPrompt waits for a window that is showing and clicks in it, so this test cannot run
    // without a display.
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    auto* p = rig.pin (id, midi0, true);
    ASSERT_NE (p, nullptr);
    // Joins the item texts in menu order and drops separators, so one string comparison covers
    // both content and order.
    auto texts = [] (const juce::PopupMenu& m)
    {
        juce::StringArray t;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            if (! it.getItem().isSeparator)
                t.add (it.getItem().text);
        return t.joinIntoString ("|");
    };
    EXPECT_EQ (texts (p->buildPopupMenu()), "Rename port|Add/edit a note");

    // Renaming to the label it already shows stores nothing.
    p->handleMenuResult (PinComponent::renameItem);
    rig.answerPrompt ("MA");
    EXPECT_TRUE (rig.node (id)->getProperty ("InPin.1.Label", {}).isVoid());

    p->handleMenuResult (PinComponent::renameItem);
    rig.answerPrompt ("Keys");
    EXPECT_EQ (rig.node (id)->getProperty ("InPin.1.Label", {}).toString(), "Keys");
    EXPECT_EQ (p->getLabel(), "Keys");
    // A new label alone leaves the tooltip as it was; the label appears in brackets only once
    // there is a note.
    EXPECT_EQ (p->getTooltip(), "MIDI Input: 1 | Midi A");
    // The item for restoring the default name is offered only while a label is stored; compare the
    // shorter menu above.
    EXPECT_EQ (texts (p->buildPopupMenu()), "Rename port|Set default name|Add/edit a note");

    p->handleMenuResult (PinComponent::noteItem);
    rig.answerPrompt ("abc");
    EXPECT_EQ (p->getTooltip(), "MIDI Input: 1 | Midi A (Keys)\n\nNote: abc");

    p->handleMenuResult (PinComponent::defaultNameItem);
    EXPECT_EQ (p->getLabel(), "MA");
    // This live pin now shows its default label in brackets, whereas the pin rebuilt from the node
    // further down shows no brackets at all.
    EXPECT_EQ (p->getTooltip(), "MIDI Input: 1 | Midi A (MA)\n\nNote: abc");

    // A note on a pin without a stored label shows the empty brackets.
    auto* other = rig.pin (id, value0, false);
    other->handleMenuResult (PinComponent::noteItem);
    rig.answerPrompt ("x");
    EXPECT_EQ (other->getTooltip(), "Value Output: 1 | Value A ()\n\nNote: x");

    // Label and note survive a rebuilt component: they live in the node.
    rig.canvas->cleanUp (true);
    rig.canvas->updateComponents (-1);
    // The pin is fetched again by node and channel because the earlier pointers belong to
    // components that cleanUp removed.
    EXPECT_EQ (rig.pin (id, midi0, true)->getTooltip(), "MIDI Input: 1 | Midi A\n\nNote: abc");

    // The pin goes while its prompt is open: OK stores nothing and does not crash.
    auto* doomed = rig.pin (id, midi0 + 1, true);
    // The order matters: the prompt opens first, then its pin is removed, and only then is OK
    // clicked. The result is read from the node, as no pin is left to ask.
    doomed->handleMenuResult (PinComponent::renameItem);
    rig.canvas->cleanUp (true);
    rig.answerPrompt ("Late");
    EXPECT_TRUE (rig.node (id)->getProperty ("InPin.2.Label", {}).isVoid());
}

TEST (PinComponent, MarkerColourShowsConnectionActivityAndBypass)
{
    PinRig rig;
    const auto id = rig.addProcessor (std::make_unique<TestBlock>());
    auto* p = rig.pin (id, midi0, true);
    // Three different channel values (128, 96, 64) make a mixed-up channel show in the results.
    const juce::Colour base (0xff806040);
    p->colour = base;

    struct Case { bool connected; bool active; bool bypassed; juce::Colour expected; };
    // Fractions are cut off: darkening gives 128 / 1.4 = 91.4, so 0x5b, and brightening gives 255
    // - 127 / 1.4 = 164.3, so 0xa4. Activity takes precedence over the darkening for a connection.
    // Bypass turns a connected, active pin dark red but leaves a connected, idle one merely
    // darkened.
    const Case cases[] = {
        { false, false, false, base },
        { true,  false, false, juce::Colour (0xff5b442d) },      // each of r, g, b / 1.4
        { false, true,  false, juce::Colour (0xffa48d76) },      // 255 - (255 - c) / 1.4
        { true,  true,  false, juce::Colour (0xffa48d76) },      // brightened from the pin colour itself
        { true,  true,  true,  juce::Colours::darkred },
        { true,  false, true,  juce::Colour (0xff5b442d) },
    };
    for (const auto& c : cases)
    {
        // Bypass is set on the node, the other two flags directly on the pin, so no real wire or
        // signal is needed. Setting all three in every round keeps the rows independent of their
        // order.
        rig.node (id)->setBypassed (c.bypassed);
        p->connected = c.connected;
        p->active = c.active;
        EXPECT_EQ (p->getMarkerColour(), c.expected) << c.connected << c.active << c.bypassed;
    }
}

} // namespace deduvave::test
