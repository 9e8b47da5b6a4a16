// A new user's first session on the real main window, started as the application starts it
// but with no project: two virtual MIDI ports are enabled in the "Settings" side panel, their
// device nodes are found in the block browser and dragged onto the canvas, wired through a
// transposer, and a note played into the input comes out transposed.
#include "app/MainHostWindow.h"
#include "ui/windows/PluginWindows.h"
#include "app/UserPathRig.h"
#include "MainWindowRig.h"
#include "ui/workspace/WorkspaceRig.h"
#include "ui/workspace/PresetsListModel.h"
#include "ui/structure/RenameDialog.h"
#include "support/ComponentSearch.h"
#include "support/FramingWindowManager.h"
#include "support/ScreenPixels.h"
#include "devices/NullAudioDeviceType.h"
#include "inspector/TextPropertyComponent.h"
#include "ui/workspace/PropertiesComp.h"
#include "ui/workspace/SettingsSidePanel.h"
#include "support/BuildFolders.h"
#include "support/Installed.h"

namespace deduvave::test
{

namespace
{
    constexpr int firstMidiPin = (int) midiSignal;

    /** The main window as the application's start-up steps build it, without a project. */
    struct FirstSession
    {
        FirstSession()
        {
            backend->createInput (keysName);
            backend->createOutput (synthName);
            start();
        }

        /** The application's start-up steps, then the window shown; with openLastProject, the
            newest recent project opened after, as the application's last step does. */
        void start (bool openLastProject = false)
        {
            window = std::make_unique<MainHostWindow> (settings.settings);
            windows = std::make_unique<PluginWindows> (*window->getDocument(), settings.settings, &window->getCommandManager());
            window->joinPluginWindows (*windows);
            window->setPermissions();
            window->attachWorkspace();
            window->loadPlugins();
            window->loadProperties();
            showMainWindow (*window, { 20, 20, 1200, 760 });
            if (openLastProject)
                window->loadLastProject ({});
            root().restoreSidePanel();
            deliverPendingMessages();
        }

        /** Quits as the application does (nothing asked). */
        void quit()
        {
            window->tryToQuitApplication (false);
            pumpUntil ([this] { return windows->getNumWindows() == 0; });
            window.reset();
            windows.reset();
            deliverPendingMessages();
        }

        ~FirstSession()
        {
            if (window != nullptr)
                quit();
            backend->removeInput (keysName);
            backend->removeOutput (synthName);
        }

        UIRoot& root()                    { return *window->getWorkspace(); }
        StructurePanel& canvas()          { return root().getStructurePanel(); }
        BlocksPickerPanel& browser()      { return root().getBlocksPicker(); }
        AudioProcessorGraph& graph()      { return window->getDocument()->getGraph(); }

        /** Types into the browser's search box, key by key, as the user does. */
        void search (const juce::String& text)
        {
            auto& box = browser().searchBox;
            UserInput::click (box, box.getLocalBounds().getCentre());
            box.selectAll();
            UserInput::key (box, juce::KeyPress (juce::KeyPress::deleteKey));
            for (auto c : text)
                UserInput::key (box, juce::KeyPress (0, {}, c));
            deliverPendingMessages();   // the box tells the browser by a posted message
        }

        /** Drags the browser's row of that name onto the canvas at the point; returns the new
            node, invalid when none came. */
        NodeID dragOntoCanvas (const juce::String& name, juce::Point<int> onCanvas)
        {
            const auto& rows = browser().blockListModel->getRows();
            int row = -1;
            for (int i = 0; i < rows.size(); ++i)
                if (rows.getReference (i).name == name)
                    row = i;
            if (row < 0)
            {
                ADD_FAILURE() << "the browser shows no " << name;
                return {};
            }

            auto& list = browser().blockList;
            list.scrollToEnsureRowIsOnscreen (row);
            const auto from = root().getLocalPoint (&list, list.getRowPosition (row, true).getCentre());
            const auto to = root().getLocalPoint (&canvas(), onCanvas);
            const auto before = graph().getNumNodes();
            UserInput::drag (root(), from, to, juce::ModifierKeys::leftButtonModifier, 12);
            pumpUntil ([this] { return ! root().isDragAndDropActive(); });
            if (! pumpUntil ([&] { return graph().getNumNodes() == before + 1; }))
                return {};
            canvas().updateComponents (-1);
            for (auto* node : graph().getNodes())
                if (auto* block = canvas().findBlock (node->nodeID); block != nullptr && block->getBounds().contains (onCanvas))
                    return node->nodeID;
            ADD_FAILURE() << name << " did not land where it was dropped";
            return {};
        }

