// What a user does with one block: drags, buttons, menu, prompts, inspector rows.
#include "ui/structure/CanvasRig.h"
#include "support/TestBlock.h"
#include "support/ComponentSearch.h"
#include "support/UserInput.h"
#include "inspector/PropertyListBuilder.h"
#include "ui/structure/FilterButton.h"
#include "ui/structure/RenameDialog.h"

namespace deduvave::test
{

namespace
{
    struct ActionsRig : CanvasRig
    {
        ActionsRig() : CanvasRig (900, 640) {}

        NodeID addTestBlock (int x, int y)
        {
            juce::String error;
            NodeID id;
            EXPECT_TRUE (doc->addFilterCallback (std::make_unique<TestBlock>(), error, { x, y }, id)) << error;
            sync();
            return id;
        }

        NodeID addBlock (const juce::String& type, int x, int y, int parentMacro = 0)
        {
            const auto id = add (type, x, y, parentMacro);
            sync();
            return id;
        }

        void sync()   { settle(); canvas->updateComponents (-1); }

        /** A point on the block's own body: the top-left square (the pins cover the name area
            below its first 15 pixels in the vertical full view). */
        juce::Point<int> bodyPoint (NodeID id) const   { return block (id)->getPosition() + juce::Point<int> (10, 8); }

        GraphNode* node (NodeID id) const   { return doc->getGraph().getNodeForId (id); }

        /** Types text into the focused editor as keys, as a user does. */
        static void type (juce::Component& target, const juce::String& text)
        {
            for (auto c : text)
                UserInput::key (target, juce::KeyPress ((int) c, {}, c));
        }

        static juce::StringArray menuTexts (const juce::PopupMenu& menu)
        {
            juce::StringArray texts;
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                if (! it.getItem().isSeparator)
                    texts.add (it.getItem().text);
            return texts;
        }
    };

