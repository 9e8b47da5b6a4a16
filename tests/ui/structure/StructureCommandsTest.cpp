/*
 * Runs the structure canvas's commands through a JUCE command manager and checks what each one
 * reports, stores and changes. The rig registers the canvas as the manager's target, so a test
 * selects blocks by ID, invokes a command and then looks at the graph, the canvas, the settings
 * file or the project's text. States are asked from the canvas at the moment of the check, since
 * selection, level, clipboard and history change them. Within a test the steps build on each
 * other: later checks rely on the selection, clipboard and undo history that earlier ones left.
 */
#include "ui/structure/CanvasRig.h"
#include "ui/structure/EditsFixture.h"
#include "ui/structure/RenameDialog.h"

#include <set>

namespace deduvave::test::structure_commands_test
{

namespace
{
    using P = StructurePanel;
    constexpr int midi0 = (int) midiSignal;

    /** A canvas with its commands registered with a command manager, as the main window does. */
    struct CommandRig : CanvasRig
    {
        CommandRig()
        {
            // Registering also installs each command's default keys in the manager's key mappings,
            // which the key test reads back. With a first target set, the manager goes straight to
            // the canvas instead of looking for a target through the keyboard focus.
            commands.registerAllCommandsForTarget (canvas.get());
            commands.setFirstCommandTarget (canvas.get());
        }
        // The manager holds a plain pointer to the canvas, so it is cleared while both still
        // exist: this body runs first, then `commands` is destroyed, then the base with the
        // canvas.
        ~CommandRig() { commands.setFirstCommandTarget (nullptr); }

