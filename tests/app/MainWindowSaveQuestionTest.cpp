// Quit, New and Open with a modified project ask whether to save it; every answer, on the real
// window under the display, with the mouse and keys a user gives.
#include "app/MainWindowTitle.h"
#include "app/UnsavedChangesQuestion.h"
#include "document/RecentProjects.h"
#include "ui/workspace/TitleBarComponent.h"
#include "MainWindowRig.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "support/ServerInput.h"
#include "support/ServerMenuItems.h"

namespace deduvave::test::main_window_save_question_test
{

namespace
{
    int blocksInFile (const juce::File& file)
    {
        auto xml = juce::parseXML (file);
        if (xml == nullptr)
            return -1;
        int n = 0;
        for (auto* filter : xml->getChildWithTagNameIterator ("FILTER"))
            n += filter != nullptr ? 1 : 0;
        return n;
    }

    int numAlertsOnScreen()
    {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                n += alert->isShowing() ? 1 : 0;
        return n;
    }

    /** How the user asks to quit: ctrl+Q, or the window manager's close button. */
    enum class QuitBy { key, closeButton };

    void quit (MainWindowRig& rig, QuitBy how)
    {
        if (how == QuitBy::key)
            rig.key (MainWindowRig::ctrl ('q'));
        else
            rig.window->getPeer()->handleUserClosingWindow();
        deliverPendingMessages();
    }
}

TEST (DesktopSaveQuestion, QuitAsksOnlyForAModifiedProjectAndHonoursEachAnswer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    enum class Trouble { none, untitled, cannotWrite };
    struct Case
    {
        const char* name;
        bool modify;
        QuitBy by;
        Trouble trouble;
        const char* answer;        // nullptr: no question expected
        const char* thenAnswer;    // the error's button, or "cancel the file chooser"
        bool quits;
        int blocksOnDiskDelta;     // what the file holds afterwards, against the example
    };
    const Case cases[] {
        { "unchanged, ctrl+Q",                false, QuitBy::key,         Trouble::none,        nullptr,   nullptr, true,  0 },
        { "unchanged, close button",          false, QuitBy::closeButton, Trouble::none,        nullptr,   nullptr, true,  0 },
        { "changed, Cancel",                  true,  QuitBy::key,         Trouble::none,        "Cancel",  nullptr, false, 0 },
        { "changed, Discard",                 true,  QuitBy::closeButton, Trouble::none,        "Discard", nullptr, true,  0 },
        { "changed, Save",                    true,  QuitBy::key,         Trouble::none,        "Save",    nullptr, true,  -1 },
        { "changed, Save that cannot write",  true,  QuitBy::closeButton, Trouble::cannotWrite, "Save",    "OK",    false, 0 },
        { "untitled, Save As cancelled",      true,  QuitBy::key,         Trouble::untitled,    "Save",    "chooser", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MainWindowRig rig;
        ASSERT_TRUE (rig.openProject());
        const int blocks = rig.numBlocks();
        const int blocksInExample = blocksInFile (rig.project);
        ASSERT_GT (blocksInExample, 0);
        EXPECT_EQ (rig.window->getName(), "Song.ndg - Deduvave Veduroz");

        if (c.trouble == Trouble::untitled)
        {
            rig.document().setFile ({});
            rig.document().setChangedFlag (false);
        }

        if (c.modify)
        {
            rig.deleteABlock();
            ASSERT_EQ (rig.numBlocks(), blocks - 1);
            ASSERT_TRUE (rig.document().hasChangedSinceSaved());
            EXPECT_TRUE (rig.window->getName().startsWith ("* ")) << "the title shows the change: " << rig.window->getName();
        }

        if (c.trouble == Trouble::cannotWrite)
        {
            ASSERT_TRUE (rig.project.deleteFile());
            ASSERT_TRUE (rig.project.createDirectory());
        }

        quit (rig, c.by);

        if (c.answer == nullptr)
        {
            EXPECT_EQ (rig.modalOfType<juce::AlertWindow>(), nullptr) << "no question for an unchanged project";
        }
        else
        {
            ASSERT_TRUE (pumpUntil ([&] { return rig.window->getSaveQuestion().getOpenQuestion() != nullptr; })) << "no question";
            auto* question = rig.window->getSaveQuestion().getOpenQuestion();
            EXPECT_EQ (question->getName(), UnsavedChangesQuestion::title);
            if (c.trouble == Trouble::none)
            {
                EXPECT_TRUE (question->getDescription().contains ("\"Song.ndg\"")) << question->getDescription();
            }
            EXPECT_TRUE (question->getDescription().contains ("before quitting")) << question->getDescription();
            EXPECT_FALSE (rig.window->isQuitting()) << "nothing closes while the question is open";
            EXPECT_TRUE (rig.window->isVisible());

            // Asked once: another close while it is open brings no second question.
            quit (rig, QuitBy::closeButton);
            EXPECT_EQ (numAlertsOnScreen(), 1);
            rig.screenshot ("save-question", question);

            ASSERT_TRUE (rig.answer (c.answer));

            if (c.thenAnswer != nullptr && juce::String (c.thenAnswer) == "chooser")
            {
                // The file chooser for the untitled project: the user cancels it.
                ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::FileChooserDialogBox>() != nullptr; }, 5000))
                    << "no file chooser for the untitled project";
                rig.modalOfType<juce::FileChooserDialogBox>()->exitModalState (0);
                deliverPendingMessages();
            }
            else if (c.thenAnswer != nullptr)
            {
                ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::AlertWindow>() != nullptr; })) << "the failed save says nothing";
                EXPECT_TRUE (rig.answer (c.thenAnswer));
            }
        }

        pumpUntil ([&] { return rig.applicationQuits > 0; }, c.quits ? 3000 : 300);
        EXPECT_EQ (rig.applicationQuits, c.quits ? 1 : 0);
        EXPECT_EQ (rig.window->hasQuitDone(), c.quits);

        if (! c.quits)
        {
            // Everything stays open as it was, and the question comes again next time.
            EXPECT_FALSE (rig.window->isQuitting());
            EXPECT_TRUE (rig.window->isVisible());
            EXPECT_EQ (rig.numBlocks(), blocks - 1);
            EXPECT_TRUE (rig.document().hasChangedSinceSaved());
            quit (rig, QuitBy::key);
            EXPECT_TRUE (pumpUntil ([&] { return rig.window->getSaveQuestion().getOpenQuestion() != nullptr; }));
            EXPECT_TRUE (rig.answer ("Cancel"));
        }

        if (c.trouble != Trouble::cannotWrite)
        {
            EXPECT_EQ (blocksInFile (rig.project), blocksInExample + c.blocksOnDiskDelta);
        }
    }
}

