/*
 * Shows a window with two text boxes and counts the caret components inside each as the focus
 * moves between them. The steps build on one another: nothing focused, a click and a typed key in
 * the first box, then the focus moved to the second. Focus changes arrive through the message
 * loop, so each is awaited with pumpUntil() before the carets are counted.
 */
#include <gtest/gtest.h>

#include "look/FocusCaretTextEditor.h"
#include "support/ComponentSearch.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"

using namespace deduvave;
using namespace deduvave::test;

// A box left on screen unfocused has no caret (and so no caret timer); the user's click brings
// one where the typing goes, and moving on takes it away again.
TEST (DesktopFocusCaretTextEditor, TheCaretExistsOnlyWhileTheBoxHasTheFocusAndTypingWorksAsEver)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    juce::Component window;
    FocusCaretTextEditor box ("search");
    juce::TextEditor other;
    window.setBounds (60, 60, 300, 100);
    box.setBounds (10, 10, 200, 30);
    other.setBounds (10, 50, 200, 30);
    window.addAndMakeVisible (box);
    window.addAndMakeVisible (other);
    window.addToDesktop (0);
    window.setVisible (true);
    box.setText ("midi", false);
    deliverPendingMessages();

    const auto caretsIn = [] (juce::Component& c) { return allOf<juce::CaretComponent> (c).size(); };
    EXPECT_EQ (caretsIn (box), 0u) << "unfocused: no caret";
    EXPECT_EQ (caretsIn (other), 1u) << "a plain box keeps its caret, focused or not";

    // The box is 200 x 30, so the click lands at (195, 15), right of the short text, and the caret
    // goes after "midi".
    UserInput::click (box, { box.getWidth() - 5, box.getHeight() / 2 });
    ASSERT_TRUE (pumpUntil ([&] { return box.hasKeyboardFocus (false); }));
    EXPECT_EQ (caretsIn (box), 1u);
    UserInput::key (box, juce::KeyPress ('s', {}, 's'));
    EXPECT_EQ (box.getText(), "midis") << "the click put the caret at the end, where the typing went";

    other.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return ! box.hasKeyboardFocus (false); }));
    EXPECT_EQ (caretsIn (box), 0u) << "focus gone, caret gone";
    EXPECT_EQ (box.getText(), "midis");

    window.removeFromDesktop();
}
