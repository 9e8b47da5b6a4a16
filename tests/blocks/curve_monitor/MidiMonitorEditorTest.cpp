// The MIDI Monitor's editor under Xvfb: opened on a block in a graph, its buttons clicked as a
// person would, the log filled by its timer, the menu's choices, saving by name, the sizes it
// takes, and its picture in build/look/.
#include "blocks/curve_monitor/MidiMonitorEditor.h"
#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "support/Display.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"
#include "look/LookTestSupport.h"

namespace deduvave::test::midi_monitor_editor_test
{
namespace
{

// The monitor's switches are set and read by number through JUCE's deprecated parameter calls, so
// that warning is off in these tests.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

struct MonitorEditorRig
{
    // The optional function changes the block before its editor exists, for tests of what an
    // editor does with values it finds on opening.
    explicit MonitorEditorRig (const std::function<void (MidiMonitorPlugin&)>& before = {})
        : rig ("MIDI Monitor", RunSetup { 48000.0, 256, false }), monitor (rig.blockAs<MidiMonitorPlugin>())
    {
        if (before)
            before (monitor);
        open();
    }

    // The editor refers to the block, so it goes first, while the rig still holds the block.
    ~MonitorEditorRig() { editor.reset(); folder.deleteRecursively(); }

    // Also used to open a second time. The old editor must be reset before that, as the assignment
    // here would otherwise build the new one while the old one still exists.
    void open()
    {
        editor.reset (dynamic_cast<MidiMonitorEditor*> (monitor.createEditor()));
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (waitUntilShowing (*editor));
    }

    /** The ticked items of the menu and its submenus, by id. */
    std::set<int> ticked()
    {
        std::set<int> ids;
        // A named std::function, because the lambda has to call itself for submenus.
        std::function<void (const juce::PopupMenu&)> walk = [&] (const juce::PopupMenu& menu)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                if (item.isTicked)
                    ids.insert (item.itemID);
                if (item.subMenu != nullptr)
                    walk (*item.subMenu);
            }
        };
        // The menu is built afresh on each call, so the ticks show the block's state at that
        // moment.
        walk (editor->buildMenu());
        return ids;
    }

    FamilyRig rig;
    // Refers into the rig, which is why the rig is declared, and so built, before it.
    MidiMonitorPlugin& monitor;
    std::unique_ptr<MidiMonitorEditor> editor;
    // Only an unused path at first; a test that writes files creates the folder itself.
    juce::File folder { juce::File::createTempFile ("monitor-editor") };
};

TEST (DesktopMidiMonitorEditor, OpensAt580By400AndHandsItsLogToTheNext)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MonitorEditorRig r;
    EXPECT_EQ (r.editor->getWidth(), 580);
    EXPECT_EQ (r.editor->getHeight(), 400);
    EXPECT_EQ (r.editor->powerButton.getButtonText(), juce::String ("ON"));
    // 8 pixels are left free at each side (580 - 16 = 564), 26 above for the buttons and 4 below.
    EXPECT_EQ (r.editor->listing.getBounds(), juce::Rectangle<int> (8, 26, 564, 370));

    r.rig.sendMidi (0, { 0x90, 60, 100 }, 10);
    r.rig.sendMidi (0, { 0xb0, 7, 100 }, 20);
    r.rig.render (256);
    // Called directly, so the log is filled without waiting for the timer.
    r.editor->timerCallback();
    // Each line has the bytes in hex, the channel and the meaning. 0x3C is 60, named C3, so middle
    // C counts as octave 3 here.
    EXPECT_EQ (r.editor->listing.getText(), juce::String ("90 3C 64    Ch.1  Note On: C3 (60), Velocity: 100\n"
                                                          "B0 07 64    Ch.1  CC #7 (Volume (coarse)), Value: 100\n"));

    r.editor->setSize (700, 500);
    r.editor.reset();
    // The size is stored in the block even though a newly opened editor does not use it.
    EXPECT_EQ (r.monitor.uiWidth, 700);
    r.open();
    EXPECT_EQ (r.editor->getWidth(), 580) << "always opens at 580 x 400";
    // No MIDI was sent since the first editor closed, so this line can only come from the log it
    // left behind.
    EXPECT_EQ (r.editor->listing.getText().upToFirstOccurrenceOf ("\n", false, false), juce::String ("90 3C 64    Ch.1  Note On: C3 (60), Velocity: 100"));
}