    /** Closes a prompt left open by a failed check. */
    struct PromptCloser
    {
        ~PromptCloser()
        {
            if (auto* prompt = RenameDialog::getInstanceWithoutCreating())
                if (auto* w = prompt->getWindow())
                    w->exitModalState (1);
            deliverPendingMessages();
        }
    };
}

TEST (BlockActions, GridSnapsOnlyNearLinesAndALeftEdgeWithInputs)
{
    struct Case { juce::Point<int> p; bool inputs; juce::Point<int> expected; };
    const Case cases[] = {
        { { 37, 64 }, false, { 32, 64 } },
        { { 41, 70 }, false, { 41, 64 } },     // x outside the band, y inside
        { { 24, 39 }, false, { 32, 32 } },     // both band edges: 24 in, 40 out
        { { 23, 40 }, false, { 23, 40 } },
        { { 21, 0 },  true,  { 18, 0 } },      // the component's left edge (x + 14) lands on 32
        { { 25, 0 },  true,  { 18, 0 } },      // 39 is still within 8 of 32
        { { 27, 0 },  true,  { 27, 0 } },
        { { -37, -30 }, false, { -32, -32 } }, // negative values snap the same way
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProcessingBlockComponent::snapToGrid (c.p, c.inputs), c.expected) << c.p.toString() << " " << c.inputs;
}

/** Moving selected blocks with the mouse: all move together, each snapping by its own rule;
    the release marks the project changed; a plain click changes nothing. */
TEST (DesktopBlockActions, MouseMovesTheSelectedBlocksAndMarksTheProjectChanged)
{
    ActionsRig rig;
    const auto a = rig.addBlock ("Macro Input (MIDI)", 64, 64);   // no inputs
    const auto b = rig.addTestBlock (64, 320);                    // inputs
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    auto* blockA = rig.block (a);
    const auto grab = rig.bodyPoint (a);
    UserInput::click (*rig.canvas, grab);
    EXPECT_TRUE (blockA->isSelected());
    EXPECT_FALSE (rig.doc->hasChangedSinceSaved()) << "a click moves nothing";

    rig.canvas->getSelection().addToSelection (rig.block (b));
    UserInput::drag (*rig.canvas, grab, grab + juce::Point<int> (69, 2));
    deliverPendingMessages();

    EXPECT_EQ (rig.doc->getNodePosition (a), juce::Point<int> (128, 64)) << "133 snaps to 128";
    EXPECT_EQ (rig.doc->getNodePosition (b), juce::Point<int> (133, 320)) << "left edge 147 stays: outside the band";
    EXPECT_EQ (rig.block (b)->getX(), 147);
    EXPECT_TRUE (rig.doc->hasChangedSinceSaved());

    // Shift turns the grid off for the drag.
    UserInput::drag (*rig.canvas, rig.bodyPoint (a), rig.bodyPoint (a) + juce::Point<int> (3, 0),
                     juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (rig.doc->getNodePosition (a), juce::Point<int> (131, 64));
}

/** The menu offers what the block can do. */
TEST (BlockActions, MenuItemsFollowWhatTheBlockOffers)
{
    ActionsRig rig;
    const auto test = rig.addTestBlock (0, 0);
    const auto macro = rig.addBlock ("Macro", 0, 200);
    const auto port = rig.addBlock ("Macro Input (MIDI)", 400, 200);

    const juce::StringArray common { "Delete", "Disconnect", "Toggle bypass", "Toggle compact view", "Rename", "Add/edit a note" };
    auto with = [&common] (juce::StringArray more) { auto all = common; all.addArray (more); return all; };

    EXPECT_EQ (rig.menuTexts (rig.block (test)->buildPopupMenu (true)),
               with ({ "Show GUI as a window", "Show GUI as a tab", "Show parameters", "Configure Audio/MIDI" }));
    EXPECT_EQ (rig.menuTexts (rig.block (macro)->buildPopupMenu (true)), with ({ "Export to file" }));
    EXPECT_EQ (rig.menuTexts (rig.block (port)->buildPopupMenu (true)), common);

    // "Configure" needs the block's double-click action and a menu opened by the mouse.
    auto& actions = rig.node (test)->getInternalPlugin()->getCustomActions();
    int configured = 0;
    actions.doubleClickHook = [&configured] (const BlockGesture&) { ++configured; };
    EXPECT_TRUE (rig.menuTexts (rig.block (test)->buildPopupMenu (true)).contains ("Configure"));
    EXPECT_FALSE (rig.menuTexts (rig.block (test)->buildPopupMenu (false)).contains ("Configure")) << "long press";
    actions.doubleClickHook = nullptr;

    // A choice made for a block whose node went meanwhile does nothing.
    rig.doc->getGraph().removeNode (test);
    rig.block (test)->handleMenuResult (ProcessingBlockComponent::renameItem, nullptr);
    EXPECT_EQ (RenameDialog::getInstanceWithoutCreating() != nullptr ? RenameDialog::getInstanceWithoutCreating()->getWindow() : nullptr, nullptr);
    rig.block (test)->handleMenuResult (ProcessingBlockComponent::showAsWindowItem, nullptr);
    EXPECT_EQ (rig.windows.count ("open"), 0);
}

/** The power button of a Macro reaches every block inside; "Toggle bypass" the block alone.
    Both keep "bypassed" and the buttons' look in step with the node. */
TEST (BlockActions, BypassKeepsPropertyButtonsAndNodeInStep)
{
    ActionsRig rig;
    const auto macro = rig.addBlock ("Macro", 0, 0);
    const auto inner = rig.addTestBlock (0, 200);
    rig.node (inner)->setProperty ("parentMacro", (int) macro.uid, false);
    const auto nested = rig.addBlock ("Macro", 300, 200, (int) macro.uid);
    const auto deep = rig.addBlock ("Gain", 300, 400, (int) nested.uid);
    rig.sync();

    auto bypassedEverywhere = [&] (NodeID id, bool expected)
    {
        auto* b = rig.block (id);
        EXPECT_EQ (ProcessingBlockComponent::isNodeBypassed (rig.node (id)), expected) << id.uid;
        EXPECT_EQ ((bool) rig.node (id)->getProperty ("bypassed", ! expected), expected) << id.uid;
        EXPECT_EQ (b->getPowerButton()->getToggleState(), expected) << id.uid;
        EXPECT_EQ (b->getPowerButton()->hasBypassedLook(), expected) << id.uid;
        if (b->getEditButton() != nullptr)
        {
            EXPECT_EQ (b->getEditButton()->hasBypassedLook(), expected) << id.uid;
        }
    };

    rig.block (macro)->getPowerButton()->triggerClick();
    deliverPendingMessages();
    for (auto id : { macro, inner, nested, deep })
        bypassedEverywhere (id, true);

    rig.block (macro)->handleMenuResult (ProcessingBlockComponent::toggleBypassItem, nullptr);
    bypassedEverywhere (macro, false);
    for (auto id : { inner, nested, deep })
        bypassedEverywhere (id, true);
}

/** Rename through the menu and the prompt, as a user does; an empty name gives the type's
    name back; a prompt whose block went meanwhile does nothing. */
TEST (DesktopBlockActions, RenameThroughMenuAndPrompt)
{
    ActionsRig rig;
    const auto id = rig.addTestBlock (64, 64);
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";
    PromptCloser closer;

    auto* b = rig.block (id);
    UserInput::rightClick (*rig.canvas, rig.bodyPoint (id));
    ASSERT_TRUE (clickShowingMenuItem ("Rename"));
    auto* prompt = RenameDialog::getInstance();
    ASSERT_TRUE (pumpUntil ([prompt] { return prompt->getWindow() != nullptr && prompt->getWindow()->isShowing(); }));
    EXPECT_EQ (prompt->getWindow()->getName(), "Rename");
    EXPECT_EQ (prompt->getLabel().getText(), "Name");
    EXPECT_EQ (prompt->getTextEditor().getText(), "Test Block");

    prompt->getTextEditor().selectAll();
    ActionsRig::type (prompt->getTextEditor(), "Keys");
    UserInput::click (prompt->getOkButton(), prompt->getOkButton().getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return b->getDisplayName() == "Keys"; }));
    EXPECT_EQ (b->getNameLabel().getText(), "Keys");
    EXPECT_EQ (rig.node (id)->getProperty ("displayName", {}).toString(), "Keys");
    EXPECT_TRUE (b->getTooltip().contains ("Label: Keys"));

