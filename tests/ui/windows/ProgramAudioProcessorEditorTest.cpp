/*
 * Checks the program list editor from outside, through its size, its colours and the rows found in
 * its component tree. The first two tests build the editor directly on a test processor. The click
 * test instead opens it through the window host of a rig, because it needs a real window on a
 * display, and then compares the processor's current program with what each row reports.
 */
#include "ui/windows/PluginWindowRig.h"
#include "ui/windows/ProgramAudioProcessorEditor.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
using Row = ProgramAudioProcessorEditor::PropertyComp;

// Keeps the order in which the search returns the rows, so comparing the result also checks their
// order.
juce::StringArray rowNames (ProgramAudioProcessorEditor& editor)
{
    juce::StringArray names;
    for (auto* row : allOf<Row> (editor))
        names.add (row->getName());
    return names;
}
}

TEST (ProgramList, ListsTheProgramNamesTrimmedWithAHeightOfUpToSixteenRows)
{
    juce::StringArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty.add ("Program " + juce::String (i));

    struct Case { const char* name; juce::StringArray programs; juce::StringArray rows; int height; };
    // The heights follow from 25 pixels a row: 3 rows give 75, 20 are capped at 16 x 25 = 400, and
    // an empty list still keeps the height of one row.
    const Case cases[] = {
        { "names to trim and a blank one", { "A", "  ", "B " }, { "A", "Unnamed", "B" }, 75 },
        { "more than fit", twenty, twenty, 400 },
        { "no programs", {}, {}, 25 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorTestProcessor processor (c.programs);
        ProgramAudioProcessorEditor editor (processor, ProgramAudioProcessorEditor::Form::window);
        EXPECT_EQ (rowNames (editor), c.rows);
        EXPECT_EQ (editor.getWidth(), 400);
        EXPECT_EQ (editor.getHeight(), c.height);
        // Both sides are booleans: the content may be taller than the editor only when the cap
        // cuts rows off.
        EXPECT_EQ (editor.getPanel().getTotalContentHeight() > editor.getHeight(), c.programs.size() > 16);
    }
}

TEST (ProgramList, TheWindowFormIsGreyAndTheDockedFormTheWindowColourDarkened)
{
    EditorTestProcessor processor;
    ProgramAudioProcessorEditor window (processor, ProgramAudioProcessorEditor::Form::window);
    ProgramAudioProcessorEditor docked (processor, ProgramAudioProcessorEditor::Form::docked);
    const auto background = docked.findColour (juce::ResizableWindow::backgroundColourId);

    EXPECT_EQ (window.getBackgroundColour(), juce::Colours::grey);
    // The cast drops the fraction, so a red of 50 would give 35 (50 / 1.4 = 35.7).
    EXPECT_EQ (docked.getBackgroundColour().getRed(), (juce::uint8) (background.getRed() / 1.4f));
    EXPECT_EQ (docked.getBackgroundColour().getAlpha(), background.getAlpha());
}

TEST (ProgramList, AClickOnARowSelectsThatProgram)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginWindowRig rig;
    auto [node, processor] = rig.addProcessor (std::make_unique<EditorTestProcessor> (juce::StringArray { "Soft", "Warm", "Bright", "Dark" }));
    auto* window = rig.windows->getOrCreatePluginWindow (*node, Programs);
    ASSERT_NE (window, nullptr);
    // Collected once and used after every pick, so the row components must outlive a program
    // change.
    auto rows = allOf<Row> (*window);
    ASSERT_EQ (rows.size(), 4u);

    for (int pick : { 2, 0, 3 })
    {
        UserInput::clickCentre (*rows[(size_t) pick]);
        EXPECT_EQ (processor->getCurrentProgram(), pick);

        for (auto* row : rows)
            EXPECT_EQ (row->isCurrentProgram(), row->getProgramIndex() == pick);
    }

}