        /** Types into a text box, key by key; Return at the end when asked. */
        void typeInto (juce::Component& box, const juce::String& text, bool pressReturn)
        {
            for (auto c : text)
                UserInput::key (box, juce::KeyPress (0, {}, c));
            if (pressReturn)
                UserInput::key (box, juce::KeyPress (juce::KeyPress::returnKey));
        }

        NodeID nodeNamed (const juce::String& name)
        {
            for (auto* node : graph().getNodes())
                if (node->getProcessor()->getName() == name)
                    return node->nodeID;
            return {};
        }

        juce::StringArray presetNames()
        {
            juce::StringArray names;
            for (auto* preset : window->getDocument()->presets.elements)
                names.add (preset->name);
            return names;
        }

        /** Right-clicks the preset's row and picks the item from the menu that opens. */
        void presetMenu (int row, int item)
        {
            auto& list = browser().presetsList;
            UserInput::click (list, list.getRowPosition (row, true).getCentre());
            UserInput::rightClick (list, list.getRowPosition (row, true).getCentre());
            ASSERT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
            // Submenus of a bare X server close when focus wanders: the menu ends with the
            // item's id, which runs the menu's own result handler.
            juce::Component::getCurrentlyModalComponent()->exitModalState (item);
            deliverPendingMessages();
        }

        void addPreset (const juce::String& name)
        {
            auto& box = browser().newPresetNameBox;
            UserInput::click (box, box.getLocalBounds().getCentre());
            box.selectAll();
            typeInto (box, name, false);
            UserInput::clickCentre (browser().addPresetButton);
        }

        void screenshot (const juce::String& name)   { pictureOfWindow (*window, "first-session-" + name); }

        const juce::String keysName = "First Keys " + juce::Uuid().toString().substring (0, 6);
        const juce::String synthName = "First Synth " + juce::Uuid().toString().substring (0, 6);
        std::shared_ptr<VirtualMidiBackend> backend = VirtualMidiBackend::getShared();
        TempSettings settings;
        std::unique_ptr<MainHostWindow> window;
        std::unique_ptr<PluginWindows> windows;
    };
}

TEST (DesktopFirstSession, PortsEnabledInTheSettingsPanelReachTheCanvasAndPlayTransposed)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    FirstSession user;
    EXPECT_EQ (user.root().getTabs().getTabNames(), juce::StringArray ({ "Structure" }));
    EXPECT_TRUE (user.canvas().isShowing());
    EXPECT_TRUE (user.root().getTitleBar().isShowing());
    EXPECT_TRUE (user.root().getRightSidePanel().isPanelShowing()) << "the block browser opens at start";
    user.screenshot ("1-started");