    // The "Label" row does what a rename does; the empty text gives the type's name back.
    b->setProperty ("displayName", "");
    EXPECT_EQ (b->getDisplayName(), "Test Block");

    // The block goes while its prompt is open: OK then changes nothing and does not crash.
    b->renameBlock();
    ASSERT_TRUE (pumpUntil ([prompt] { return prompt->getWindow() != nullptr; }));
    prompt->getTextEditor().setText ("Late", false);
    rig.doc->getGraph().removeNode (id);
    rig.sync();
    EXPECT_EQ (rig.block (id), nullptr);
    UserInput::click (prompt->getOkButton(), prompt->getOkButton().getLocalBounds().getCentre());
    deliverPendingMessages();
    EXPECT_TRUE (pumpUntil ([prompt] { return prompt->getWindow() == nullptr; }));
}

/** A double click calls the block's own action when it has one, else opens the rename prompt. */
TEST (DesktopBlockActions, DoubleClickRunsTheBlocksActionOrRenames)
{
    ActionsRig rig;
    const auto id = rig.addTestBlock (64, 64);
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";
    PromptCloser closer;

    int hookCalls = 0;
    auto& actions = rig.node (id)->getInternalPlugin()->getCustomActions();
    actions.doubleClickHook = [&hookCalls] (const BlockGesture&) { ++hookCalls; };
    const auto centre = rig.bodyPoint (id);
    UserInput::doubleClick (*rig.canvas, centre);
    EXPECT_EQ (hookCalls, 1);
    auto* prompt = RenameDialog::getInstanceWithoutCreating();
    EXPECT_TRUE (prompt == nullptr || prompt->getWindow() == nullptr) << "the hook alone";

    actions.doubleClickHook = nullptr;
    // Far enough from the first pair to be a new double click, not a third and fourth click.
    UserInput::doubleClick (*rig.canvas, centre + juce::Point<int> (0, 12));
    prompt = RenameDialog::getInstanceWithoutCreating();
    ASSERT_NE (prompt, nullptr);
    EXPECT_TRUE (pumpUntil ([prompt] { return prompt->getWindow() != nullptr; }));
}

