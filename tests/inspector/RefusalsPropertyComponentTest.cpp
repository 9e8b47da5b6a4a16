// The row where the user sees what a block or a device node refused, on nodes of a graph that
// runs: it follows the counts without being asked, and its button starts them from zero.
#include "inspector/NodeInspectorRows.h"
#include "inspector/RefusalsPropertyComponent.h"
#include "engine/events/MidiIntake.h"
#include "inspector/PropertyListBuilder.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"
#include "support/Display.h"
#include "support/GraphHarness.h"
#include "support/UserInput.h"

#include <gtest/gtest.h>

namespace deduvave::test
{
namespace
{

TEST (RefusalsPropertyComponent, TextNamesTheKindsANodeCanRefuse)
{
    GraphNode::RefusalCounts c;
    c.deviceIntake = 3;
    c.eventRoom = 12;
    c.handOvers = 1;

    struct Case { bool device, handOvers; const char* text; };
    for (const auto& k : { Case { true, false, "intake 3 \xc2\xb7 room 12" },
                           Case { false, true, "room 12 \xc2\xb7 hand-over 1" },
                           Case { false, false, "room 12" } })
        EXPECT_EQ (RefusalsPropertyComponent::describe (c, k.device, k.handOvers), juce::String (juce::CharPointer_UTF8 (k.text)));
}

/** A block and a device node refusing in a running graph, their rows in a panel in a window. */
TEST (DesktopRefusalsPropertyComponent, RowsFollowARunningGraphAndResetWithTheButton)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    CustomLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    GraphHarness h ({ 48000.0, 64, 0, 2 });
    auto& keys = h.addDevice (AudioGraphIOProcessor::midiInputNode, "Keys");
    auto& flood = h.add<RefusingBlock>();
    auto& listener = h.add<PassBlock> (0, 1, 0);
    h.connect (flood, GraphHarness::midi (0), listener, GraphHarness::midi (0));
    h.prepare();

    // The rows as the inspector builds them for each node.
    PropertyListBuilder keysRows, floodRows;
    NodeInspectorRows::create (keysRows, h.nodeOf (keys));
    NodeInspectorRows::create (floodRows, h.nodeOf (flood));
    auto findRow = [] (PropertyListBuilder& rows) -> RefusalsPropertyComponent*
    {
        for (int i = 0; i < rows.size(); ++i)
            if (auto* r = dynamic_cast<RefusalsPropertyComponent*> (rows[i]))
                return r;
        return nullptr;
    };
    auto* keysRow = findRow (keysRows);
    auto* floodRow = findRow (floodRows);
    ASSERT_NE (keysRow, nullptr);
    ASSERT_NE (floodRow, nullptr);
    EXPECT_EQ (keysRow->getText(), juce::String (juce::CharPointer_UTF8 ("intake 0 \xc2\xb7 room 0")));
    EXPECT_EQ (floodRow->getText(), juce::String (juce::CharPointer_UTF8 ("room 0 \xc2\xb7 hand-over 0")));

    juce::Component content;
    juce::PropertyPanel panel;
    panel.addSection ("Keys (in)", keysRows.releaseAll());
    panel.addSection ("Refusing", floodRows.releaseAll());
    panel.setBounds (0, 0, 320, panel.getTotalContentHeight());
    content.addAndMakeVisible (panel);
    content.setSize (320, panel.getTotalContentHeight());

    juce::DocumentWindow window ("Inspector", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    window.setContentNonOwned (&content, true);
    window.setTopLeftPosition (60, 60);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));

    // Events beyond what the device queue and the block's output take, while the graph runs.
    for (int i = 0; i < MidiIntake::shortMessageCapacity + 4; ++i)
        GraphHarness::queueMidi (keys, juce::MidiMessage::controllerEvent (1, 7, i % 128));
    flood.perBlock = 5000;
    h.runThroughPlayer (2);
    const auto refusedByFlood = h.nodeOf (flood).getRefusalCounts().eventRoom;
    ASSERT_GT (refusedByFlood, 0u);

    // The rows see it by themselves, within their polling time.
    const auto keysText = juce::String (juce::CharPointer_UTF8 ("intake 4 \xc2\xb7 room 0"));
    const auto floodText = juce::String (juce::CharPointer_UTF8 ("room ")) + juce::String (refusedByFlood)
                           + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 hand-over 0"));
    EXPECT_TRUE (pumpUntil ([&] { return keysRow->getText() == keysText && floodRow->getText() == floodText; }, 3000))
        << keysRow->getText() << " / " << floodRow->getText();

    const auto shot = content.createComponentSnapshot (content.getLocalBounds());
    EXPECT_TRUE (writePng (shot, getPictureFolder().getChildFile ("inspector-refusals.png")));

    // The user resets the block's counts: they start from zero, the device node's stay.
    flood.perBlock = 0;
    UserInput::clickCentre (floodRow->getResetButton());
    EXPECT_EQ (floodRow->getText(), juce::String (juce::CharPointer_UTF8 ("room 0 \xc2\xb7 hand-over 0")));
    EXPECT_EQ (h.nodeOf (flood).getRefusalCounts().total(), 0u);
    EXPECT_EQ (keysRow->getText(), keysText);

    flood.perBlock = 5000;
    h.runThroughPlayer (1);
    const auto sinceReset = h.nodeOf (flood).getRefusalCounts().eventRoom;
    EXPECT_GT (sinceReset, 0u);
    EXPECT_LE (sinceReset, refusedByFlood / 2);   // one block's worth (the room may have grown meanwhile)
    const auto afterReset = juce::String (juce::CharPointer_UTF8 ("room ")) + juce::String (sinceReset)
                            + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 hand-over 0"));
    EXPECT_TRUE (pumpUntil ([&] { return floodRow->getText() == afterReset; }, 3000)) << floodRow->getText();

    window.setVisible (false);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace
} // namespace deduvave::test