TEST (DesktopSaveQuestion, NewAndOpenAskFirstAndCancelLeavesTheProject)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case { const char* name; char key; const char* answer; bool replaced; };
    const Case cases[] {
        { "ctrl+N, Cancel",  'n', "Cancel",  false },
        { "ctrl+N, Discard", 'n', "Discard", true },
        { "ctrl+N, Save",    'n', "Save",    true },
        { "ctrl+O, Cancel",  'o', "Cancel",  false },
        { "ctrl+O, Discard", 'o', "Discard", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MainWindowRig rig;
        ASSERT_TRUE (rig.openProject());
        const int blocks = rig.numBlocks();
        rig.deleteABlock();

        EXPECT_TRUE (rig.key (MainWindowRig::ctrl (c.key)));
        ASSERT_TRUE (pumpUntil ([&] { return rig.window->getSaveQuestion().getOpenQuestion() != nullptr; }));
        EXPECT_TRUE (rig.window->getSaveQuestion().getOpenQuestion()->getDescription()
                         .contains (c.key == 'n' ? "before starting a new project" : "before opening another project"));
        ASSERT_TRUE (rig.answer (c.answer));

        if (c.key == 'o' && c.replaced)
        {
            // Open goes on to its file chooser; cancelling it still leaves the project as it was.
            ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::FileChooserDialogBox>() != nullptr; }, 5000));
            rig.screenshot ("open-chooser", rig.modalOfType<juce::FileChooserDialogBox>());
            rig.modalOfType<juce::FileChooserDialogBox>()->exitModalState (0);
            deliverPendingMessages();
            EXPECT_EQ (rig.numBlocks(), blocks - 1);
            continue;
        }

        if (c.replaced)
        {
            EXPECT_EQ (rig.numBlocks(), 0) << "a new, empty project";
            EXPECT_FALSE (rig.document().hasChangedSinceSaved());
            EXPECT_EQ (rig.document().getFile(), juce::File());
            EXPECT_EQ (rig.window->getName(), "Deduvave Veduroz");
            EXPECT_FALSE (rig.canvas().getUndoManager().canUndo());
        }
        else
        {
            EXPECT_EQ (rig.numBlocks(), blocks - 1);
            EXPECT_TRUE (rig.document().hasChangedSinceSaved());
            EXPECT_EQ (rig.document().getFile(), rig.project);
        }

        const bool saved = juce::String (c.answer) == "Save";
        EXPECT_EQ (blocksInFile (rig.project), blocksInFile (rig.example) - (saved ? 1 : 0));
    }
}