    // The user closes the block browser with its cross, and the gear in the title bar opens
    // "Settings".
    auto& browserPanel = user.root().getRightSidePanel();
    juce::Button* cross = nullptr;
    for (auto* child : browserPanel.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->isShowing())
            cross = b;
    ASSERT_NE (cross, nullptr);
    UserInput::click (*cross, cross->getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return ! browserPanel.isPanelShowing() && ! browserPanel.getBounds().intersects (browserPanel.getParentComponent()->getLocalBounds()); }, 3000));
    auto& settingsPanel = openSettingsPanel (*user.window);
    auto* inputs = settingsPanel.getDeviceSelector().getMidiInputsList();
    auto* outputs = settingsPanel.getDeviceSelector().getMidiOutputsList();
    ASSERT_TRUE (inputs != nullptr && outputs != nullptr);
    tickPort (*inputs, user.keysName);
    tickPort (*outputs, user.synthName);
    EXPECT_TRUE (user.window->getDeviceManager().isMidiInputEnabled (user.keysName));
    EXPECT_TRUE (user.window->getDeviceManager().isMidiOutputEnabled (user.synthName));
    user.screenshot ("2-ports-ticked");

    // The title bar's "Blocks" opens the browser again: the ports' device nodes are in it at
    // once, and each is dragged onto the canvas.
    auto& blocks = user.root().getTitleBar().blocksButton;
    UserInput::click (blocks, blocks.getLocalBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return browserPanel.isPanelShowing() && browserPanel.getRight() == browserPanel.getParentWidth(); }, 3000));
    user.search ("First");
    juce::StringArray shown;
    for (auto& row : user.browser().blockListModel->getRows())
        shown.add (row.name);
    EXPECT_TRUE (shown.contains (user.keysName) && shown.contains (user.synthName)) << shown.joinIntoString ("|");
    user.screenshot ("3-browser-finds-the-ports");

    const auto keys = user.dragOntoCanvas (user.keysName, { 340, 80 });
    const auto synth = user.dragOntoCanvas (user.synthName, { 340, 440 });
    user.search ("transposer up");
    const auto transposer = user.dragOntoCanvas ("MIDI Transposer Up", { 380, 250 });
    ASSERT_TRUE (keys.isValid() && synth.isValid() && transposer.isValid()) << (int) keys.isValid() << (int) synth.isValid() << (int) transposer.isValid() << " nodes " << user.graph().getNumNodes();

    // Wired by mouse: keys into the transposer, its "Octave" output into the synth.
    auto& canvas = user.canvas();
    const auto pressPoint = [&] (NodeID id, int channel, bool isInput) { return pinPressPoint (canvas, id, channel, isInput); };
    UserInput::drag (canvas, pressPoint (keys, firstMidiPin, false), pressPoint (transposer, firstMidiPin, true));
    UserInput::drag (canvas, pressPoint (transposer, firstMidiPin + 11, false), pressPoint (synth, firstMidiPin, true));
    deliverPendingMessages();
    EXPECT_EQ (user.graph().getConnections().size(), 2u);
    user.screenshot ("4-wired");

    // The device runs the graph: a note played on the keys reaches the synth an octave up.
    user.backend->readOutput (user.synthName);
    ASSERT_TRUE (user.backend->sendToInput (user.keysName, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    const auto received = user.backend->waitForOutput (user.synthName, 1, 3000);
    ASSERT_EQ (received.size(), 1u);
    EXPECT_TRUE (received[0].isNoteOn());
    EXPECT_EQ (received[0].getNoteNumber(), 72);

    // With the browser open, "MIDI Panic" in the title bar is in reach and reaches the synth.
    ASSERT_TRUE (browserPanel.isPanelShowing());
    auto& panic = user.root().getTitleBar().panicButton;
    EXPECT_EQ (user.root().getComponentAt (user.root().getLocalPoint (&panic, panic.getLocalBounds().getCentre())), &panic)
        << "the side panel covers MIDI Panic";
    UserInput::click (panic, panic.getLocalBounds().getCentre());
    const auto calmed = user.backend->waitForOutput (user.synthName, 16, 3000);
    ASSERT_FALSE (calmed.empty());
    EXPECT_TRUE (calmed[0].isAllNotesOff()) << calmed[0].getDescription();
    EXPECT_TRUE (std::any_of (calmed.begin(), calmed.end(), [] (auto& m) { return m.isNoteOff() && m.getNoteNumber() == 72; }))
        << "the held note is let go";
    user.screenshot ("5-panic");
}

/** The example project as a new user goes on with it: a block found by part of its name and
    dragged in, two presets stored and each recalled, one renamed (its content kept), moved
    and a third deleted, the tempo dragged and typed in the title bar, play and stop, an
    editor docked in a tab; saved, quit, and opened again: tabs, presets and tempo come back. */
TEST (DesktopFirstSession, PresetsTempoAndTabsComeBackAfterSaveQuitAndReopen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    FirstSession user;
    const auto project = user.settings.folder.getChildFile ("Welcome.ndg");
    ASSERT_TRUE (test::buildFolder().getChildFile ("Resources/Examples/Welcome.ndg").copyFileTo (project));
    ASSERT_TRUE (user.window->openProject (project, false).wasOk());
    deliverPendingMessages();
    const auto exampleNodes = user.graph().getNumNodes();

    // "clock" finds the MIDI Clock; it is dragged in beside the example's chain.
    user.search ("clock");
    const auto clock = user.dragOntoCanvas ("MIDI Clock", { 800, 300 });
    ASSERT_TRUE (clock.isValid());
    user.screenshot ("6-clock-dropped");

    // "Verse" holds the clock; "Chorus" is stored after the clock was deleted, before the
    // selected "Verse".
    UserInput::clickCentre (user.browser().presetsModeButton);
    user.addPreset ("Verse");
    UserInput::click (user.canvas(), user.canvas().getLocalPoint (user.canvas().findBlock (clock), juce::Point<int> (user.canvas().findBlock (clock)->getWidth() / 2, 7)));
    UserInput::key (user.canvas(), juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_EQ (user.graph().getNumNodes(), exampleNodes);
    user.addPreset ("Chorus");
    ASSERT_EQ (user.presetNames().joinIntoString ("|"), "Chorus|Verse");

    // A double click recalls a preset: the graph changes to match.
    auto& list = user.browser().presetsList;
    UserInput::doubleClick (list, list.getRowPosition (1, true).getCentre());
    EXPECT_TRUE (pumpUntil ([&] { return user.nodeNamed ("MIDI Clock").isValid(); })) << "Verse brings the clock back";
    UserInput::doubleClick (list, list.getRowPosition (0, true).getCentre());
    EXPECT_TRUE (pumpUntil ([&] { return ! user.nodeNamed ("MIDI Clock").isValid(); })) << "Chorus has none";
    user.screenshot ("7-presets");

    // Renamed through the prompt: the name changes, the content does not.
    const auto verseContent = user.window->getDocument()->presets.elements[1]->graphXml.toString();
    user.presetMenu (1, PresetsListModel::renameItem);
    auto* prompt = RenameDialog::getInstance();
    ASSERT_TRUE (pumpUntil ([prompt] { return prompt->getWindow() != nullptr && prompt->getWindow()->isShowing(); }));
    prompt->getTextEditor().selectAll();
    user.typeInto (prompt->getTextEditor(), "Intro", true);
    ASSERT_TRUE (pumpUntil ([prompt] { return prompt->getWindow() == nullptr; }));
    EXPECT_EQ (user.presetNames().joinIntoString ("|"), "Chorus|Intro");
    EXPECT_EQ (user.window->getDocument()->presets.elements[1]->graphXml.toString(), verseContent);

    // "Intro" moves up; a third preset is stored and deleted again.
    user.presetMenu (1, PresetsListModel::moveUpItem);
    EXPECT_EQ (user.presetNames().joinIntoString ("|"), "Intro|Chorus");
    user.addPreset ("Bridge");
    ASSERT_EQ (user.presetNames().size(), 3);
    user.presetMenu (user.presetNames().indexOf ("Bridge"), PresetsListModel::deleteItem);
    EXPECT_EQ (user.presetNames().joinIntoString ("|"), "Intro|Chorus");

    // The tempo: dragged 30 pixels up from 120, then typed.
    auto& transport = user.root().getTitleBar().transportBar;
    const auto tempoAt = transport.tempoLabel.getLocalBounds().getCentre();
    UserInput::drag (transport.tempoLabel, tempoAt, tempoAt + juce::Point<int> (0, -30));
    EXPECT_EQ (transport.tempoLabel.getText(), "150");
    UserInput::doubleClick (transport.tempoLabel, tempoAt);
    auto* tempoBox = transport.tempoLabel.getCurrentTextEditor();
    ASSERT_NE (tempoBox, nullptr);
    tempoBox->selectAll();
    user.typeInto (*tempoBox, "128", true);
    EXPECT_EQ ((double) user.window->getDocument()->properties["bpm"], 128.0);

    // Play and stop.
    auto& player = user.window->getDocument()->getPlayer();
    UserInput::clickCentre (transport.playButton);
    EXPECT_TRUE (player.isPlaying());
    UserInput::clickCentre (transport.stopButton);
    EXPECT_FALSE (player.isPlaying());

    // An editor docked in a tab, then saved with ctrl+S and quit.
    auto* filter = user.canvas().findBlock (user.nodeNamed ("MIDI Ch Filter"));
    ASSERT_NE (filter, nullptr);
    UserInput::click (*filter, { filter->getWidth() / 2, 7 });
    UserInput::key (user.root(), juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0));
    const auto tabs = user.root().getTabs().getTabNames();
    ASSERT_EQ (tabs.size(), 2);
    user.screenshot ("8-before-save");
    UserInput::key (user.root(), juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE (pumpUntil ([&] { return ! user.window->getDocument()->hasChangedSinceSaved(); }));
    user.quit();

    // Started again, the project opened: what the user left comes back.
    user.start();
    ASSERT_TRUE (user.window->openProject (project, false).wasOk());
    deliverPendingMessages();
    EXPECT_EQ (user.root().getTabs().getTabNames(), tabs);
    EXPECT_EQ (user.presetNames().joinIntoString ("|"), "Intro|Chorus");
    EXPECT_EQ (user.root().getTitleBar().transportBar.tempoLabel.getText(), "128");
    EXPECT_EQ (user.window->getDocument()->presets.elements[0]->graphXml.toString(), verseContent);
    user.screenshot ("9-reopened");
}

/** A first evening under a window manager, from an empty start: the silent device and two
    MIDI ports chosen in the "Settings" panel, a patch wired by mouse from the keys through a
    transposer to the sound module, the transposer's label edited on the "Properties" page, the
    tempo typed, the window sized, saved with ctrl+S under a name typed into the chooser, quit;
    started again, everything is as it was left, and the patch still plays. */
TEST (DesktopFirstSession, AFirstEveningIsKeptWholeAcrossSaveQuitAndRestart)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    FramingWindowManager manager;
    DEDUVAVE_SKIP_UNLESS_INSTALLED (manager.running, "no window manager to frame the window (openbox)")

    FirstSession user;
    ASSERT_TRUE (FramingWindowManager::frames (*user.window));
    const auto project = user.settings.folder.getChildFile ("First evening.ndg");

    // Devices: the gear opens "Settings"; the silent device, the keys and the sound module.
    auto& settingsPanel = openSettingsPanel (*user.window);
    ASSERT_TRUE (chooseInBox (settingsPanel, "deviceTypeDropDown", NullAudioDeviceType::typeName));
    auto& devices = user.window->getDeviceManager();
    ASSERT_EQ (devices.getCurrentAudioDeviceType(), NullAudioDeviceType::typeName);
    tickPort (*settingsPanel.getDeviceSelector().getMidiInputsList(), user.keysName);
    tickPort (*settingsPanel.getDeviceSelector().getMidiOutputsList(), user.synthName);
    ASSERT_TRUE (devices.isMidiInputEnabled (user.keysName) && devices.isMidiOutputEnabled (user.synthName));
    user.screenshot ("evening-1-devices");

    // The patch: the ports' nodes and a transposer dragged in from the browser, wired by mouse.
    auto& browserPanel = user.root().getRightSidePanel();
    if (! browserPanel.isPanelShowing())
        UserInput::clickCentre (user.root().getTitleBar().blocksButton);
    ASSERT_TRUE (pumpUntil ([&] { return browserPanel.isPanelShowing() && browserPanel.getRight() == browserPanel.getParentWidth()
                                         && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000));
    UserInput::clickCentre (user.browser().blocksModeButton);
    user.search ("First");
    const auto keys = user.dragOntoCanvas (user.keysName, { 300, 80 });
    const auto synth = user.dragOntoCanvas (user.synthName, { 300, 420 });
    user.search ("transposer up");
    const auto transposer = user.dragOntoCanvas ("MIDI Transposer Up", { 340, 240 });
    ASSERT_TRUE (keys.isValid() && synth.isValid() && transposer.isValid());
    auto& canvas = user.canvas();
    UserInput::drag (canvas, pinPressPoint (canvas, keys, firstMidiPin, false), pinPressPoint (canvas, transposer, firstMidiPin, true));
    UserInput::drag (canvas, pinPressPoint (canvas, transposer, firstMidiPin + 11, false), pinPressPoint (canvas, synth, firstMidiPin, true));
    deliverPendingMessages();
    ASSERT_EQ (user.graph().getConnections().size(), 2u);

    // Properties: the transposer clicked, its label typed on the "Properties" page.
    auto* transposerBlock = canvas.findBlock (transposer);
    ASSERT_NE (transposerBlock, nullptr);
    UserInput::click (*transposerBlock, { transposerBlock->getWidth() / 2, 7 });
    UserInput::clickCentre (user.browser().propertiesModeButton);
    TextPropertyComponent* labelRow = nullptr;
    ASSERT_TRUE (pumpUntil ([&]
    {
        if (auto* page = dynamic_cast<PropertiesComp*> (user.browser().getEditorComponent()); page != nullptr && page->isShowing())
            for (auto* r : page->group.getRows())
                if (r->getName() == "Label")
                    labelRow = dynamic_cast<TextPropertyComponent*> (r);
        return labelRow != nullptr;
    }, 3000)) << "the page does not show the clicked block";
    auto* label = labelRow->getLabel();
    UserInput::clickCentre (*label);
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    label->getCurrentTextEditor()->selectAll();
    user.typeInto (*label->getCurrentTextEditor(), "Octave up", true);
    ASSERT_TRUE (pumpUntil ([&] { return canvas.findBlock (transposer)->getDisplayName() == "Octave up"; }));

    // The tempo, typed in the title bar.
    auto& transport = user.root().getTitleBar().transportBar;
    UserInput::doubleClick (transport.tempoLabel, transport.tempoLabel.getLocalBounds().getCentre());
    auto* tempoBox = transport.tempoLabel.getCurrentTextEditor();
    ASSERT_NE (tempoBox, nullptr);
    tempoBox->selectAll();
    user.typeInto (*tempoBox, "97", true);
    ASSERT_EQ ((double) user.window->getDocument()->properties["bpm"], 97.0);

    // The window sized as the user wants it.
    user.window->setBounds (60, 50, 1120, 700);
    FramingWindowManager::settle (*user.window);
    const auto placed = user.window->getBounds();

    // It plays: a note on the keys comes out an octave up.
    const auto playsTransposed = [&user]
    {
        user.backend->readOutput (user.synthName);
        if (! user.backend->sendToInput (user.keysName, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)))
            return false;
        const auto received = user.backend->waitForOutput (user.synthName, 1, 3000);
        return received.size() == 1 && received[0].isNoteOn() && received[0].getNoteNumber() == 72;
    };
    EXPECT_TRUE (playsTransposed());
    // The whole graph, blocks with their properties and wires, without the view's scroll places.
    const auto graphNow = [&user]
    {
        auto xml = juce::parseXML (comparableProject (*user.window->getDocument(), false));
        for (auto* filter : xml->getChildWithTagNameIterator ("FILTER"))
            for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
                filter->removeAttribute (key);
        return xml->toString();
    };
    const auto graphBefore = graphNow();
    juce::StringArray wiresBefore;
    for (auto& c : user.graph().getConnections())
        wiresBefore.add (juce::String (c.source.nodeID.uid) + ":" + juce::String (c.source.channelIndex) + ">"
                         + juce::String (c.destination.nodeID.uid) + ":" + juce::String (c.destination.channelIndex));
    wiresBefore.sort (false);
    user.screenshot ("evening-2-patched");

    // ctrl+S: the untitled project asks for a name, typed into the chooser, and "Save".
    UserInput::key (user.root(), juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0));
    juce::FileChooserDialogBox* chooser = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { chooser = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
                                  return chooser != nullptr; }, 5000)) << "no file chooser for the untitled project";
    ASSERT_TRUE (saveThroughChooser (*chooser, project));
    ASSERT_TRUE (pumpUntil ([&] { return project.existsAsFile() && ! user.window->getDocument()->hasChangedSinceSaved(); }, 5000))
        << "not saved";
    user.quit();
    user.settings.settings.closeFiles();   // read again from their file at the next start

    // Started again: the last project opens with everything the evening left.
    user.start (true);
    ASSERT_TRUE (FramingWindowManager::frames (*user.window));
    FramingWindowManager::settle (*user.window);
    ASSERT_EQ (user.window->getDocument()->getFile(), project);
    auto& devicesAgain = user.window->getDeviceManager();
    EXPECT_EQ (devicesAgain.getCurrentAudioDeviceType(), NullAudioDeviceType::typeName);
    EXPECT_TRUE (devicesAgain.isMidiInputEnabled (user.keysName));
    EXPECT_TRUE (devicesAgain.isMidiOutputEnabled (user.synthName));
    for (const auto id : { keys, transposer, synth })
        EXPECT_TRUE (user.graph().getNodeForId (id) != nullptr && user.canvas().findBlock (id) != nullptr) << "block " << (int) id.uid << " is gone";
    juce::StringArray wiresAfter;
    for (auto& c : user.graph().getConnections())
        wiresAfter.add (juce::String (c.source.nodeID.uid) + ":" + juce::String (c.source.channelIndex) + ">"
                        + juce::String (c.destination.nodeID.uid) + ":" + juce::String (c.destination.channelIndex));
    wiresAfter.sort (false);
    EXPECT_EQ (wiresAfter, wiresBefore);
    auto* node = user.graph().getNodeForId (transposer);
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getProperty ("displayName", {}).toString(), "Octave up");
    ASSERT_NE (user.canvas().findBlock (transposer), nullptr);
    EXPECT_EQ (user.canvas().findBlock (transposer)->getDisplayName(), "Octave up");
    EXPECT_EQ (user.root().getTitleBar().transportBar.tempoLabel.getText(), "97");
    EXPECT_EQ ((double) user.window->getDocument()->properties["bpm"], 97.0);
    EXPECT_EQ (user.window->getBounds(), placed);
    EXPECT_FALSE (user.window->getDocument()->hasChangedSinceSaved()) << "opening it made a change to ask about";
    EXPECT_EQ (graphNow(), graphBefore);
    EXPECT_TRUE (playsTransposed()) << "the restarted patch does not play";
    user.screenshot ("evening-3-restarted");
    pumpMessages (100);   // the screen's next repaint
    EXPECT_TRUE (writePng (grabScreen (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea),
                           getPictureFolder().getChildFile ("first-session-evening-3-screen.png")));
}