        // Asks the canvas afresh. The manager's own copy dates from registration, so its enabled
        // and ticked flags would not follow what a test does afterwards.
        juce::ApplicationCommandInfo info (juce::CommandID id)
        {
            juce::ApplicationCommandInfo result (id);
            canvas->getCommandInfo (id, result);
            return result;
        }
        bool enabled (juce::CommandID id)  { return (info (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0; }
        bool ticked (juce::CommandID id)   { return (info (id).flags & juce::ApplicationCommandInfo::isTicked) != 0; }
        // Invokes synchronously and keeps the manager's answer, which is false for a disabled or
        // unknown command. settle() comes before the return, so callers can check the canvas
        // straight away.
        bool run (juce::CommandID id)      { const bool done = commands.invokeDirectly (id, false); settle(); return done; }

        // Replaces the selection. Blocks are looked up by ID at each call because their components
        // do not last: a change of orientation, for one, builds them again.
        void select (std::initializer_list<NodeID> ids)
        {
            canvas->getSelection().deselectAll();
            for (auto id : ids)
                canvas->getSelection().addToSelection (block (id));
        }

        /** An up transposer wired into a down transposer below it. */
        std::pair<NodeID, NodeID> addWiredPair()
        {
            const auto up = add ("MIDI Transposer Up", 64, 64);
            const auto down = add ("MIDI Transposer Down", 64, 300);
            connect (up, midi0, down, midi0);
            settle();
            return { up, down };
        }

        juce::ApplicationCommandManager commands;
    };

    // The order counts: the first test compares this array element by element with what the canvas
    // lists, so a new command has to go in at the same place in both.
    const juce::Array<juce::CommandID> allCommands {
        P::undoCommand, P::redoCommand, P::deleteCommand, P::toggleCompactCommand, P::toggleAllCompactCommand,
        P::allowMultipleWiresCommand, P::showPortsActivityCommand, P::verticalCommand, P::horizontalCommand,
        P::toggleMacroCommand, P::showParentLevelCommand, P::exportMacroCommand, P::importMacroCommand,
        P::showEditorAsTabCommand, P::showEditorAsWindowCommand, P::copyCommand, P::cutCommand, P::pasteCommand,
        P::renameCommand, P::showConnectorsCommand
    };
}

TEST (StructureCommands, TheTwentyCommandsWithTheirNamesAndKeys)
{
    CommandRig rig;
    juce::Array<juce::CommandID> listed;
    rig.canvas->getAllCommands (listed);
    EXPECT_EQ (listed, allCommands);

    // The text character of 0 in these keys makes KeyPress compare by key and modifiers alone.
    struct Row { juce::CommandID id; const char* name; juce::KeyPress key; };
    const auto cmd = juce::ModifierKeys::commandModifier;
    const Row rows[] = {
        { P::undoCommand, "Undo", { 'z', cmd, 0 } }, { P::redoCommand, "Redo", { 'y', cmd, 0 } },
        { P::deleteCommand, "Delete", juce::KeyPress (juce::KeyPress::deleteKey) },
        { P::toggleCompactCommand, "Toggle block(s) compact view", { 'f', cmd, 0 } },
        { P::toggleMacroCommand, "Toggle macro", { 'm', cmd, 0 } }, { P::showParentLevelCommand, "Show parent level", { 'u', cmd, 0 } },
        { P::exportMacroCommand, "Export macro to file", { 'j', cmd, 0 } }, { P::importMacroCommand, "Import macro from file", { 'i', cmd, 0 } },
        { P::showEditorAsTabCommand, "Show GUI as a tab", { 't', cmd, 0 } }, { P::showEditorAsWindowCommand, "Show GUI as a window", { 'w', cmd, 0 } },
        { P::copyCommand, "Copy", { 'c', cmd, 0 } }, { P::cutCommand, "Cut", { 'x', cmd, 0 } },
        { P::pasteCommand, "Paste", { 'v', cmd, 0 } }, { P::renameCommand, "Rename", { 'r', cmd, 0 } },
    };
    for (auto& row : rows)
    {
        const auto info = rig.info (row.id);
        EXPECT_EQ (info.shortName, row.name);
        EXPECT_EQ (info.categoryName, "General");
        EXPECT_TRUE (info.defaultKeypresses.contains (row.key)) << row.name;
        // Looks the key up in the other direction. If two commands claimed the same key, the
        // mapping would still lead to one of them, and the other's row would fail here.
        EXPECT_EQ (rig.commands.getKeyMappings()->findCommandForKeyPress (row.key), row.id) << row.name;
    }
    EXPECT_TRUE (rig.info (P::deleteCommand).defaultKeypresses.contains (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (rig.info (P::showConnectorsCommand).defaultKeypresses.isEmpty());

    // An ID outside the list must leave the info as constructed, with an empty name, and find
    // nobody to perform it.
    juce::ApplicationCommandInfo unknown (0x12345);
    rig.canvas->getCommandInfo (0x12345, unknown);
    EXPECT_TRUE (unknown.shortName.isEmpty());
    EXPECT_FALSE (rig.commands.invokeDirectly (0x12345, false));
}

TEST (StructureCommands, EnabledAndTickedStatesFollowSelectionLevelClipboardAndHistory)
{
    CommandRig rig;
    const auto macro = rig.add ("Macro", 400, 64);
    const auto inner = rig.add ("MIDI Transposer Up", 64, 64, (int) macro.uid);
    const auto plain = rig.add ("MIDI Transposer Down", 64, 300);
    juce::ignoreUnused (inner);
    rig.settle();

    // Disabled whenever nothing is selected. Toggling and exporting a macro are left out because
    // they follow other rules in the table below: toggling is also possible inside a macro with
    // nothing selected, and exporting needs the Macro block selected alone.
    const std::set<juce::CommandID> needSelection { P::deleteCommand, P::toggleCompactCommand, P::showEditorAsTabCommand,
                                                    P::showEditorAsWindowCommand, P::copyCommand, P::cutCommand, P::renameCommand };
    struct Case
    {
        const char* situation;
        std::function<void()> arrange;
        // The complete set for the situation: a command not named here has to be enabled. In the
        // first case 7 + 6 = 13 are disabled, so the other 7 of the 20 must be available.
        std::set<juce::CommandID> disabled;
    };
    // Takes the set by value, so needSelection itself stays as it is for both rows that extend it.
    auto with = [] (std::set<juce::CommandID> a, std::initializer_list<juce::CommandID> more) { a.insert (more); return a; };
    // The rows share one rig and must stay in this order. The copy in the third enables paste for
    // the rest, and its move gives the fourth something to undo; the fifth undoes that move, which
    // disables undo and enables redo.
    const Case cases[] = {
        { "nothing selected at the top, no history, empty clipboard", [] {},
          with (needSelection, { P::undoCommand, P::redoCommand, P::toggleMacroCommand, P::showParentLevelCommand,
                                 P::exportMacroCommand, P::pasteCommand }) },
        { "the Macro block selected", [&] { rig.select ({ macro }); },
          { P::undoCommand, P::redoCommand, P::showParentLevelCommand, P::pasteCommand } },
        { "a plain block selected and copied, then moved", [&]
          {
              rig.select ({ plain });
              rig.run (P::copyCommand);
              rig.key (juce::KeyPress::rightKey);
          },
          { P::redoCommand, P::showParentLevelCommand, P::exportMacroCommand } },
        { "the Macro block and another block selected", [&] { rig.select ({ macro, plain }); },
          { P::redoCommand, P::showParentLevelCommand, P::exportMacroCommand } },
        { "inside the macro, nothing selected, after undoing the move", [&]
          {
              rig.run (P::undoCommand);
              rig.canvas->goInsideMacro (rig.block (macro));
          },
          with (needSelection, { P::undoCommand, P::exportMacroCommand }) },
    };

    for (auto& c : cases)
    {
        c.arrange();
        for (auto id : allCommands)
            EXPECT_EQ (rig.enabled (id), c.disabled.count (id) == 0) << c.situation << ": " << rig.info (id).shortName;
    }

    // Ticks: the settings' defaults, then what the toggles store.
    EXPECT_FALSE (rig.ticked (P::allowMultipleWiresCommand));
    EXPECT_TRUE (rig.ticked (P::showPortsActivityCommand));
    EXPECT_TRUE (rig.ticked (P::verticalCommand));
    EXPECT_FALSE (rig.ticked (P::horizontalCommand));
    EXPECT_TRUE (rig.ticked (P::showConnectorsCommand));
    EXPECT_FALSE (rig.ticked (P::undoCommand));
}

TEST (StructureCommands, TogglesStoreTheirSettingAtOnceAndChangeTheCanvas)
{
    CommandRig rig;
    const auto pair = rig.addWiredPair();
    const auto a = pair.first, b = pair.second;
    auto* file = rig.settings.getUserSettings();

    auto storedOnDisk = [file] (const juce::String& key)
    {
        // A second PropertiesFile reads the file itself, so a value that so far exists only in the
        // memory of the running settings does not count as stored.
        juce::PropertiesFile reread (file->getFile(), juce::PropertiesFile::Options());
        return reread.getValue (key);
    };

    // The last check compares what the canvas does with the stored value. For the connectors that
    // includes the visibility of a real wire; for the ports' activity the tick and the stored
    // value are all that is compared.
    struct Case { juce::CommandID id; const char* key; std::function<bool()> canvasAgrees; };
    const Case cases[] = {
        { P::allowMultipleWiresCommand, "allowMultipleWires", [&] { return rig.canvas->getAllowMultipleWires() == file->getBoolValue ("allowMultipleWires"); } },
        { P::showConnectorsCommand, "showConnectors", [&]
          {
              auto* w = rig.wire (a, midi0, b, midi0);
              return rig.canvas->getShowConnectors() == file->getBoolValue ("showConnectors") && w != nullptr
                     && w->isVisible() == rig.canvas->getShowConnectors();
          } },
        { P::showPortsActivityCommand, "showPortsActivity", [] { return true; } },
    };
    for (auto& c : cases)
        for (int round = 0; round < 2; ++round)
        {
            const bool before = rig.ticked (c.id);
            ASSERT_TRUE (rig.run (c.id));
            EXPECT_NE (rig.ticked (c.id), before) << c.key << " round " << round;
            EXPECT_EQ (storedOnDisk (c.key), file->getValue (c.key)) << c.key << ": saved at once";
            EXPECT_EQ (file->getBoolValue (c.key), ! before) << c.key;
            EXPECT_TRUE (c.canvasAgrees()) << c.key << " round " << round;
        }

    // Orientation: the project, the setting and every block built again.
    auto* oldBlock = rig.block (a);
    // Packs width and height into one number so that one comparison covers both: 100 x 40 gives
    // 1000040, 40 x 100 gives 400100. It is taken before the command because the old component
    // must not be used once the blocks are built again.
    const auto oldSize = oldBlock->getBounds().getWidth() * 10000 + oldBlock->getBounds().getHeight();
    ASSERT_TRUE (rig.run (P::horizontalCommand));
    EXPECT_EQ (rig.canvas->getOrientation(), 1);
    EXPECT_EQ ((int) rig.doc->properties["orientation"], 1);
    EXPECT_EQ (storedOnDisk ("orientation"), "1");
    EXPECT_TRUE (rig.ticked (P::horizontalCommand));
    EXPECT_FALSE (rig.ticked (P::verticalCommand));
    ASSERT_NE (rig.block (a), nullptr);
    EXPECT_EQ (rig.canvas->getBlocks().size(), 2);
    EXPECT_NE (rig.block (a)->getBounds().getWidth() * 10000 + rig.block (a)->getBounds().getHeight(), oldSize)
        << "the block is laid out for the other orientation";
    ASSERT_TRUE (rig.run (P::verticalCommand));
    EXPECT_EQ (rig.canvas->getOrientation(), 0);
}

TEST (StructureCommands, EditingCommandsAreUndoneAndRedoneStepByStep)
{
    CommandRig rig;
    const auto pair = rig.addWiredPair();
    const auto a = pair.first, b = pair.second;
    auto& graph = rig.doc->getGraph();
    auto project = [&] { return comparableProject (*rig.doc, false); };

    // states[0] is the project with the wired pair already in it. The rig's own additions are not
    // in the history, so undoing every step ends here.
    juce::StringArray states { project() };
    // Makes one edit, checks that it really took place and files the project after it. Each call
    // must amount to one undo step, or the walk through the states below gets out of line.
    auto step = [&] (const char* what, std::function<void()> edit, std::function<bool()> happened)
    {
        edit();
        rig.settle();
        EXPECT_TRUE (happened()) << what;
        states.add (project());
    };

    step ("copy and paste", [&] { rig.select ({ a }); rig.run (P::copyCommand); rig.run (P::pasteCommand); },
          [&] { return graph.getNumNodes() == 3 && rig.canvas->getSelectedNodes().size() == 1 && rig.canvas->getSelectedNodes()[0] != a; });
    step ("toggle macro of two blocks", [&] { rig.select ({ a, b }); rig.run (P::toggleMacroCommand); },
          [&]
          {
              int macros = 0;
              for (auto* n : graph.getNodes())
                  macros += n->getProcessor()->getName() == "Macro" ? 1 : 0;
              return macros == 1 && (int) graph.getNodeForId (a)->getProperty ("parentMacro", 0) != 0;
          });
    // Selects nothing itself: it deletes what the macro step left selected, and the two blocks
    // inside have to go along.
    step ("delete the selection", [&] { rig.run (P::deleteCommand); },
          [&] { return graph.getNodeForId (a) == nullptr && graph.getNodeForId (b) == nullptr; });
    step ("cut a block", [&]
          {
              // Takes the delete back and drops its state, because the cut then replaces it in the
              // history. The graph is again at four nodes (the pair, the pasted block and the
              // macro), so cutting one block leaves three.
              rig.run (P::undoCommand);
              states.remove (states.size() - 1);
              rig.select ({ rig.canvas->getBlocks().getFirst()->getNodeId() });
              rig.run (P::cutCommand);
          },
          [&] { return rig.enabled (P::pasteCommand) && graph.getNumNodes() == 3; });

    // Starts at the last state but one, as the project is already in the last. With four states i
    // runs 2, 1, 0; undo must then be disabled, which shows that no edit filed an extra step.
    for (int i = states.size() - 1; --i >= 0;)
    {
        ASSERT_TRUE (rig.run (P::undoCommand));
        EXPECT_EQ (project(), states[i]) << "after undo back to state " << i << EditsFixture::firstDifference (project(), states[i]);
    }
    EXPECT_FALSE (rig.enabled (P::undoCommand));
    for (int i = 1; i < states.size(); ++i)
    {
        ASSERT_TRUE (rig.run (P::redoCommand));
        EXPECT_EQ (project(), states[i]) << "after redo to state " << i << EditsFixture::firstDifference (project(), states[i]);
    }
}

TEST (StructureCommands, AllCompactRenameAndParentLevel)
{
    CommandRig rig;
    const auto macro = rig.add ("Macro", 400, 64);
    const auto inner = rig.add ("MIDI Transposer Up", 64, 64, (int) macro.uid);
    const auto plain = rig.add ("MIDI Transposer Down", 64, 300);
    rig.settle();

    // All blocks, of every level, take the same state; a second use the opposite.
    for (bool expected : { true, false })
    {
        // The block inside the macro is checked too, although the canvas shows the top level.
        ASSERT_TRUE (rig.run (P::toggleAllCompactCommand));
        for (auto id : { macro, inner, plain })
            EXPECT_EQ (rig.block (id)->isCompact(), expected);
    }

    // Rename asks for the name in the shared prompt; the selected block takes it.
    if (hasDisplay())
    {
        rig.select ({ plain });
        ASSERT_TRUE (rig.run (P::renameCommand));
        // Fetches the prompt without creating it, so a null here means the command did not ask for
        // one.
        auto* prompt = RenameDialog::getInstanceWithoutCreating();
        ASSERT_NE (prompt, nullptr);
        ASSERT_NE (prompt->getWindow(), nullptr);
        prompt->getTextEditor().setText ("Down a bit");
        // triggerClick() posts the click instead of making it at once, so the new name is waited
        // for.
        prompt->getOkButton().triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return rig.doc->getGraph().getNodeForId (plain)->getProperty ("displayName").toString() == "Down a bit"; }));
    }

    // Toggling one block's view leaves the others as they are.
    rig.select ({ plain });
    const bool wasCompact = rig.block (plain)->isCompact();
    ASSERT_TRUE (rig.run (P::toggleCompactCommand));
    EXPECT_NE (rig.block (plain)->isCompact(), wasCompact);
    // Still false from the second round of the loop above, which left every block in the full
    // view.
    EXPECT_FALSE (rig.block (macro)->isCompact());

    rig.canvas->goInsideMacro (rig.block (macro));
    EXPECT_TRUE (rig.enabled (P::showParentLevelCommand));
    ASSERT_TRUE (rig.run (P::showParentLevelCommand));
    EXPECT_FALSE (rig.canvas->getCurrentMacroId().isValid());
    // Going up selects the Macro block just left, though the last block selected by hand was
    // `plain`.
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<NodeID> { macro });
}

} // namespace deduvave::test