TEST (DesktopSaveQuestion, ARecentProjectOrADroppedOneAsksTooAndAFailedDropLeavesTheProject)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    const int blocks = rig.numBlocks();
    rig.deleteABlock();

    // A file that is no project, dropped on the window: asked first, then refused; the
    // changed project stays as it was.
    const auto bad = rig.folder.getChildFile ("Broken.ndg");
    ASSERT_TRUE (bad.replaceWithText ("not a project"));
    rig.document().showAlert = nullptr;
    rig.window->filesDropped ({ bad.getFullPathName() }, 300, 300);
    ASSERT_TRUE (rig.answer ("Discard"));
    pumpUntil ([&] { return rig.modalOfType<juce::AlertWindow>() != nullptr; }, 1000);
    if (auto* failure = rig.modalOfType<juce::AlertWindow>())
        failure->exitModalState (0);
    deliverPendingMessages();
    EXPECT_EQ (rig.numBlocks(), blocks - 1);
    EXPECT_EQ (rig.document().getFile(), rig.project);
    EXPECT_TRUE (rig.document().hasChangedSinceSaved());

    // The recent project (the example itself): Discard opens it.
    const auto other = rig.folder.getChildFile ("Other.ndg");
    ASSERT_TRUE (rig.example.copyFileTo (other));
    rig.document().setLastDocumentOpened (other);
    rig.window->menuItemSelected (MainHostWindow::recentItemBase, 0);
    ASSERT_TRUE (rig.answer ("Discard"));
    EXPECT_EQ (rig.document().getFile(), other);
    EXPECT_EQ (rig.numBlocks(), blocks);
    EXPECT_FALSE (rig.document().hasChangedSinceSaved());
    EXPECT_EQ (rig.window->getName(), "Other.ndg - Deduvave Veduroz");
}

