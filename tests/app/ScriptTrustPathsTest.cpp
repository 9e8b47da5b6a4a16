// Every way Lua code reaches the graph from a file follows one rule, tried on the main window as
// a user works: code not made, saved or trusted here waits, and the user is asked, naming the
// file; a copy, an undo, a redo or a preset recall of held code stays held; only the question's
// "Trust" or the user's own compile runs it. The scripts write a level each test alone uses.

#include "app/MainWindowRig.h"
#include "blocks/expression/Script.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessorEditor.h"
#include "document/ProjectTrust.h"
#include "ui/windows/PluginWindow.h"
#include "app/ScriptHostControls.h"
#include "app/StartupProject.h"
#include "document/ScriptTrustFiles.h"
#include "support/ScreenPixels.h"
#include "ui/workspace/PresetRecall.h"

namespace deduvave::test::script_trust_paths_test
{
using namespace script_trust;

namespace
{

struct TrustRig : MainWindowRig
{
    juce::File write (const juce::String& name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    /** The question in front, when there is one. */
    juce::AlertWindow* question()
    {
        pumpUntil ([this] { return modalOfType<juce::AlertWindow>() != nullptr; }, 3000);
        auto* alert = modalOfType<juce::AlertWindow>();
        return alert != nullptr && alert->getName() == GraphHolderDocument::trustQuestionTitle ? alert : nullptr;
    }

    /** Whether the question is up, naming the file. */
    bool asksAbout (const juce::File& file)
    {
        auto* alert = question();
        return alert != nullptr && alert->getDescription().contains ("\"" + file.getFileName() + "\"");
    }

    /** The file dragged over the canvas and dropped there, as the platform hands a drop to the window. */
    void drop (const juce::File& file, juce::Point<int> onCanvas)
    {
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto where = peer->getComponent().getLocalPoint (&canvas(), onCanvas);
        juce::ComponentPeer::DragInfo info;
        info.files.add (file.getFullPathName());
        info.position = where;
        peer->handleDragMove (info);
        peer->handleDragDrop (info);
        deliverPendingMessages();
    }

    /** The question is centred on the main window (not on a window in front of it) and lies
        wholly on the screen, also when the main window reaches below the screen's edge. */
    void expectAskedOverTheMainWindow (const juce::String& picture)
    {
        auto* alert = question();
        ASSERT_NE (alert, nullptr);
        const auto bounds = alert->getScreenBounds(), main = window->getScreenBounds();
        const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (main)->userArea;
        // The picture once the screen shows the question as it paints itself.
        const auto drawn = alert->createComponentSnapshot (alert->getLocalBounds());
        pumpUntil ([&] { return differingShare (grabScreen (bounds.getIntersection (screen)), drawn) < 0.2f; }, 3000, 50);
        EXPECT_TRUE (writePng (grabScreen (screen), getPictureFolder().getChildFile ("mainwindow-" + picture + ".png")));
        EXPECT_TRUE (screen.contains (bounds)) << bounds.toString() << " on " << screen.toString();
        EXPECT_NEAR (bounds.getCentreX(), main.getCentreX(), 1) << bounds.toString() << " over " << main.toString();
        EXPECT_TRUE (main.contains (bounds.getCentre())) << bounds.toString() << " over " << main.toString();
    }

    std::vector<bool> held()
    {
        std::vector<bool> found;
        for (auto* block : luaBlocks (document()))
            found.push_back (block->isScriptHeld());
        return found;
    }

    /** The first block on the canvas chosen as the user chooses it: a click on its title. */
    void chooseFirstBlock()
    {
        auto* block = canvas().getBlocks().getFirst();
        ASSERT_NE (block, nullptr);
        UserInput::click (canvas(), block->getBounds().getCentre().withY (block->getY() + 7));
        deliverPendingMessages();
    }

    /** The first Lua block's script window, opened as its editor window. */
    PluginWindow* openScriptWindow()
    {
        if (pluginWindows == nullptr)
            joinPluginWindows();
        for (auto* node : document().getGraph().getNodes())
            if (dynamic_cast<LuaRizeviderJuceAudioProcessor*> (node->getProcessor()) != nullptr)
            {
                auto* window = dynamic_cast<PluginWindow*> (pluginWindows->getOrCreateWindowFor (*node, PluginGUIType::Normal));
                deliverPendingMessages();
                return window;
            }
        return nullptr;
    }

    static ProtoWindow* scriptPaneOf (juce::Component& window)
    {
        const auto found = allOf<ProtoWindow> (window);
        return found.empty() ? nullptr : found.front();
    }

    /** File > Open in the script window's menu bar, by mouse and keys, then the file chosen. */
    bool openThroughTheScriptMenu (ProtoWindow& pane, const juce::File& file)
    {
        auto& bar = pane.getMenuBar();
        UserInput::click (bar, { 12, bar.getHeight() / 2 });
        if (! pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 3000))
            return false;
        auto* menu = juce::Component::getCurrentlyModalComponent();
        if (menu == nullptr)
            return false;
        UserInput::key (*menu, juce::KeyPress (juce::KeyPress::downKey));   // New
        UserInput::key (*menu, juce::KeyPress (juce::KeyPress::downKey));   // Open
        UserInput::key (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        return typeIntoTheChooser (file);
    }
};

/** A script that leaves a file behind the moment it runs. */
juce::String leavesFile (const juce::File& marker)
{
    return "local out = io.open ([[" + marker.getFullPathName() + "]], 'w')\n"
           "if out then out:write ('ran') out:close () end\n"
           "function plugin_processBlock (n) end\n";
}

/** A project whose only Lua block sits in a preset, preloaded or not. */
juce::String projectWithPreset (const juce::String& script, bool preload)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH><FilterPresets>"
           "<FilterPreset FilterPresetName=\"held\" WithPreload=\"" + juce::String (preload ? 1 : 0)
         + "\" WithStatePreload=\"0\" Uuid=\"" + juce::Uuid().toString() + "\" PlayingStatus=\"0\"><FILTERGRAPH>"
         + filter ("LUA Script", 7, 0, 300, 200, script) + "</FILTERGRAPH></FilterPreset></FilterPresets></FILTERGRAPH>\n";
}

} // namespace

TEST (DesktopScriptTrust, AMacroFileIsHeldAndAskedAboutAndItsCopiesUndoRedoAndPresetsStayHeldUntilTrusted)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TrustRig rig;
    const auto script = scriptSetting (0.3125f);
    const auto file = rig.write ("shared.ndm", macro (script));