TEST (DesktopMidiMonitorEditor, ButtonsTimeColumnAndLineLimit)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MonitorEditorRig r;
    // A value between the two ends: 0.4 counts as off, and the click below sets it to exactly 1.
    r.monitor.setParameter (MidiMonitorPlugin::power, 0.4f);
    pumpUntil ([&] { return r.editor->powerButton.getButtonText() == "OFF"; });
    EXPECT_EQ (r.editor->powerButton.getButtonText(), juce::String ("OFF"));
    UserInput::clickCentre (r.editor->powerButton);
    EXPECT_EQ (r.monitor.getParameter (MidiMonitorPlugin::power), 1.0f);
    pumpUntil ([&] { return r.editor->powerButton.getButtonText() == "ON"; });
    EXPECT_EQ (r.editor->powerButton.getButtonText(), juce::String ("ON"));

    // Bytes are shown and time is hidden at the start, so one click on each swaps the two columns.
    UserInput::clickCentre (r.editor->bytesButton);
    UserInput::clickCentre (r.editor->timeButton);
    pumpUntil ([&] { return ! r.editor->showBytes; });
    EXPECT_FALSE (r.editor->showBytes);

    // Five lines with a limit of three: the last three stay.
    r.monitor.maxLines = 3;
    // maxLines is a plain value and not a parameter, so the editor has to be told of the change.
    // The synchronous call does so before the notes arrive.
    r.monitor.parameterChanges.sendSynchronousChangeMessage();
    for (int i = 0; i < 5; ++i)
        r.rig.sendMidi (0, { 0x90, (juce::uint8) (60 + i), 100 }, 10);
    r.rig.render (256);
    r.editor->timerCallback();
    EXPECT_EQ (r.editor->lineCount, 3);
    // Notes 60 to 64 were sent, so a limit of three drops 60 and 61 and keeps 62 to 64. The time
    // now stands where the bytes were.
    EXPECT_EQ (r.editor->listing.getText(), juce::String ("1|1|000    Ch.1  Note On: D3 (62), Velocity: 100\n"
                                                          "1|1|000    Ch.1  Note On: D#3 (63), Velocity: 100\n"
                                                          "1|1|000    Ch.1  Note On: E3 (64), Velocity: 100\n"));

    // CLEAR: an empty log and capture.
    UserInput::clickCentre (r.editor->clearButton);
    EXPECT_EQ (r.editor->listing.getText(), juce::String());
    EXPECT_EQ (r.editor->lineCount, 0);
    // Collecting once more shows that nothing was still waiting to come back after the clear.
    r.monitor.collect();
    EXPECT_TRUE (r.monitor.getCapture().empty());
}

TEST (DesktopMidiMonitorEditor, MenuChoicesTickTheirItems)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MonitorEditorRig r;
    // A new block has one tick each for the time mode (101), the ticks per beat (42) and the frame
    // rate (50), and all nine message filters, 1 to 9, are on.
    EXPECT_EQ (r.ticked(), (std::set<int> { 101, 42, 50, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));

    r.editor->handleMenu (34);   // 96 ticks per beat
    r.editor->handleMenu (102);  // SMPTE
    r.editor->handleMenu (54);   // 60 frames
    r.editor->handleMenu (7);    // clock off
    pumpUntil ([&] { return r.editor->timeMode == 1; });
    EXPECT_EQ (r.editor->timeMode, 1);
    // In the three choice groups the new tick replaces the old one, while 7 is a switch of its own
    // and simply loses its tick.
    EXPECT_EQ (r.ticked(), (std::set<int> { 102, 34, 54, 1, 2, 3, 4, 5, 6, 8, 9 }));
    EXPECT_FALSE (r.monitor.isOn (MonitorFilters::clock));

    r.editor->handleMenu (55);   // 50 frames
    r.editor->handleMenu (35);   // 100 ticks
    // An id that belongs to no item must leave the ticks alone.
    r.editor->handleMenu (999);  // nothing
    // The time mode is a parameter with two positions; 0.7 falls on the same side as 1, so the
    // mode stays 1.
    r.monitor.setParameter (MidiMonitorPlugin::timeMode, 0.7f);
    pumpMessages (20);   // the editor follows the parameter on its timer, and the mode it shows may not change
    EXPECT_EQ (r.editor->timeMode, 1);
    const auto ids = r.ticked();
    EXPECT_TRUE (ids.count (102) && ids.count (55) && ids.count (35));
}

TEST (DesktopMidiMonitorEditor, LineLimitsOutOfRangeAreMovedIn)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // The limits are 1 and 1000: 5000 comes down to 1000, 0 goes up to 1, and 40 lies between them
    // and stays.
    for (auto [stored, taken] : { std::pair { 5000, 1000 }, std::pair { 0, 1 }, std::pair { 40, 40 } })
    {
        // The value is set before the editor opens, since it is the editor that corrects it. The
        // capture is written out because C++17 lambdas cannot capture a structured binding by
        // name.
        MonitorEditorRig r ([stored = stored] (MidiMonitorPlugin& m) { m.maxLines = stored; });
        pumpUntil ([&] { return r.monitor.maxLines.load() == taken; }, 2000);
        EXPECT_EQ (r.monitor.maxLines.load(), taken) << stored;
    }
}

