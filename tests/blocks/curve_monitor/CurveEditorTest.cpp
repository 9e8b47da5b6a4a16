// The MIDI Curve's editor under Xvfb: built from its block, used with the mouse and keys as a
// person would, drawn in the system's look (a picture goes to build/look/).
#include "blocks/curve_monitor/CurveEditor.h"
#include "blocks/curve_monitor/MidiCurve.h"
#include "support/Display.h"
#include "support/FamilyRig.h"
#include "support/UserInput.h"
#include "look/LookTestSupport.h"

namespace deduvave::test::curve_editor_test
{
namespace
{

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

/** The editor of a block in a graph, on the desktop. */
struct EditorRig
{
    EditorRig() : rig ("MIDI Curve"), curve (rig.blockAs<MidiCurve>())
    {
        editor.reset (dynamic_cast<CurveEditor*> (curve.createEditor()));
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (waitUntilShowing (*editor));
    }

    ~EditorRig() { editor.reset(); }

    /** A pixel of the curve area at a value on the 0..127 grid. */
    juce::Point<int> at (int x, int y) const
    {
        const auto& c = editor->curve;
        return { (int) std::lround (c.getWidth() * x / 127.0), (int) std::lround (c.getHeight() * (127 - y) / 127.0) };
    }

    int activePoints() const
    {
        int n = 0;
        for (int k = 0; k < 32; ++k)
            n += curve.getParameter (MidiCurve::firstType + k) > 0.5f ? 1 : 0;
        return n;
    }

    FamilyRig rig;
    MidiCurve& curve;
    std::unique_ptr<CurveEditor> editor;
};

TEST (DesktopCurveEditor, ANewEditorShowsTheBlocksSettings)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    EditorRig r;
    EXPECT_EQ (r.editor->getWidth(), 400);
    EXPECT_EQ (r.editor->getHeight(), 400);
    EXPECT_EQ (r.editor->inputReadout.getText(), juce::String ("In: --"));
    EXPECT_EQ (r.editor->outputReadout.getText(), juce::String ("Out: --"));
    EXPECT_TRUE (r.editor->velocity.getToggleState());
    EXPECT_FALSE (r.editor->controller.getToggleState());
    EXPECT_EQ (r.editor->controllerNumber.getValue(), 1.0);
    EXPECT_EQ (r.editor->channel.getTextFromValue (r.editor->channel.getValue()), juce::String ("Any"));

    // The readouts follow a message the block mapped, not one it passed.
    r.rig.sendMidi (0, { 0x80, 60, 10 }, 1);
    r.rig.render (64);
    pumpMessages (120);   // the readouts' timer ticks: a passed message must not show
    EXPECT_EQ (r.editor->inputReadout.getText(), juce::String ("In: --"));
    r.rig.sendMidi (0, { 0x90, 60, 90 }, r.rig.samplesRun + 1);
    r.rig.render (64);
    ASSERT_TRUE (pumpUntil ([&] { return r.editor->inputReadout.getText() == "In: 90"; }, 2000));
    EXPECT_EQ (r.editor->outputReadout.getText(), juce::String ("Out: 90"));
}

TEST (DesktopCurveEditor, SwitchesNumbersAndChannelWriteTheBlock)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    EditorRig r;
    UserInput::clickCentre (r.editor->controller);
    EXPECT_EQ (r.curve.getParameter (MidiCurve::ccSwitch), 1.0f);
    UserInput::clickCentre (r.editor->velocity);
    EXPECT_EQ (r.curve.getParameter (MidiCurve::velocitySwitch), 0.0f);

    struct Typed { const char* text; float parameter; const char* shown; };
    for (const auto& t : { Typed { "5", 5.0f / 16.0f, "5" }, Typed { "aNy", 0.0f, "Any" } })
    {
        r.editor->channel.setValue (r.editor->channel.getValueFromText (t.text), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (r.curve.getParameter (MidiCurve::channel), t.parameter) << t.text;
        EXPECT_EQ (r.editor->channel.getTextFromValue (r.editor->channel.getValue()), juce::String (t.shown));
    }

    r.editor->controllerNumber.setValue (64.0, juce::sendNotificationSync);
    EXPECT_EQ (r.curve.getParameterText (MidiCurve::ccNumber), juce::String ("64"));

    // Reset brings the default curve back and keeps the rest.
    r.curve.setParameter (3, 0.0f);
    UserInput::clickCentre (r.editor->reset);
    EXPECT_FLOAT_EQ (r.curve.getParameter (3), 64.0f / 127.0f);
    EXPECT_EQ (r.curve.getParameterText (MidiCurve::ccNumber), juce::String ("64"));
    EXPECT_EQ (r.curve.getParameter (MidiCurve::ccSwitch), 1.0f);
}

TEST (DesktopCurveEditor, PointsAreAddedMovedRetypedAndRemovedWithTheMouse)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    EditorRig r;
    auto& area = r.editor->curve;
    ASSERT_EQ (r.activePoints(), 3);