    // Low on the screen: the question is centred on the main window yet lies wholly on the screen.
    rig.window->setBounds (120, 430, 1000, 700);
    deliverPendingMessages();

    ASSERT_TRUE (rig.chooseThroughTheChooser (MainWindowRig::ctrl ('i'), file)) << "no chooser";
    ASSERT_EQ (luaBlocks (rig.document()).size(), 1u);
    EXPECT_EQ (levels (rig.document()), std::vector<float> ({ 0.0f }));
    EXPECT_EQ (rig.held(), std::vector<bool> ({ true }));
    ASSERT_TRUE (rig.asksAbout (file)) << "no question naming the macro file";

    rig.expectAskedOverTheMainWindow ("trust-question");
    ASSERT_TRUE (rig.answer (GraphHolderDocument::keepStoppedButtonText));

    // The imported macro is chosen: copied and pasted, its copy keeps the script held.
    ASSERT_TRUE (rig.key (MainWindowRig::ctrl ('c')));
    ASSERT_TRUE (rig.key (MainWindowRig::ctrl ('v')));
    ASSERT_EQ (luaBlocks (rig.document()).size(), 2u);
    EXPECT_EQ (rig.held(), std::vector<bool> ({ true, true }));
    EXPECT_EQ (levels (rig.document()), std::vector<float> ({ 0.0f, 0.0f }));

    // A preset stored now, recalled (as a script recalls one) after the copy is deleted.
    PresetRecall presets (rig.document());
    ASSERT_TRUE (presets.savePreset ("both", -1, false));

