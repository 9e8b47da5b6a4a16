// Every way Lua code reaches the graph from a file follows one rule, tried on the main window as
// a user works: code not made, saved or trusted here waits, and the user is asked, naming the
// file; a copy, an undo, a redo or a preset recall of held code stays held; only the question's
// "Trust" or the user's own compile runs it. The scripts write a level each test alone uses.

#include "app/MainWindowRig.h"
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
};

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

TEST (DesktopScriptTrust, ProjectsFromEveryWayInAreHeldAndAskedAbout)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case
    {
        const char* name;
        float level;
        std::function<void (TrustRig&, const juce::File&)> open;
        bool sample;
    };
    const Case cases[] = {
        { "dropped on the canvas", 0.0625f, [] (TrustRig& rig, const juce::File& f) { rig.drop (f, { 400, 300 }); }, false },
        { "recent projects menu", 0.09375f, [] (TrustRig& rig, const juce::File& f)
            {
                rig.document().setLastDocumentOpened (f);
                rig.window->menuItemSelected (MainHostWindow::recentItemBase, 0);
            }, false },
        { "start-up: command line", 0.15625f, [] (TrustRig& rig, const juce::File& f) { rig.window->loadLastProject ({ f.getFullPathName() }); }, false },
        { "start-up: recent", 0.21875f, [] (TrustRig& rig, const juce::File& f)
            {
                rig.document().setLastDocumentOpened (f);
                rig.window->loadLastProject ({});
            }, false },
        { "start-up: templateFile", 0.28125f, [] (TrustRig& rig, const juce::File& f)
            {
                rig.settings.user().setValue (StartupProject::templateKey, f.getFullPathName());
                rig.window->loadLastProject ({});
                rig.settings.user().removeValue (StartupProject::templateKey);
            }, false },
        { "sample project", 0.34375f, [] (TrustRig& rig, const juce::File& f) { rig.window->loadLastProject ({ f.getFullPathName() }); }, true },
    };

    TrustRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = c.sample ? rig.folder.getChildFile ("Examples") : rig.folder.getChildFile ("from elsewhere");
        folder.createDirectory();
        const auto file = folder.getChildFile (juce::String (c.name).replace (":", "").replace (" ", "-") + ".ndg");
        ASSERT_TRUE (file.replaceWithText (project (scriptSetting (c.level))));

        rig.document().setChangedFlag (false);   // nothing to save before each
        c.open (rig, file);
        ASSERT_TRUE (rig.asksAbout (file)) << "not asked";
        EXPECT_EQ (rig.held(), std::vector<bool> ({ true }));
        EXPECT_EQ (levels (rig.document()), std::vector<float> ({ 0.0f }));

        // Trusted: it runs, also when the project went on untitled (a template, a sample).
        ASSERT_TRUE (rig.answer (GraphHolderDocument::trustButtonText));
        EXPECT_EQ (rig.held(), std::vector<bool> ({ false }));
        EXPECT_EQ (levels (rig.document()), std::vector<float> ({ c.level }));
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
    ASSERT_EQ (rig.held(), std::vector<bool> ({ true, true }));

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

} // namespace deduvave::test::script_trust_paths_test