    // Right-click on empty space: a corner in the lowest free slot, on the grid.
    UserInput::rightClick (area, r.at (32, 100));
    EXPECT_EQ (r.activePoints(), 4);
    EXPECT_EQ (r.curve.getParameterText (MidiCurve::firstType + 2), juce::String ("Corner"));
    EXPECT_EQ (r.curve.getParameterText (4), juce::String ("32"));
    EXPECT_EQ (r.curve.getParameterText (5), juce::String ("100"));

    // Middle-click: a control point; middle-click on it again makes it a corner.
    UserInput::click (area, r.at (96, 20), juce::ModifierKeys::middleButtonModifier);
    EXPECT_EQ (r.curve.getParameterText (MidiCurve::firstType + 3), juce::String ("Control"));
    juce::Thread::sleep (juce::MouseEvent::getDoubleClickTimeout() + 100);   // two clicks, not a double-click
    UserInput::click (area, r.at (96, 20), juce::ModifierKeys::middleButtonModifier);
    EXPECT_EQ (r.curve.getParameterText (MidiCurve::firstType + 3), juce::String ("Corner"));

    // Dragging the last point moves it up and down only.
    UserInput::drag (area, r.at (127, 127) + juce::Point<int> (-2, 2), r.at (100, 90));   // the corner pixel lies just outside
    EXPECT_EQ (r.curve.getParameter (62), 1.0f);
    EXPECT_EQ (r.curve.getParameterText (63), juce::String ("90"));

    // A middle-click on an end point changes nothing; a double-click on a point removes it.
    UserInput::click (area, r.at (0, 0), juce::ModifierKeys::middleButtonModifier);
    EXPECT_EQ (r.curve.getParameterText (MidiCurve::firstType), juce::String ("Corner"));
    UserInput::doubleClick (area, r.at (32, 100));
    EXPECT_EQ (r.curve.getParameterText (MidiCurve::firstType + 2), juce::String ("Off"));

    // Full: thirty points besides the ends, then adding does nothing.
    for (int k = 1; k <= 30; ++k)
        r.curve.setParameter (MidiCurve::firstType + k, 1.0f);
    const auto before = r.curve.getPrograms().getChild (0).createCopy();
    UserInput::rightClick (area, r.at (10, 120));
    EXPECT_EQ (r.activePoints(), 32);
    EXPECT_TRUE (r.curve.getPrograms().getChild (0).isEquivalentTo (before));
}

TEST (DesktopCurveEditor, TheSizeIsKeptPerProgramAndAnImpossibleOneIsIgnored)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    EditorRig r;
    r.editor->setSize (700, 500);
    r.curve.setCurrentProgram (1);
    pumpUntil ([&] { return r.editor->getWidth() == 400; }, 2000);   // the block announces asynchronously
    EXPECT_EQ (r.editor->getWidth(), 400);
    r.curve.setCurrentProgram (0);
    pumpUntil ([&] { return r.editor->getWidth() == 700; }, 2000);
    EXPECT_EQ (r.editor->getWidth(), 700);
    EXPECT_EQ (r.editor->getHeight(), 500);

    // A program that holds no size, or one no editor can have: the editor keeps its own.
    for (auto size : { std::pair { 0, 0 }, std::pair { 5000, 10 } })
    {
        r.curve.lastUIWidth = size.first;
        r.curve.lastUIHeight = size.second;
        r.editor->updateParameters();
        EXPECT_EQ (r.editor->getWidth(), 700);
        EXPECT_EQ (r.editor->getHeight(), 500);
    }
}

TEST (DesktopCurveEditor, DrawsInTheSystemLook)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    EditorRig r;
    r.editor->curve.addPoint ((float) r.at (30, 90).x, (float) r.at (30, 90).y, true);
    r.rig.sendMidi (0, { 0x90, 60, 100 }, 3);
    r.rig.render (64);
    pumpUntil ([&] { return r.editor->curve.indicator.lastInputValue == 100; }, 2000);

    const auto image = r.editor->createComponentSnapshot (r.editor->getLocalBounds(), true, 1.0f);
    const auto areaPixel = image.getPixelAt (r.editor->curve.getX() + 3, r.editor->curve.getBottom() - 30);
    EXPECT_EQ (areaPixel.getRed(), 0x55) << "the curve area's grey";
    int dark = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = r.editor->curve.getX(); x < r.editor->curve.getRight(); ++x)
            dark += image.getPixelAt (x, y).getBrightness() < 0.1f ? 1 : 0;
    EXPECT_GT (dark, 300) << "the curve is drawn";

    EXPECT_TRUE (writePng (image, getPictureFolder().getChildFile ("curve_editor.png")));
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace
} // namespace deduvave::test