    // The copy (chosen after the paste) deleted, the delete undone, the paste undone and redone.
    struct Step { const char* name; juce::KeyPress key; size_t blocks; };
    const Step steps[] = { { "delete", juce::KeyPress (juce::KeyPress::deleteKey), 1 },
                           { "undo the delete", MainWindowRig::ctrl ('z'), 2 },
                           { "undo the paste", MainWindowRig::ctrl ('z'), 1 },
                           { "redo the paste", MainWindowRig::ctrl ('y'), 2 },
                           { "undo the paste again", MainWindowRig::ctrl ('z'), 1 } };
    for (const auto& step : steps)
    {
        rig.key (step.key);
        deliverPendingMessages();
        EXPECT_EQ (luaBlocks (rig.document()).size(), step.blocks) << step.name;
        EXPECT_EQ (rig.held(), std::vector<bool> (step.blocks, true)) << step.name;
        for (auto l : levels (rig.document()))
            EXPECT_EQ (l, 0.0f) << step.name;
    }

    load_preset_by_index (rig.window.get(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return luaBlocks (rig.document()).size() == 2; })) << "the preset did not come back";
    EXPECT_EQ (rig.held(), std::vector<bool> ({ true, true })) << "recalled";
    EXPECT_EQ (levels (rig.document()), std::vector<float> ({ 0.0f, 0.0f })) << "recalled";

    // Dropped again while a block's editor window is in front, and trusted: every block with
    // the file's script runs, and so do its copies.
    rig.joinPluginWindows();
    ASSERT_GE (rig.openEditorWindows (1), 1);
    juce::Component* editorWindow = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = juce::TopLevelWindow::getTopLevelWindow (i); w != rig.window.get() && w->isShowing())
            editorWindow = w;
    ASSERT_NE (editorWindow, nullptr);
    editorWindow->setBounds (880, 20, 380, 260);
    ASSERT_TRUE (UserInput::focusWindow (*editorWindow));

    rig.drop (file, { 500, 300 });
    ASSERT_EQ (luaBlocks (rig.document()).size(), 3u);
    ASSERT_TRUE (rig.asksAbout (file));
    rig.expectAskedOverTheMainWindow ("trust-question-over-an-editor");
    ASSERT_TRUE (rig.answer (GraphHolderDocument::trustButtonText));
    EXPECT_EQ (rig.held(), std::vector<bool> ({ false, false, false }));
    EXPECT_EQ (levels (rig.document()), std::vector<float> ({ 0.3125f, 0.3125f, 0.3125f }));

    // Trusted as it is now: imported again, it runs and nobody is asked.
    rig.drop (file, { 600, 300 });
    EXPECT_EQ (rig.modalOfType<juce::AlertWindow>(), nullptr);
    EXPECT_EQ (levels (rig.document()).back(), 0.3125f);
}

TEST (DesktopScriptTrust, AMacroExportedHereImportsRunningWithoutAQuestion)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // A macro exported here is trusted as written: it imports running, and nobody is asked.
    TrustRig rig;
    const auto file = rig.write ("made here.ndg", "<FILTERGRAPH>" + filter ("Macro", 1, 0, 200, 200)
                                                  + filter ("LUA Script", 2, 1, 60, 60, scriptSetting (0.4375f)) + "</FILTERGRAPH>");
    ASSERT_TRUE (rig.window->openProject (file, false).wasOk());
    ASSERT_TRUE (rig.answer (GraphHolderDocument::trustButtonText));
    ASSERT_EQ (levels (rig.document()), std::vector<float> ({ 0.4375f }));

    NodeID macroId;
    for (auto* node : rig.document().getGraph().getNodes())
        if (node->getProcessor()->getName() == "Macro")
            macroId = node->nodeID;
    const auto exported = rig.folder.getChildFile ("exported.ndm");
    ASSERT_TRUE (rig.canvas().getEdits().exportMacro (macroId, exported).wasOk());
    rig.drop (exported, { 500, 300 });
    EXPECT_EQ (rig.modalOfType<juce::AlertWindow>(), nullptr);
    EXPECT_EQ (levels (rig.document()), std::vector<float> ({ 0.4375f, 0.4375f }));
}

