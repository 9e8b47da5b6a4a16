// The shared text prompt, driven as a user drives it under Xvfb.
#include "ui/structure/RenameDialog.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/TinyWindowManager.h"
#include "support/UserInput.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

namespace
{
    struct PromptRig
    {
        PromptRig()
        {
            owner.setSize (200, 100);
            owner.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            owner.setTopLeftPosition (100, 100);
            owner.setVisible (true);
        }

        ~PromptRig()
        {
            if (auto* w = prompt().getWindow())
                w->exitModalState (1);
            deliverPendingMessages();
        }

        static RenameDialog& prompt()   { return *RenameDialog::getInstance(); }

        /** Opens the prompt; every confirmed text lands in `answers` under the given tag. */
        bool open (const juce::String& text, bool multiLine, const juce::String& tag, juce::Component* centre = nullptr)
        {
            prompt().show (text, centre, [this, tag] (const juce::String& answer) { answers.add (tag + ":" + answer); },
                           multiLine, "Title " + tag, "Label " + tag);
            return pumpUntil ([] { return prompt().getWindow() != nullptr && prompt().getWindow()->isShowing(); });
        }

        static void click (juce::Button& b)   { UserInput::click (b, b.getLocalBounds().getCentre()); }

        bool waitClosed() const   { return pumpUntil ([] { return prompt().getWindow() == nullptr; }); }

        juce::Component owner;
        juce::StringArray answers;
    };
}

/** OK hands over whatever the field holds, unchanged or empty too; Cancel never calls back. */
TEST (DesktopRenameDialog, OkConfirmsAnyTextCancelDoesNot)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    PromptRig rig;

    struct Case { const char* initial; const char* typed; bool ok; const char* answer; };
    const Case cases[] = {
        { "Gain", nullptr, true,  "a:Gain" },     // unchanged
        { "Gain", "",      true,  "a:" },         // emptied
        { "Gain", "Level", false, nullptr },      // cancelled
    };
    for (const auto& c : cases)
    {
        rig.answers.clear();
        ASSERT_TRUE (rig.open (c.initial, false, "a", &rig.owner));
        auto& p = PromptRig::prompt();
        EXPECT_EQ (p.getWindow()->getName(), "Title a");
        EXPECT_EQ (p.getLabel().getText(), "Label a");
        EXPECT_EQ (p.getTextEditor().getText(), c.initial);
        EXPECT_EQ (p.getOkButton().getY(), 44);
        if (c.typed != nullptr)
            p.getTextEditor().setText (c.typed, true);
        PromptRig::click (c.ok ? p.getOkButton() : p.getCancelButton());
        ASSERT_TRUE (rig.waitClosed());
        EXPECT_EQ (rig.answers.joinIntoString ("|"), c.answer != nullptr ? juce::String (c.answer) : juce::String());
    }
}

/** Return confirms, in the multi-line form too, and never inserts a line break; Escape closes
    without an answer. */
TEST (DesktopRenameDialog, ReturnConfirmsEscapeCloses)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    PromptRig rig;

    for (bool multiLine : { false, true })
    {
        rig.answers.clear();
        ASSERT_TRUE (rig.open ("one", multiLine, "r"));
        auto& p = PromptRig::prompt();
        EXPECT_EQ (p.getOkButton().getY(), multiLine ? 124 : 44);
        EXPECT_EQ (p.getCancelButton().getBounds(), juce::Rectangle<int> (210, multiLine ? 124 : 44, 180, 26));
        EXPECT_EQ (p.getTextEditor().getHeight(), multiLine ? 104 : 24);
        p.getTextEditor().grabKeyboardFocus();
        p.getTextEditor().moveCaretToEnd();
        UserInput::key (p.getTextEditor(), juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (rig.waitClosed());
        EXPECT_EQ (rig.answers.joinIntoString ("|"), "r:one") << multiLine;
    }

    rig.answers.clear();
    ASSERT_TRUE (rig.open ("two", false, "e"));
    PromptRig::prompt().getTextEditor().grabKeyboardFocus();
    UserInput::key (PromptRig::prompt().getTextEditor(), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (rig.waitClosed());
    EXPECT_TRUE (rig.answers.isEmpty());
}

/** Under a window manager the prompt's window comes on screen, and gets the keyboard, a moment
    after it was opened: the keys typed from then on go into the field, in both forms. */
TEST (DesktopRenameDialog, KeysTypedOnceTheWindowIsOnScreenGoIntoTheField)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    TinyWindowManager manager;
    if (! manager.isActive())
        GTEST_SKIP() << "another window manager runs";
    PromptRig rig;

    for (bool multiLine : { false, true })
    {
        SCOPED_TRACE (multiLine ? "multi-line" : "single line");
        rig.answers.clear();
        ASSERT_TRUE (rig.open ({}, multiLine, "k", &rig.owner));
        auto& p = PromptRig::prompt();
        auto* peer = p.getWindow()->getPeer();
        ASSERT_NE (peer, nullptr);
        // The manager shows the window and gives it the keyboard; the program takes it. (Asking
        // the server whose it is would hold up the program's own events: not asked.)
        ASSERT_TRUE (pumpUntil ([&] { return p.getWindow()->hasKeyboardFocus (true); }, 5000));

        // Keys as the X server sends them: to the window, whichever component has the focus.
        for (auto c : juce::String ("Lead"))
            peer->handleKeyPress (juce::KeyPress (0, {}, c));
        EXPECT_EQ (p.getTextEditor().getText(), "Lead");
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (rig.waitClosed());
        EXPECT_EQ (rig.answers.joinIntoString ("|"), "k:Lead");
    }
}

/** A second use replaces the first: the earlier callback is never called again; without a
    component to centre on the window sits in the middle of the screen. */
TEST (DesktopRenameDialog, ReopeningReplacesTheEarlierUse)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    PromptRig rig;

    ASSERT_TRUE (rig.open ("first", true, "1", &rig.owner));
    ASSERT_TRUE (rig.open ("second", false, "2"));
    auto& p = PromptRig::prompt();
    EXPECT_EQ (p.getWindow()->getName(), "Title 2");
    EXPECT_EQ (p.getOkButton().getY(), 44);
    EXPECT_FALSE (p.getTextEditor().isMultiLine());

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LT (p.getWindow()->getBounds().getCentre().getDistanceFrom (screen.getCentre()), 40);

    PromptRig::click (p.getOkButton());
    ASSERT_TRUE (rig.waitClosed());
    EXPECT_EQ (rig.answers.joinIntoString ("|"), "2:second");

    // The answer may open the prompt again: the new use stands.
    rig.answers.clear();
    p.show ("again", nullptr, [&rig] (const juce::String& a)
    {
        rig.answers.add ("outer:" + a);
        rig.open ("inner", false, "i");
    }, false, "T", "L");
    ASSERT_TRUE (pumpUntil ([&p] { return p.getWindow() != nullptr; }));
    PromptRig::click (p.getOkButton());
    ASSERT_TRUE (pumpUntil ([&p] { return p.getWindow() != nullptr && p.getTextEditor().getText() == "inner"; }));
    PromptRig::click (p.getOkButton());
    ASSERT_TRUE (rig.waitClosed());
    EXPECT_EQ (rig.answers.joinIntoString ("|"), "outer:again|i:inner");
}

} // namespace deduvave::test