TEST (DesktopFirstSession, EveryRightClickOnABrowserRowOpensItsMenu)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    FirstSession user;
    auto& list = user.browser().blockList;
    ASSERT_TRUE (pumpUntil ([&] { return list.isShowing() && list.getNumRows() >= 4; }, 3000));
    // The rows are built-in blocks: their thumbnails can go, they themselves cannot.
    const auto menuShows = [] { return findShowingMenuItem ("Recreate thumbnail") != nullptr && findShowingMenuItem ("Remove thumbnail") != nullptr; };

    // Rows not yet chosen and the one just chosen, each right-clicked as a first try: quickly,
    // or held a moment as a hand does (and as a busy program sees a quick click).
    struct Click { int row; int heldMs; };
    for (const auto c : { Click { 0, 0 }, Click { 2, 400 }, Click { 1, 0 }, Click { 1, 400 }, Click { 3, 400 }, Click { 0, 400 }, Click { 2, 0 } })
    {
        const auto row = c.row;
        SCOPED_TRACE ("row " + juce::String (row) + ", held " + juce::String (c.heldMs) + " ms");
        list.scrollToEnsureRowIsOnscreen (row);
        const auto at = list.getRowPosition (row, true).getCentre();
        // The hand moves onto the row, and clicks on what the screen shows there: the list, not a
        // row's tip still showing from the last row (it goes once the pointer moves) nor a menu
        // still closing. The program gives a click under a window of its own to neither.
        UserInput::moveTo (list, at);
        auto* peer = list.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = peer->getComponent().getLocalPoint (&list, at);
        ASSERT_TRUE (pumpUntil ([&] { return peer->contains (inPeer, true); }, 5000)) << "the row stays covered by " << [&]
        {
            juce::StringArray over;
            for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
                if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &peer->getComponent() && c->isVisible())
                    over.add (typeid (*c).name() + juce::String (" at ") + c->getScreenBounds().toString());
            return over.joinIntoString (", ");
        }();
        UserInput::press (list, at, juce::ModifierKeys::rightButtonModifier);
        pumpMessages (c.heldMs);   // the button held down
        UserInput::release (list, at);
        deliverPendingMessages();
        EXPECT_TRUE (pumpUntil (menuShows, 3000)) << "no menu opened";
        EXPECT_EQ (findShowingMenuItem ("Remove plugin"), nullptr) << "a built-in block offered as a plug-in to remove";
        EXPECT_EQ (list.getSelectedRow (0), row) << "the row clicked is the row chosen";
        if (auto* menu = juce::Component::getCurrentlyModalComponent())
            menu->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 3000));
        deliverPendingMessages();
    }
}

} // namespace deduvave::test