TEST (DesktopScriptTrust, ProjectsAndMacrosFromEveryWayInAreHeldAndAskedAbout)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case
    {
        const char* name;
        float level;
        std::function<void (TrustRig&, const juce::File&)> open;
        bool sample, macroFile;
    };
    const Case cases[] = {
        { "Open through the chooser", 0.03125f, [] (TrustRig& rig, const juce::File& f) { ASSERT_TRUE (rig.chooseThroughTheChooser (MainWindowRig::ctrl ('o'), f)); }, false, false },
        { "dropped on the canvas", 0.0625f, [] (TrustRig& rig, const juce::File& f) { rig.drop (f, { 400, 300 }); }, false, false },
        { "recent projects menu", 0.09375f, [] (TrustRig& rig, const juce::File& f)
            {
                rig.document().setLastDocumentOpened (f);
                rig.window->menuItemSelected (MainHostWindow::recentItemBase, 0);
            }, false, false },
        { "start-up: command line", 0.15625f, [] (TrustRig& rig, const juce::File& f) { rig.window->loadLastProject ({ f.getFullPathName() }); }, false, false },
        { "start-up: recent", 0.21875f, [] (TrustRig& rig, const juce::File& f)
            {
                rig.document().setLastDocumentOpened (f);
                rig.window->loadLastProject ({});
            }, false, false },
        { "start-up: templateFile", 0.28125f, [] (TrustRig& rig, const juce::File& f)
            {
                rig.settings.user().setValue (StartupProject::templateKey, f.getFullPathName());
                rig.window->loadLastProject ({});
                rig.settings.user().removeValue (StartupProject::templateKey);
            }, false, false },
        { "sample project", 0.34375f, [] (TrustRig& rig, const juce::File& f) { rig.window->loadLastProject ({ f.getFullPathName() }); }, true, false },
        { "macro imported through the chooser", 0.375f, [] (TrustRig& rig, const juce::File& f) { ASSERT_TRUE (rig.chooseThroughTheChooser (MainWindowRig::ctrl ('i'), f)); }, false, true },
        { "macro dropped on the canvas", 0.40625f, [] (TrustRig& rig, const juce::File& f) { rig.drop (f, { 500, 300 }); }, false, true },
    };

    TrustRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = c.sample ? rig.folder.getChildFile ("Examples") : rig.folder.getChildFile ("from elsewhere");
        folder.createDirectory();
        const auto name = juce::String (c.name).replace (":", "").replace (" ", "-");
        const auto marker = rig.folder.getChildFile (name + ".txt");
        const auto script = leavesFile (marker) + scriptSetting (c.level);
        const auto file = folder.getChildFile (name + (c.macroFile ? ".ndm" : ".ndg"));
        ASSERT_TRUE (file.replaceWithText (c.macroFile ? macro (script) : project (script)));

        rig.document().setChangedFlag (false);   // nothing to save before each
        c.open (rig, file);
        ASSERT_TRUE (rig.asksAbout (file)) << "not asked";
        if (! c.macroFile)
        {
            EXPECT_EQ (rig.held(), std::vector<bool> ({ true }));
        }
        ASSERT_FALSE (luaBlocks (rig.document()).empty());
        auto* block = luaBlocks (rig.document()).back();
        EXPECT_TRUE (block->isScriptHeld());
        EXPECT_EQ (level (*block), 0.0f);
        EXPECT_FALSE (marker.exists()) << "ran before the answer";

        // Trusted: it runs, also when the project went on untitled (a template, a sample).
        ASSERT_TRUE (rig.answer (GraphHolderDocument::trustButtonText));
        EXPECT_FALSE (block->isScriptHeld());
        EXPECT_EQ (level (*block), c.level);
        EXPECT_TRUE (marker.existsAsFile());
    }
}

TEST (DesktopScriptTrust, AScriptAddsLuaBlocksThatRunTheirNewScriptWhileHeldOnesStayHeld)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TrustRig rig;
    const auto file = rig.write ("foreign.ndg", "<FILTERGRAPH>" + filter ("LUA Script", 1, 0, 300, 200, scriptSetting (0.40625f))
                                                 + filter ("LUA Script", 2, 0, 500, 200, LuaRizeviderJuceAudioProcessor::newScriptText()) + "</FILTERGRAPH>");
    ASSERT_TRUE (rig.window->openProject (file, false).wasOk());
    ASSERT_TRUE (rig.answer (GraphHolderDocument::keepStoppedButtonText));
    ASSERT_EQ (rig.held(), std::vector<bool> ({ true, false }));   // the new-block script is known here

    // The user compiles the second block's script by hand: it adds a Lua block through the host.
    auto* own = luaBlocks (rig.document())[1];
    ASSERT_TRUE (own->setScript ("local host = require 'include/host'\nfunction act () host.add_block_xy (host.window (), 'LUA Script', 420, 160) end\n"))
        << own->getLink().getLog();
    own->getLink().callVoid ("act", 0);
    ASSERT_TRUE (pumpUntil ([&] { return luaBlocks (rig.document()).size() == 3; })) << own->getLink().getLog();

    // The new block is made here: it runs the new block's script. The foreign one stays held.
    EXPECT_EQ (rig.held(), std::vector<bool> ({ true, false, false }));
    auto* added = luaBlocks (rig.document())[2];
    EXPECT_EQ (added->getLink().getCode(), LuaRizeviderJuceAudioProcessor::newScriptText());
    EXPECT_TRUE (added->getLink().isCompiled()) << added->statusText();
    EXPECT_EQ (level (*luaBlocks (rig.document())[0]), 0.0f);
}

