/*
 * Drives the plug-in manager window by mouse, key and menu action, and checks what its table,
 * menus, alerts and stored settings then show. Each test makes its own rig, puts made-up entries
 * in the list or the crash list where it needs them, and skips itself without a display. Table
 * rows are the types in their current sort order followed by the blacklisted files, so a row
 * number means something only for a known sort and type count. Much of the window's work arrives
 * as messages, which have to be delivered before a result is read.
 */
#include "app/OpenerRecorder.h"
#include "app/PluginManagerRig.h"
#include "app/Snapshots.h"
#include "support/UserInput.h"

#include <gtest/gtest.h>

using namespace deduvave;
using namespace deduvave::test;

namespace plugin_manager_test
{

namespace
{
// Neither group goes in alphabetically: Comp comes before Amp, so sorted rows prove a sort took
// place, and /usr comes before /opt, so the blacklisted rows show that they keep the order in
// which they were added. Amp has no category and a URI in place of a file.
void fillThreeTypesAndTwoBlacklisted (juce::KnownPluginList& list)
{
    list.addType (PluginManagerRig::describe ("Comp", "VST3", "Dynamics", "Zam"));
    list.addType (PluginManagerRig::describe ("Amp", "LV2", "", "Example", "http://lv2plug.in/plugins/eg-amp"));
    list.addType (PluginManagerRig::describe ("Knob", "Internal", "Panel", "Deduvave"));
    list.addToBlacklist ("/usr/lib/vst3/Broken.vst3");
    list.addToBlacklist ("/opt/vst3/Dead.vst3");
}

// Reads the first rows cells of a column from the top; passing 3 with the list above leaves the
// blacklisted files out.
juce::StringArray column (BlocksManager& m, int columnId, int rows)
{
    juce::StringArray texts;
    for (int r = 0; r < rows; ++r)
        texts.add (m.getCellText (r, columnId));
    return texts;
}
}

TEST (DesktopPluginManager, RowsShowTypesThenBlacklistedFiles)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginManagerRig rig;
    fillThreeTypesAndTwoBlacklisted (rig.list);
    auto& window = rig.open();
    auto& m = rig.manager();

    EXPECT_EQ (window.getName(), "Available Plugins");
    ASSERT_EQ (rig.rows(), 5);

    // Opening sorts by name.
    EXPECT_EQ (column (m, BlocksManager::nameColumn, 5),
               juce::StringArray ({ "Amp", "Comp", "Knob", "/usr/lib/vst3/Broken.vst3", "/opt/vst3/Dead.vst3" }));
    EXPECT_EQ (column (m, BlocksManager::formatColumn, 5), juce::StringArray ({ "LV2", "VST3", "Internal", "", "" }));
    // A type without a category shows "-", while a blacklisted row stays empty here because no
    // failure reason was recorded for it; a scan that refuses a file fills these cells with the
    // reason.
    EXPECT_EQ (column (m, BlocksManager::categoryColumn, 5), juce::StringArray ({ "-", "Dynamics", "Panel", "", "" }));
    EXPECT_EQ (column (m, BlocksManager::manufacturerColumn, 5), juce::StringArray ({ "Example", "Zam", "Deduvave", "", "" }));
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ (m.isBlacklistedRow (r), r >= 3) << r;

    // A thumbnail file shows as "x".
    EXPECT_EQ (m.getCellText (2, BlocksManager::thumbnailColumn), "");
    // Row 2 is Knob. Its thumbnail is found by a file name made from name and format, and the cell
    // changes with no refresh in between.
    juce::Image picture (juce::Image::RGB, 400, 300, true);
    ASSERT_TRUE (Snapshots::writeThumbnail (picture, rig.dataFolder.getChildFile (Snapshots::fileNameForComponent ("Knob", "Internal"))));
    EXPECT_EQ (m.getCellText (2, BlocksManager::thumbnailColumn), "x");

    // Row menus: a blacklisted row can be removed but has no folder to show.
    const auto rowMenu = m.createMenuForRow (4);
    ASSERT_NE (PluginManagerRig::findItem (rowMenu, "Remove plug-in(s) from the list"), nullptr);
    EXPECT_TRUE (PluginManagerRig::findItem (rowMenu, "Remove plug-in(s) from the list")->isEnabled);
    EXPECT_FALSE (PluginManagerRig::findItem (rowMenu, "Show folder containing plug-in")->isEnabled);

    // A picture for people to look at.
    m.getTable().selectRow (1);
    deliverPendingMessages();
    writePng (window.createComponentSnapshot (window.getLocalBounds()), getPictureFolder().getChildFile ("plugin-manager.png"));
}