TEST (DesktopSaveQuestion, TheShippedExampleOpensUntitledAtStartUpSoSavingNeverOverwritesIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // The start scripts hand the program its own example; each build copies it afresh.
    MainWindowRig rig;
    const auto samples = rig.window->getSampleProjectsFolder();
    ASSERT_TRUE (samples.createDirectory());
    const auto shipped = samples.getChildFile ("Welcome.ndg");
    ASSERT_TRUE (rig.example.copyFileTo (shipped));
    const auto original = shipped.loadFileAsString();

    EXPECT_EQ (rig.window->loadLastProject ({ shipped.getFullPathName() }), shipped);
    rig.canvas().updateComponents (-1);
    deliverPendingMessages();
    EXPECT_EQ (rig.numBlocks(), blocksInFile (shipped));
    EXPECT_EQ (rig.document().getFile(), juce::File());
    EXPECT_FALSE (rig.document().hasChangedSinceSaved()) << "untouched, it would ask on quitting";
    EXPECT_EQ (rig.window->getName(), "Deduvave Veduroz");

    // Edited, ctrl+S asks where to save it, and the shipped file stays as it was.
    rig.deleteABlock();
    EXPECT_TRUE (rig.document().hasChangedSinceSaved());
    EXPECT_EQ (rig.window->getName(), "* Deduvave Veduroz");
    rig.key (MainWindowRig::ctrl ('s'));
    ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::FileChooserDialogBox>() != nullptr; }, 5000));
    rig.screenshot ("example-save-asks-for-a-name", rig.modalOfType<juce::FileChooserDialogBox>());
    rig.modalOfType<juce::FileChooserDialogBox>()->exitModalState (0);
    deliverPendingMessages();
    EXPECT_EQ (shipped.loadFileAsString(), original);

    // A project of the user's own opens under its name as before.
    EXPECT_EQ (rig.window->loadLastProject ({ rig.project.getFullPathName() }), rig.project);
    EXPECT_EQ (rig.document().getFile(), rig.project);
}

TEST (DesktopSaveQuestion, TempoTimeSignatureAndCompactViewAreEditsThatQuittingAsksAbout)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    using Transport = TitleBarComponent::TransportBar;
    const auto pick = [] (juce::Component& opener, const juce::String& item)
    {
        // Through the X server, as a hand clicks: the label, then the item of the menu it opened.
        ServerInput::click (opener.getScreenBounds().getCentre());
        return clickPopupMenuItemThroughServer (item)
            && pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000);
    };

    struct Case
    {
        const char* name;
        std::function<void (MainWindowRig&, Transport&)> edit;
        bool changes;
    };
    const Case cases[] {
        { "tempo dragged up", [] (MainWindowRig&, Transport& t)
          {
              const auto at = t.tempoLabel.getLocalBounds().getCentre();
              UserInput::drag (t.tempoLabel, at, at + juce::Point<int> (0, -12));
          }, true },
        { "tempo typed", [] (MainWindowRig&, Transport& t)
          {
              UserInput::doubleClick (t.tempoLabel, t.tempoLabel.getLocalBounds().getCentre());
              auto* box = t.tempoLabel.getCurrentTextEditor();
              ASSERT_NE (box, nullptr);
              box->selectAll();
              for (auto c : juce::String ("97"))
                  UserInput::key (*box, juce::KeyPress (0, {}, c));
              UserInput::key (*box, juce::KeyPress (juce::KeyPress::returnKey));
          }, true },
        { "beats per bar", [&pick] (MainWindowRig&, Transport& t)      { ASSERT_TRUE (pick (t.numeratorLabel, "3")); }, true },
        { "beat length", [&pick] (MainWindowRig&, Transport& t)        { ASSERT_TRUE (pick (t.denominatorLabel, "8")); }, true },
        { "the same beats per bar", [&pick] (MainWindowRig&, Transport& t) { ASSERT_TRUE (pick (t.numeratorLabel, "4")); }, false },
        { "all blocks compact, from the View menu", [] (MainWindowRig& rig, Transport&)
          {
              bool clicked = false;
              for (int attempt = 0; attempt < 3 && ! clicked; ++attempt)
              {
                  rig.key (juce::KeyPress ('v', juce::ModifierKeys::altModifier, 0));
                  clicked = clickShowingMenuItem ("Toggle all blocks compact view");
                  if (! clicked)
                      juce::PopupMenu::dismissAllActiveMenus();
                  deliverPendingMessages();
              }
              ASSERT_TRUE (clicked);
              ASSERT_TRUE (pumpUntil ([&] { return rig.canvas().getBlocks().getFirst()->isCompact(); }));
          }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MainWindowRig rig;
        ASSERT_TRUE (rig.openProject());
        ASSERT_FALSE (rig.document().hasChangedSinceSaved());
        auto& transport = rig.window->getWorkspace()->getTitleBar().transportBar;
        ASSERT_EQ (transport.numeratorLabel.getText(), "4");

        c.edit (rig, transport);
        deliverPendingMessages();
        EXPECT_EQ (rig.document().hasChangedSinceSaved(), c.changes);
        EXPECT_EQ (rig.window->getName().startsWith ("* "), c.changes) << rig.window->getName();

        quit (rig, QuitBy::key);
        if (! c.changes)
        {
            EXPECT_TRUE (pumpUntil ([&] { return rig.applicationQuits > 0; }, 3000)) << "an unchanged project quits without a question";
            continue;
        }
        ASSERT_TRUE (pumpUntil ([&] { return rig.window->getSaveQuestion().getOpenQuestion() != nullptr; })) << "quitting asks nothing";
        rig.screenshot (juce::String ("asks-after-") + juce::String (c.name).replaceCharacters (" ,", "--"),
                        rig.window->getSaveQuestion().getOpenQuestion());
        ASSERT_TRUE (rig.answer ("Cancel"));
        EXPECT_EQ (rig.applicationQuits, 0);
    }
}