// The script file opened in the script window stays the window's draft: closing the window, a
// copy and paste, a delete and undo, a save and an open again never run it; Compile does.
TEST (DesktopScriptTrust, AScriptFileOpenedInTheEditorRunsOnlyWhenCompiled)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TrustRig rig;
    const auto marker = rig.folder.getChildFile ("opened in the editor.txt");
    const auto script = rig.write ("downloaded.lua", leavesFile (marker));
    const auto mine = rig.write ("mine.ndg", project (LuaRizeviderJuceAudioProcessor::newScriptText()));
    rig.drop (mine, { 400, 300 });
    ASSERT_EQ (luaBlocks (rig.document()).size(), 1u);
    EXPECT_EQ (rig.held(), std::vector<bool> ({ false }));   // a script known here: nobody is asked
    EXPECT_EQ (rig.modalOfType<juce::AlertWindow>(), nullptr);

    auto* window = rig.openScriptWindow();
    ASSERT_NE (window, nullptr);
    window->setBounds (560, 60, 640, 480);
    auto* pane = TrustRig::scriptPaneOf (*window);
    ASSERT_NE (pane, nullptr);
    ASSERT_TRUE (rig.openThroughTheScriptMenu (*pane, script)) << "no chooser";
    ASSERT_TRUE (pumpUntil ([&] { return pane->getDocument().getAllContent().contains (marker.getFullPathName()); }));
    rig.screenshot ("script-file-draft", window);
    EXPECT_TRUE (pane->getBottomPane().getCompileButton().isVisible());
    EXPECT_FALSE (marker.exists()) << "ran when opened";

    // Closed by its close button: the text stays the draft; the block runs what it ran.
    ASSERT_NE (window->getCloseButton(), nullptr);
    UserInput::clickCentre (*window->getCloseButton());
    deliverPendingMessages();
    auto* block = luaBlocks (rig.document()).front();
    EXPECT_EQ (block->getLink().getCode(), LuaRizeviderJuceAudioProcessor::newScriptText());
    EXPECT_TRUE (block->getDraft().contains (marker.getFullPathName()));
    EXPECT_FALSE (marker.exists()) << "ran when the window closed";

    // Copied and pasted; the copy deleted and brought back.
    rig.chooseFirstBlock();
    ASSERT_TRUE (rig.key (MainWindowRig::ctrl ('c')));
    ASSERT_TRUE (rig.key (MainWindowRig::ctrl ('v')));
    ASSERT_EQ (luaBlocks (rig.document()).size(), 2u);
    rig.key (juce::KeyPress (juce::KeyPress::deleteKey));
    rig.key (MainWindowRig::ctrl ('z'));
    deliverPendingMessages();
    EXPECT_EQ (luaBlocks (rig.document()).size(), 2u);
    EXPECT_FALSE (marker.exists()) << "ran when copied or brought back";

    // Saved and opened again: it opens without a question, and the draft is still a draft.
    rig.key (MainWindowRig::ctrl ('s'));
    deliverPendingMessages();
    rig.drop (mine, { 400, 300 });
    EXPECT_EQ (rig.modalOfType<juce::AlertWindow>(), nullptr);
    ASSERT_EQ (luaBlocks (rig.document()).size(), 2u);
    EXPECT_EQ (rig.held(), std::vector<bool> ({ false, false }));
    EXPECT_FALSE (marker.exists()) << "ran when the project opened again";

    // The user opens the window again and presses Compile: now it runs.
    window = rig.openScriptWindow();
    ASSERT_NE (window, nullptr);
    pane = TrustRig::scriptPaneOf (*window);
    ASSERT_NE (pane, nullptr);
    EXPECT_TRUE (pane->getDocument().getAllContent().contains (marker.getFullPathName()));
    auto& compile = pane->getBottomPane().getCompileButton();
    ASSERT_TRUE (compile.isShowing());
    UserInput::clickCentre (compile);
    deliverPendingMessages();
    EXPECT_TRUE (marker.existsAsFile()) << "Compile did not run it";
}