TEST (DesktopPluginManager, HeaderClicksSortTheList)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginManagerRig rig;
    fillThreeTypesAndTwoBlacklisted (rig.list);
    rig.open();
    auto& m = rig.manager();
    auto& header = m.getTable().getHeader();

    // The column id is turned into an index among the visible columns, which is what
    // getColumnPosition expects. The centre keeps clear of the edges, where the mouse would resize
    // a column. The header reports a new sort order asynchronously, hence the delivery before the
    // rows are read.
    auto clickHeader = [&] (int columnId)
    {
        UserInput::click (header, header.getColumnPosition (header.getIndexOfColumnId (columnId, true)).getCentre());
        deliverPendingMessages();
    };

    clickHeader (BlocksManager::formatColumn);
    EXPECT_EQ (column (m, BlocksManager::formatColumn, 3), juce::StringArray ({ "Internal", "LV2", "VST3" }));

    clickHeader (BlocksManager::formatColumn);   // again: backwards
    EXPECT_EQ (column (m, BlocksManager::formatColumn, 3), juce::StringArray ({ "VST3", "LV2", "Internal" }));

    // A newly clicked column starts forwards, although the previous one was left backwards.
    clickHeader (BlocksManager::manufacturerColumn);
    EXPECT_EQ (column (m, BlocksManager::manufacturerColumn, 3), juce::StringArray ({ "Deduvave", "Example", "Zam" }));

    // Sorted by maker the names are Knob, Amp, Comp, which is neither name order nor its reverse,
    // so a silent fall back to sorting by name would show.
    const auto before = column (m, BlocksManager::nameColumn, 3);
    clickHeader (BlocksManager::thumbnailColumn);
    EXPECT_EQ (column (m, BlocksManager::nameColumn, 3), before) << "the thumbnail column does not sort";
}

TEST (DesktopPluginManager, DeleteRemovesSelectedTypesAndUnblacklistsSelectedFiles)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginManagerRig rig;
    fillThreeTypesAndTwoBlacklisted (rig.list);
    rig.open();
    auto& table = rig.manager().getTable();

    // Rows 1 ("Comp") and 3 (the first blacklisted file), picked with the mouse.
    UserInput::click (table, table.getRowPosition (1, true).getCentre());
    // The command modifier adds row 3 to the selection; a plain click would replace row 1.
    UserInput::click (table, table.getRowPosition (3, true).getCentre(), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    ASSERT_EQ (table.getNumSelectedRows(), 2);

    // One key press handles both kinds of row. Row 3 stands for blacklist entry 3 - 3 = 0 while
    // three types are listed; looked up after Comp had gone it would be 3 - 2 = 1, and the wrong
    // file would leave the blacklist.
    UserInput::key (table, juce::KeyPress (juce::KeyPress::deleteKey));
    deliverPendingMessages();

    juce::StringArray names;
    for (auto& t : rig.list.getTypes())
        names.add (t.name);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Amp", "Knob" }));
    EXPECT_EQ (rig.list.getBlacklistedFiles(), juce::StringArray ("/opt/vst3/Dead.vst3"));
    EXPECT_EQ (rig.rows(), 3);
}

