// The devices side panel's texts read whole in its width.
#include "MainWindowRig.h"
#include "ui/workspace/SettingsSidePanel.h"

namespace deduvave::test::settings_panel_texts_test
{

namespace
{
    /** The text laid out as the list draws it: every letter there, none left out for an ellipsis. */
    bool showsWhole (const TickBoxListBox& list)
    {
        const auto area = list.getNoItemsArea();
        juce::GlyphArrangement glyphs;
        // The minimum horizontal scale of 1.0 forbids squeezing the letters, so a text too long
        // for the area is cut instead. An area lower than the list gets one line, otherwise the
        // text may wrap onto two.
        glyphs.addFittedText (TickBoxListBox::noItemsFont(), list.getNoItemsMessage(), (float) area.getX(), (float) area.getY(),
                              (float) area.getWidth(), (float) area.getHeight(), juce::Justification::centred,
                              area.getHeight() < list.getHeight() ? 1 : 2, 1.0f);
        int letters = 0;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            if (! glyphs.getGlyph (i).isWhitespace())
                ++letters;
        // Whitespace glyphs are skipped above, so the message is counted without its spaces: "No
        // ports" must give 7. A line break in the message would be counted on this side only. The
        // right edge, over all glyphs, may pass the area by half a pixel for rounding.
        return letters == list.getNoItemsMessage().removeCharacters (" ").length()
            && glyphs.getBoundingBox (0, -1, true).getRight() <= (float) area.getRight() + 0.5f;
    }
}

TEST (DesktopSettingsPanel, TheTextOfAnEmptyPortListReadsWhole)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& root = *rig.window->getWorkspace();
    auto& gear = root.getTitleBar().settingsButton;
    UserInput::click (gear, gear.getLocalBounds().getCentre());
    auto& panel = dynamic_cast<SettingsSidePanel&> (root.getSettingsPanel());
    // Waits up to three seconds for the panel to reach the left edge as well.
    ASSERT_TRUE (pumpUntil ([&] { return panel.isPanelShowing() && panel.getX() == 0; }, 3000)) << panel.getBounds().toString();

    auto& selector = panel.getDeviceSelector();
    int empty = 0;
    // The casts give both elements one type, which the braced list needs.
    for (TickBoxListBox* list : { (TickBoxListBox*) selector.getMidiInputsList(), (TickBoxListBox*) selector.getMidiOutputsList() })
    {
        ASSERT_NE (list, nullptr);
        if (! list->getItems().isEmpty())
            continue;   // ports another test left behind
        ++empty;
        SCOPED_TRACE (list->getNoItemsMessage().toStdString());
        EXPECT_TRUE (showsWhole (*list));
    }
    // If both lists held ports, the loop would check nothing and the test would pass.
    EXPECT_GT (empty, 0) << "no empty list to look at";
    rig.screenshot ("settings-panel-empty-port-lists", &panel);
}

} // namespace deduvave::test::settings_panel_texts_test