// A Lua block that lives only in a preset is asked about when the project opens; saving does not
// trust the file; a recall holds it and asks again; Trust runs it. Preloaded, the same.
TEST (DesktopScriptTrust, AScriptOnlyInAPresetIsHeldAskedAboutAndNotTrustedBySaving)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TrustRig rig;
    for (const bool preload : { false, true })
    {
        SCOPED_TRACE (preload ? "preloaded" : "not preloaded");
        const auto marker = rig.folder.getChildFile (preload ? "preloaded preset.txt" : "preset.txt");
        const auto file = rig.write (preload ? "preloaded.ndg" : "presets.ndg", projectWithPreset (leavesFile (marker), preload));
        rig.document().setChangedFlag (false);
        rig.drop (file, { 400, 300 });
        ASSERT_TRUE (rig.asksAbout (file)) << "not asked about the preset's script";
        ASSERT_TRUE (rig.answer (GraphHolderDocument::keepStoppedButtonText));

        // Saved here, while the preset holds code from elsewhere: the file is not trusted.
        rig.key (MainWindowRig::ctrl ('s'));
        deliverPendingMessages();
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_FALSE (ProjectTrust (&rig.settings.user()).isTrusted (file, bytes));

        load_preset_by_index (rig.window.get(), 1);
        ASSERT_TRUE (pumpUntil ([&] { return luaBlocks (rig.document()).size() == 1; })) << "the preset did not come back";
        EXPECT_EQ (rig.held(), std::vector<bool> ({ true }));
        EXPECT_FALSE (marker.exists()) << "the recall ran it";
        ASSERT_TRUE (rig.asksAbout (file)) << "not asked where the held code now sits";
        ASSERT_TRUE (rig.answer (GraphHolderDocument::trustButtonText));
        EXPECT_EQ (rig.held(), std::vector<bool> ({ false }));
        EXPECT_TRUE (marker.existsAsFile()) << "Trust did not run it";
    }
}

// More held blocks than the gate keeps texts: a paste of the first stays held.
TEST (DesktopScriptTrust, APasteOfTheFirstOfManyHeldBlocksStaysHeld)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TrustRig rig;
    constexpr int many = 520;
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH>");
    juce::Array<juce::File> markers;
    for (int i = 0; i < many; ++i)
    {
        markers.add (rig.folder.getChildFile ("many-" + juce::String (i) + ".txt"));
        text << filter ("LUA Script", i + 1, 0, i == 0 ? 300 : 3000 + 10 * i, 200, leavesFile (markers.getLast()));
    }
    const auto file = rig.write ("many.ndg", text + "</FILTERGRAPH>\n");
    rig.drop (file, { 400, 300 });
    ASSERT_TRUE (rig.asksAbout (file));
    ASSERT_TRUE (rig.answer (GraphHolderDocument::keepStoppedButtonText));
    ASSERT_EQ (luaBlocks (rig.document()).size(), (size_t) many);

    rig.chooseFirstBlock();
    ASSERT_TRUE (rig.key (MainWindowRig::ctrl ('c')));
    ASSERT_TRUE (rig.key (MainWindowRig::ctrl ('v')));
    ASSERT_EQ (luaBlocks (rig.document()).size(), (size_t) many + 1);
    EXPECT_EQ (rig.held(), std::vector<bool> ((size_t) many + 1, true));
    for (const auto& marker : markers)
        EXPECT_FALSE (marker.exists()) << marker.getFileName();
}

