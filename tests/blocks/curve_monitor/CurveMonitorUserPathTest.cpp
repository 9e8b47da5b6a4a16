// The family on the user's path through the real main window: a MIDI Curve added from the
// canvas's block menu, wired by mouse between the example's keyboard branch and its sound
// module, its curve bent in its editor, heard at the module, saved and opened again.
#include "app/UserPathRig.h"
#include "blocks/curve_monitor/CurveEditor.h"
#include "blocks/curve_monitor/MidiCurve.h"
#include "blocks/curve_monitor/MidiMonitorEditor.h"
#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "support/MessagePump.h"

namespace deduvave::test::curve_monitor_user_path_test
{
namespace
{

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

std::multiset<int> velocitiesOfKey64 (UserPath& user)
{
    std::multiset<int> velocities;
    for (auto& m : user.playMessages (90))
        if (m.isNoteOn() && m.getNoteNumber() == 64)
            velocities.insert (m.getVelocity());
    return velocities;
}

TEST (DesktopCurveMonitorUserPath, AMonitorFromTheBlockMenuLogsAndItsThruSwitchIsHeard)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    constexpr int midi0 = (int) midiSignal;
    UserPath user;
    auto* canvas = user.canvas();
    auto& graph = user.graph();
    const auto monitorId = user.addFromBlockMenu ("MIDI Monitor", { 700, 420 });
    ASSERT_TRUE (monitorId.isValid()) << "MIDI Monitor from the block menu";

    const auto splitter = user.nodeNamed ("MIDI Splitter 1x2");
    const auto merger = user.nodeNamed ("MIDI Merger 2x1");
    UserInput::drag (*canvas, user.pinPoint (monitorId, midi0, true), user.pinPoint (splitter, midi0, false));
    deliverPendingMessages();
    UserInput::drag (*canvas, user.pinPoint (monitorId, midi0, false), user.pinPoint (merger, midi0, true));
    deliverPendingMessages();
    ASSERT_TRUE (graph.isConnected ({ { splitter, midi0 }, { monitorId, midi0 } }));
    ASSERT_TRUE (graph.isConnected ({ { monitorId, midi0 }, { merger, midi0 } }));

    auto* monitor = dynamic_cast<MidiMonitorPlugin*> (graph.getNodeForId (monitorId)->getProcessor());
    ASSERT_NE (monitor, nullptr);
    std::unique_ptr<MidiMonitorEditor> editor (dynamic_cast<MidiMonitorEditor*> (monitor->createEditor()));
    editor->setTopLeftPosition (60, 60);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (waitUntilShowing (*editor));

    // Through, the module hears the note twice; the log shows it.
    EXPECT_EQ (velocitiesOfKey64 (user), (std::multiset<int> { 90, 90 }));
    ASSERT_TRUE (pumpUntil ([&] { return editor->listing.getText().contains ("Note On: E3 (64), Velocity: 90"); }, 3000)) << editor->listing.getText();

    // THRU clicked off: heard once, still logged.
    UserInput::clickCentre (editor->thruButton);
    EXPECT_EQ (monitor->getParameter (MidiMonitorPlugin::thru), 0.0f);
    EXPECT_EQ (velocitiesOfKey64 (user), (std::multiset<int> { 90 }));
    monitor->collect();
    EXPECT_GE (monitor->getCapture().size(), 2u);
    editor.reset();

    EXPECT_TRUE (user.key (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE (pumpUntil ([&] { return ! user.document().hasChangedSinceSaved(); })) << "not saved";
    user.close();
    user.open();
    auto* again = dynamic_cast<MidiMonitorPlugin*> (user.graph().getNodeForId (user.nodeNamed ("MIDI Monitor"))->getProcessor());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getParameter (MidiMonitorPlugin::thru), 0.0f);
    EXPECT_EQ (velocitiesOfKey64 (user), (std::multiset<int> { 90 }));
}

TEST (DesktopCurveMonitorUserPath, ACurveFromTheBlockMenuBendsWhatTheModuleHears)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    constexpr int midi0 = (int) midiSignal;
    UserPath user;
    auto* canvas = user.canvas();
    auto& graph = user.graph();
    ASSERT_EQ (velocitiesOfKey64 (user), (std::multiset<int> { 90 })) << "the example plays the note as it comes";

    // The block menu, right-clicked on the empty canvas: "MIDI Curve".
    const auto curveId = user.addFromBlockMenu ("MIDI Curve", { 700, 420 });
    ASSERT_TRUE (curveId.isValid()) << "MIDI Curve from the block menu";

    // Wired by mouse: from its input to the splitter's first output (a press on a wired pin
    // takes up its wire), from its output into the merger's first input.
    const auto splitter = user.nodeNamed ("MIDI Splitter 1x2");
    const auto merger = user.nodeNamed ("MIDI Merger 2x1");
    UserInput::drag (*canvas, user.pinPoint (curveId, midi0, true), user.pinPoint (splitter, midi0, false));
    deliverPendingMessages();
    UserInput::drag (*canvas, user.pinPoint (curveId, midi0, false), user.pinPoint (merger, midi0, true));
    deliverPendingMessages();
    ASSERT_TRUE (graph.isConnected ({ { splitter, midi0 }, { curveId, midi0 } }));
    ASSERT_TRUE (graph.isConnected ({ { curveId, midi0 }, { merger, midi0 } }));
    user.screenshot ("curve-wired");
    EXPECT_EQ (velocitiesOfKey64 (user), (std::multiset<int> { 90, 90 })) << "the new curve maps every velocity to itself";

    // Its editor: the middle point dragged up from 64 to 100.
    auto* curve = dynamic_cast<MidiCurve*> (graph.getNodeForId (curveId)->getProcessor());
    ASSERT_NE (curve, nullptr);
    std::unique_ptr<CurveEditor> editor (dynamic_cast<CurveEditor*> (curve->createEditor()));
    editor->setTopLeftPosition (60, 60);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (waitUntilShowing (*editor));
    auto& area = editor->curve;
    const auto at = [&area] (int x, int y) { return juce::Point<int> ((int) std::lround (area.getWidth() * x / 127.0), (int) std::lround (area.getHeight() * (127 - y) / 127.0)); };
    UserInput::drag (area, at (64, 64), at (64, 100));
    EXPECT_EQ (curve->getParameterText (3), juce::String ("100"));
    editor.reset();

    const int bent = (int) std::nearbyint (curve->findValue (90.0f * (1.0f / 127.0f)) * 127.0);
    EXPECT_GT (bent, 90);
    EXPECT_EQ (velocitiesOfKey64 (user), (std::multiset<int> { 90, bent })) << "the module hears the bent velocity";

    // Saved with ctrl+S, closed, opened again: the curve is as it was and still bends.
    EXPECT_TRUE (user.key (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE (pumpUntil ([&] { return ! user.document().hasChangedSinceSaved(); })) << "not saved";
    user.close();
    user.open();
    auto* again = dynamic_cast<MidiCurve*> (user.graph().getNodeForId (user.nodeNamed ("MIDI Curve"))->getProcessor());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getParameterText (3), juce::String ("100"));
    EXPECT_EQ (velocitiesOfKey64 (user), (std::multiset<int> { 90, bent }));
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace
} // namespace deduvave::test