/** A block's own double-click action gets where the block is: a Constant's value prompt opens
    centred over the block the user double-clicked. */
TEST (DesktopBlockActions, DoubleClickOnAConstantOpensItsPromptOverTheBlock)
{
    ActionsRig rig;
    const auto id = rig.addBlock ("Constant", 320, 256);
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    const auto findPrompt = newestWindowOf<juce::AlertWindow>;
    struct Closer
    {
        std::function<juce::AlertWindow*()> find;
        ~Closer() { if (auto* w = find()) w->exitModalState (0); deliverPendingMessages(); }
    } closer { findPrompt };

    UserInput::doubleClick (*rig.canvas, rig.bodyPoint (id));
    ASSERT_TRUE (pumpUntil ([&] { return findPrompt() != nullptr && findPrompt()->isShowing(); }));
    auto* prompt = findPrompt();
    EXPECT_EQ (prompt->getName(), "Set constant value");
    EXPECT_EQ (prompt->getScreenBounds().getCentre(), rig.block (id)->getScreenBounds().getCentre());
}

/** The edit button opens the parameter window through the document, or enters a Macro. */
TEST (BlockActions, EditButtonOpensTheEditorOrEntersTheMacro)
{
    ActionsRig rig;
    const auto test = rig.addTestBlock (0, 0);
    const auto macro = rig.addBlock ("Macro", 0, 200);
    rig.doc->setPluginWindowHost (&rig.windows);

    rig.block (test)->getEditButton()->triggerClick();
    deliverPendingMessages();
    ASSERT_EQ (rig.windows.count ("open"), 1);
    EXPECT_EQ (rig.windows.calls.back().node, test.uid);
    EXPECT_EQ (rig.windows.calls.back().type, (int) PluginGUIType::Generic);

    ASSERT_NE (rig.block (macro)->getEditButton(), nullptr);
    rig.block (macro)->getEditButton()->triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (rig.canvas->getCurrentMacroId(), macro);

    // A window's request to dock names a node in decimal; anything else is ignored.
    const auto before = rig.windows.calls.size();
    for (auto message : juce::StringArray { "attach_", "attach_x1", "attach_-1", "attach_99999999999999", "attach_4294967296",
                                            "attach_" + juce::String (test.uid + 4294967296LL), "attach_" + juce::String (test.uid) })
        rig.doc->sendActionMessage (message);
    deliverPendingMessages();
    EXPECT_EQ (rig.windows.calls.size(), before);
}

/** The inspector rows and what setting them does. */
TEST (BlockActions, InspectorRowsAndTheirProperties)
{
    ActionsRig rig;
    const auto id = rig.addTestBlock (0, 0);
    auto* b = rig.block (id);

    PropertyListBuilder rows;
    b->createPropertyEditors (rows, nullptr);
    ASSERT_GE (rows.size(), 4);
    juce::StringArray names;
    for (int i = 0; i < 4; ++i)
        names.add (rows[i]->getName());
    EXPECT_EQ (names.joinIntoString ("|"), "Name | ID|Label|Note|Colour");
    EXPECT_EQ (b->getProperty ("NameID").toString(), "Test Block | " + juce::String (id.uid));
    EXPECT_TRUE (b->getProperty ("NoSuchKey", 5).isVoid());

    b->setProperty ("dominantColour", "FF00AA00");
    EXPECT_EQ (b->getBlockColour(), juce::Colour (0xff00aa00));
    EXPECT_EQ (b->getPowerButton()->getColour(), juce::Colour (0xff00aa00));
    EXPECT_EQ (b->getEditButton()->getColour(), juce::Colour (0xff00aa00));
    EXPECT_EQ (rig.node (id)->getProperty ("dominantColour", {}).toString(), "ff00aa00");

    b->setProperty ("Note", "check the cable");
    EXPECT_TRUE (b->getTooltip().endsWith ("\n\nNote: check the cable"));
}

} // namespace deduvave::test