// "Trust" trusts the bytes that were read and asked about: a file replaced while the question
// shows runs what was read, and its new content is asked about when it opens again.
TEST (DesktopScriptTrust, AFileReplacedWhileTheQuestionShowsIsNotTrustedAsItIsNow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TrustRig rig;
    const auto read = rig.folder.getChildFile ("as read.txt"), replaced = rig.folder.getChildFile ("as replaced.txt");
    const auto file = rig.write ("swapped.ndg", project (leavesFile (read)));
    rig.drop (file, { 400, 300 });
    ASSERT_TRUE (rig.asksAbout (file));

    ASSERT_TRUE (file.replaceWithText (project (leavesFile (replaced))));
    ASSERT_TRUE (rig.answer (GraphHolderDocument::trustButtonText));
    EXPECT_TRUE (read.existsAsFile());
    EXPECT_FALSE (replaced.exists());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_FALSE (ProjectTrust (&rig.settings.user()).isTrusted (file, bytes));
    rig.document().setChangedFlag (false);
    rig.drop (file, { 400, 300 });
    ASSERT_TRUE (rig.asksAbout (file)) << "the new content was not asked about";
    ASSERT_TRUE (rig.answer (GraphHolderDocument::keepStoppedButtonText));
    EXPECT_EQ (rig.held(), std::vector<bool> ({ true }));
    EXPECT_FALSE (replaced.exists());
}

// With "ScriptFileAccess" on, an expression script from elsewhere is held and cannot write its
// file until the user trusts the project.
TEST (DesktopScriptTrust, AnExpressionScriptThatMayOpenFilesWaitsForTrust)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TrustRig rig;
    rig.settings.user().setValue (ScriptedBlock::fileAccessSetting, true);
    const auto marker = rig.folder.getChildFile ("expression.txt");
    juce::XmlElement state ("PLUGINSETTINGSScript");
    state.setAttribute ("expressionText", "var f := open('" + marker.getFullPathName() + "', 'w'); write(f, 'x', 1); close(f); 1");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    const auto file = rig.write ("expression.ndg", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH>"
                                 + filter ("Script", 1, 0, 300, 200).replace ("</FILTER>", "<STATE>" + blob.toBase64Encoding() + "</STATE></FILTER>")
                                 + "</FILTERGRAPH>\n");
    rig.drop (file, { 400, 300 });
    ASSERT_TRUE (rig.asksAbout (file)) << "not asked";

    Script* block = nullptr;
    for (auto* node : rig.document().getGraph().getNodes())
        if (auto* script = dynamic_cast<Script*> (node->getProcessor()))
            block = script;
    ASSERT_NE (block, nullptr);
    EXPECT_TRUE (block->isScriptHeld());
    EXPECT_EQ (block->getStatusText(), ScriptedBlock::heldText);

    // Asked to evaluate (an Alt-click on the block), then a whole pass of the playing graph
    // begun after the click: the device counts a pass as it starts it. The graph plays the
    // block on its own thread, so no pass is run here beside it.
    const auto evaluate = [&]
    {
        auto* component = rig.canvas().getBlocks().getFirst();
        ASSERT_NE (component, nullptr);
        UserInput::click (rig.canvas(), component->getBounds().getCentre().withY (component->getY() + 7),
                          juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
        const auto clickedAt = rig.window->getAudioCallbackCount();
        ASSERT_TRUE (pumpUntil ([&] { return rig.window->getAudioCallbackCount() >= clickedAt + 2; }, 5000)) << "the graph does not play";
    };
    ASSERT_NE (rig.window->getDeviceManager().getCurrentAudioDevice(), nullptr);
    rig.window->toFront (true);
    ASSERT_TRUE (rig.answer (GraphHolderDocument::keepStoppedButtonText));
    evaluate();
    EXPECT_FALSE (marker.exists()) << "the held script wrote its file";

    rig.document().setChangedFlag (false);
    rig.drop (file, { 400, 300 });
    ASSERT_TRUE (rig.asksAbout (file));
    ASSERT_TRUE (rig.answer (GraphHolderDocument::trustButtonText));
    block = nullptr;
    for (auto* node : rig.document().getGraph().getNodes())
        if (auto* script = dynamic_cast<Script*> (node->getProcessor()))
            block = script;
    ASSERT_NE (block, nullptr);
    EXPECT_FALSE (block->isScriptHeld());
    EXPECT_TRUE (block->hasFileAccess());
    evaluate();
    EXPECT_TRUE (marker.existsAsFile()) << block->getStatusText();
}

} // namespace deduvave::test::script_trust_paths_test