TEST (DesktopPluginManager, OptionsMenuFollowsTheList)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginManagerRig rig;
    rig.open();
    auto& m = rig.manager();
    EXPECT_EQ (rig.rows(), 0);

    struct Expect { const char* text; bool enabled; };
    // Builds a new menu for each call, since an item's enabled state is fixed when the menu is
    // made. A missing item ends only this lambda, because ASSERT_NE returns from the function it
    // stands in.
    auto check = [&] (std::initializer_list<Expect> expectations)
    {
        const auto menu = m.createOptionsMenu();
        for (auto& e : expectations)
        {
            const auto* item = PluginManagerRig::findItem (menu, e.text);
            ASSERT_NE (item, nullptr) << e.text;
            EXPECT_EQ (item->isEnabled, e.enabled) << e.text;
        }
    };

    check ({ { "Clear blacklisted plugins", true }, { "Clear good plugins", true },
             { "Remove all LV2 plug-ins", false }, { "Remove all VST3 plug-ins", false },
             { "Remove selected plug-in from the list", false }, { "Remove any plug-ins whose files no longer exist", true },
             { "Show folder containing selected plug-in", false },
             { "Scan for new or updated LV2 plug-ins", true }, { "Scan for new or updated VST3 plug-ins", true },
             { "Scan & create thumbnails for new or updated LV2 plug-ins", true },
             { "Scan & create thumbnails for new or updated VST3 plug-ins", true } });
    // These entries must be absent altogether; a disabled one would fail here.
    EXPECT_EQ (PluginManagerRig::findItem (m.createOptionsMenu(), "Remove all Internal plug-ins"), nullptr);
    EXPECT_EQ (PluginManagerRig::findItem (m.createOptionsMenu(), "Scan for new or updated VST plug-ins"), nullptr);

    // ZamComp has to be installed at this path and NoSuchPlugin must not exist, because the
    // clean-up further down tells the two apart by their files.
    rig.list.addType (PluginManagerRig::describe ("ZamComp", "VST3", "Dynamics", "Zam", "/usr/lib/vst3/ZamComp.vst3"));
    rig.list.addType (PluginManagerRig::describe ("Gone", "VST3", "Dynamics", "Zam", "/usr/lib/vst3/NoSuchPlugin.vst3"));
    deliverPendingMessages();
    m.getTable().selectRow (1);   // sorted by name: "Gone", "ZamComp"
    check ({ { "Remove all VST3 plug-ins", true }, { "Remove all LV2 plug-ins", false },
             { "Remove selected plug-in from the list", true }, { "Show folder containing selected plug-in", true } });

    // "Show folder" hands the folder to the desktop's opener as one argument, no shell.
    OpenerRecorder opener;
    // The temporary menu lives until the end of this statement, so the item is still valid while
    // its action runs.
    PluginManagerRig::findItem (m.createOptionsMenu(), "Show folder containing selected plug-in")->action();
    // The opener is a separate process, so its record may arrive late; the wait ends at the first
    // finished call.
    EXPECT_EQ (opener.opened (3000), juce::StringArray ("/usr/lib/vst3"));

    // Files that no longer exist go; the block formats' types stay.
    rig.list.addType (PluginManagerRig::describe ("Knob", "Internal", "Panel", "Deduvave"));
    // Old and Knob both get a file under /nowhere that does not exist. Old is removed for that,
    // Knob stays because of its format.
    rig.list.addType (PluginManagerRig::describe ("Old", "VST", "Synth", "Nobody"));
    PluginManagerRig::findItem (m.createOptionsMenu(), "Remove any plug-ins whose files no longer exist")->action();
    juce::StringArray left;
    for (auto& t : rig.list.getTypes())
        left.add (t.name);
    left.sort (false);
    EXPECT_EQ (left, juce::StringArray ({ "Knob", "ZamComp" }));

    // Confirmations: Cancel keeps the list, OK clears it.
    PluginManagerRig::findItem (m.createOptionsMenu(), "Clear good plugins")->action();
    // The alert appears only once messages are pumped, and the lines below dereference it, so the
    // test has to stop if none comes.
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }));
    EXPECT_EQ (alertMessage (*currentAlert()), "Are you sure you want to remove all good plugins from the list?");
    UserInput::clickCentre (*buttonNamed (*currentAlert(), "Cancel"));
    // The old alert must be gone before the next request, or the next wait would be met by it at
    // once.
    pumpUntil ([] { return currentAlert() == nullptr; });
    EXPECT_EQ (rig.list.getNumTypes(), 2);

    PluginManagerRig::findItem (m.createOptionsMenu(), "Clear good plugins")->action();
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }));
    UserInput::clickCentre (*buttonNamed (*currentAlert(), "OK"));
    pumpUntil ([] { return currentAlert() == nullptr; });
    EXPECT_EQ (rig.list.getNumTypes(), 0);
}

TEST (DesktopPluginManager, OpeningBlacklistsTheCrashListAndRestoresItsPlace)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginManagerRig rig;
    // Has to be written before open(), which moves each line to the blacklist and deletes the
    // file.
    rig.crashList().replaceWithText ("/usr/lib/vst3/Crashed.vst3\n");

    auto& first = rig.open();
    EXPECT_FALSE (rig.crashList().exists());
    EXPECT_EQ (rig.list.getBlacklistedFiles(), juce::StringArray ("/usr/lib/vst3/Crashed.vst3"));
    // With no stored position in the new settings, the window takes its default size.
    EXPECT_EQ (first.getWidth(), 640);
    EXPECT_EQ (first.getHeight(), 480);

    // Both dimensions differ from the default, so the size checked at the end can only come from
    // the stored position.
    first.setBounds (30, 40, 900, 700);
    pumpMessages (50);   // the X server's answer to the move: no condition says it has come
    // Destroys the window that first refers to, so first must not be used after this.
    rig.close();
    EXPECT_TRUE (rig.temp.user().getValue ("listWindowPos").isNotEmpty());

    auto& second = rig.open();
    EXPECT_EQ (second.getWidth(), 900);
    EXPECT_EQ (second.getHeight(), 700);
}

} // namespace plugin_manager_test