TEST (DesktopMidiMonitorEditor, StoredSizesOutsideTheLimitsAreIgnored)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MonitorEditorRig r;
    // A second block serves only to write a state with the wanted size, which the block under test
    // then loads while its editor is open.
    const auto load = [&r] (int w, int h)
    {
        FamilyRig other ("MIDI Monitor");
        auto& m = other.blockAs<MidiMonitorPlugin>();
        m.uiWidth = w;
        m.uiHeight = h;
        juce::MemoryBlock state;
        m.getStateInformation (state);
        r.monitor.setStateInformation (state.getData(), (int) state.getSize());
        pumpMessages (30);   // time for the editor to follow, or, for an editor never opened, not
        return std::pair { r.editor->getWidth(), r.editor->getHeight() };
    };
    // This has to come first: the sizes after it are expected to leave the editor at the 700 x 500
    // set here.
    EXPECT_EQ (load (700, 500), (std::pair { 700, 500 }));
    EXPECT_EQ (load (392, 250), (std::pair { 700, 500 })) << "a block whose editor never opened";
    EXPECT_EQ (load (0, 0), (std::pair { 700, 500 }));
    // One bad side is enough to turn down the pair, although a height of 600 would do.
    EXPECT_EQ (load (-3, 600), (std::pair { 700, 500 }));
    EXPECT_EQ (load (5000, 5000), (std::pair { 700, 500 }));
}

TEST (DesktopMidiMonitorEditor, SavingByNameAndAFailureShown)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MonitorEditorRig r;
    r.folder.createDirectory();
    r.rig.sendMidi (0, { 0x90, 60, 100 }, 10);
    r.rig.render (256);
    r.editor->timerCallback();

    // A name without an extension writes both forms, the MIDI file and the text.
    EXPECT_TRUE (r.editor->saveTo (r.folder.getChildFile ("both")));
    EXPECT_TRUE (r.folder.getChildFile ("both.mid").existsAsFile());
    // The file ends its lines with CR LF, while the log on screen uses a bare newline.
    EXPECT_EQ (r.folder.getChildFile ("both.txt").loadFileAsString(), juce::String ("90 3C 64    Ch.1  Note On: C3 (60), Velocity: 100\r\n"));
    // An extension selects a single form, whether in capitals or not, and the name is kept as
    // typed.
    EXPECT_TRUE (r.editor->saveTo (r.folder.getChildFile ("log.TXT")));
    EXPECT_TRUE (r.editor->saveTo (r.folder.getChildFile ("take.MID")));
    // Two files from the first save and one from each of the others.
    EXPECT_EQ (r.folder.findChildFiles (juce::File::findFiles, false).size(), 4);
    // MThd opens every standard MIDI file, so the content is checked and not just the name.
    EXPECT_TRUE (r.folder.getChildFile ("take.MID").loadFileAsString().startsWith ("MThd"));
    EXPECT_FALSE (r.folder.getChildFile ("log.TXT").loadFileAsString().startsWith ("MThd"));
    EXPECT_FALSE (r.editor->problem.isVisible());

    // The parent folder does not exist, so the write fails: the call returns false and the reason
    // appears in the editor.
    EXPECT_FALSE (r.editor->saveTo (r.folder.getChildFile ("no such folder").getChildFile ("x.mid")));
    EXPECT_TRUE (r.editor->problem.isVisible());
    EXPECT_TRUE (r.editor->problem.getText().startsWith ("Not saved: The file")) << r.editor->problem.getText();
    // The log makes room for the message: its bottom edge may touch the top of the message but not
    // cover it.
    EXPECT_LT (r.editor->listing.getBottom(), r.editor->problem.getY() + 1);
}

TEST (DesktopMidiMonitorEditor, DrawsInTheSystemLook)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MonitorEditorRig r;
    r.monitor.setParameter (MidiMonitorPlugin::showTime, 1.0f);
    // Lets the editor take up the time column before the log is filled.
    deliverPendingMessages();
    juce::int64 t = 10;
    // One message of each of several kinds, system exclusive and clock among them, for a varied
    // picture.
    for (std::vector<juce::uint8> m : { std::vector<juce::uint8> { 0x90, 60, 100 }, { 0xb0, 7, 100 }, { 0xe0, 0, 0x40 }, { 0xc0, 4 },
                                        { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, { 0xf8 }, { 0x80, 60, 0 } })
    {
        r.rig.sendMidi (0, m, t);
        // 9000 samples at 48000 Hz is 187.5 ms, so the time column shows different values.
        t += 9000;
    }
    r.rig.render (t + 256);
    r.editor->timerCallback();
    // This save is meant to fail, so that the problem message is in the picture too.
    r.editor->saveTo (r.folder.getChildFile ("no such folder").getChildFile ("x.mid"));

    const auto image = r.editor->createComponentSnapshot (r.editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (r.editor->listing.getText().length() > 0, true);
    // Counts bright pixels inside the log only. This works because the look draws light text on a
    // dark ground; a light background would pass without any text.
    int light = 0;
    for (int y = r.editor->listing.getY(); y < r.editor->listing.getBottom(); ++y)
        for (int x = r.editor->listing.getX(); x < r.editor->listing.getRight(); ++x)
            light += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (light, 500) << "the log's text is drawn";

    EXPECT_TRUE (writePng (image, getPictureFolder().getChildFile ("midi_monitor_editor.png")));
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace
} // namespace deduvave::test