TEST (DesktopSaveQuestion, ASaveAsThatFailsLeavesTheRecentProjectsAsTheyWere)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case { const char* name; const char* target; bool written; };
    const Case cases[] {
        { "into a folder that is a file", "plain.txt/Other.ndg", false },
        { "into the project's folder",    "Other.ndg",           true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MainWindowRig rig;
        ASSERT_TRUE (rig.openProject());
        ASSERT_TRUE (rig.folder.getChildFile ("plain.txt").replaceWithText ("no folder"));
        const auto target = rig.folder.getChildFile (c.target);
        auto& user = *rig.settings.settings.getUserSettings();
        const auto recentBefore = RecentProjects::read (user);
        ASSERT_EQ (recentBefore[0], rig.project.getFullPathName());

        // ctrl+shift+S, the name typed into the chooser, and its "Save" button.
        rig.key (MainWindowRig::ctrl ('s', juce::ModifierKeys::shiftModifier));
        ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::FileChooserDialogBox>() != nullptr; }, 5000));
        ASSERT_TRUE (saveThroughChooser (*rig.modalOfType<juce::FileChooserDialogBox>(), target));

        if (! c.written)
        {
            ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::AlertWindow>() != nullptr; })) << "the failed save says nothing";
            rig.screenshot ("save-as-failed", rig.modalOfType<juce::AlertWindow>());
            ASSERT_TRUE (rig.answer ("OK"));
            EXPECT_EQ (rig.document().getFile(), rig.project);
            EXPECT_EQ (RecentProjects::read (user), recentBefore) << "a file never written is no recent project";
        }
        else
        {
            ASSERT_TRUE (pumpUntil ([&] { return target.existsAsFile(); }));
            deliverPendingMessages();
            EXPECT_EQ (rig.document().getFile(), target);
            EXPECT_EQ (RecentProjects::read (user)[0], target.getFullPathName());
        }
    }
}

TEST (MainWindowTitle, ShowsUnsavedChanges)
{
    const auto file = juce::File::createTempFile (".ndg");
    ASSERT_TRUE (file.replaceWithText ("<FILTERGRAPH/>"));
    EXPECT_EQ (makeMainWindowTitle (file, "App", true), "* " + file.getFileName() + " - App");
    EXPECT_EQ (makeMainWindowTitle (file, "App", false), file.getFileName() + " - App");
    EXPECT_EQ (makeMainWindowTitle ({}, "App", true), "* App");
    file.deleteFile();
}

} // namespace deduvave::test
