// The main window's menu bar, its menus and commands with their keys, the devices dialog and
// the quit with windows still open; on the real window under the display.
#include "ui/structure/BlocksMenu.h"
#include "app/DevicesDialogContent.h"
#include "app/ProjectMenus.h"
#include "devices/DeviceSelectorComponent.h"
#include "devices/VirtualMidiBackend.h"
#include "document/RecentProjects.h"
#include "MainWindowRig.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/workspace/UIRoot.h"

#include <set>
#include <thread>

namespace deduvave::test::main_window_menus_test
{

namespace
{
    // A plain copy of what the tests look at in a menu entry. It holds no pointer into the menu,
    // so a list of these may outlive a menu that was built only for one expression.
    struct Item { int id; juce::String text; bool enabled; bool isSubMenu; bool isSeparator; };

    // Lists one level only: a submenu appears as a single entry with its flag set, and its own
    // entries need a further call.
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& i = it.getItem();
            items.push_back ({ i.itemID, i.text, i.isEnabled, i.subMenu != nullptr, i.isSeparator });
        }
        return items;
    }

    // The pointer belongs to the menu passed in, so that menu must outlive its use; callers keep
    // the menu in a named variable or finish within the same expression. The result is null when
    // no entry has the name and also when the first one that has it is a plain entry.
    const juce::PopupMenu* subMenuNamed (const juce::PopupMenu& menu, const juce::String& name)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == name)
                return it.getItem().subMenu.get();
        return nullptr;
    }

    /** Every item id of a menu and its submenus, depth first. */
    void collectItems (const juce::PopupMenu& menu, std::vector<Item>& found)
    {
        // Submenu headings are entered but not added themselves, and separators are dropped, so
        // what is left are the entries a user can choose. The results are appended, so the caller
        // starts with an empty vector.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& i = it.getItem();
            if (i.subMenu != nullptr)
                collectItems (*i.subMenu, found);
            else if (! i.isSeparator)
                found.push_back ({ i.itemID, i.text, i.isEnabled, false, false });
        }
    }

    /** Every entry of a menu and its submenus, depth first, with its depth, text, id and state. */
    void describeAll (const juce::PopupMenu& menu, juce::StringArray& out, int depth = 0)
    {
        // One leading space per level keeps the nesting visible in a flat list, so comparing two
        // lists also compares the structure. A heading at the top reads "MIDI Transformers 0", as
        // a submenu heading carries the id 0, and the entries below it begin with one space.
        for (auto& i : itemsOf (menu))
        {
            out.add (juce::String::repeatedString (" ", depth) + (i.isSeparator ? juce::String ("-")
                        : i.text + " " + juce::String (i.id) + (i.enabled ? "" : " (disabled)")));
            // The submenu is found again by its text because the copied entry keeps only a flag.
            // Two submenus of one name on the same level would both be described by the first.
            if (i.isSubMenu)
                describeAll (*subMenuNamed (menu, i.text), out, depth + 1);
        }
    }

    /** A point of the canvas in sight where no block or wire lies. */
    juce::Point<int> freeSpotOf (StructurePanel& canvas)
    {
        // Walks from the lower right of the visible area to the upper left in steps of 32 pixels.
        // The view area is in the canvas's own coordinates, so the points can be used for clicks
        // as they are. A spot is free when the canvas itself, and none of its children, is the
        // component found there.
        const auto view = canvas.getViewport().getViewArea();
        for (int y = view.getBottom() - 40; y > view.getY(); y -= 32)
            for (int x = view.getRight() - 60; x > view.getX(); x -= 32)
                if (canvas.getComponentAt (x, y) == &canvas)
                    return { x, y };
        // The origin stands for "nothing free". The loops stop before reaching the view's top and
        // left edges, so a point they return is not the origin.
        return {};
    }

    // Turns one level into short strings: "-" for a separator, the name in brackets for a submenu,
    // otherwise the id in hexadecimal without a prefix. The command 0x30003 reads "30003", so the
    // expected lists below can be checked against the command ids directly.
    juce::StringArray idsAndSeparators (const juce::PopupMenu& menu)
    {
        juce::StringArray out;
        for (auto& i : itemsOf (menu))
            out.add (i.isSeparator ? juce::String ("-") : i.isSubMenu ? "[" + i.text + "]" : juce::String::toHexString (i.id));
        return out;
    }
}

// Compares the fixed menus entry by entry, then their key texts, then opens each menu from the
// keyboard. The Blocks menu, index 2, is missing from the table since its entries come from the
// list of block types; a test of its own covers it.
TEST (DesktopMainMenus, TheMenuBarHoldsTheFiveMenusWithTheirCommands)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& window = *rig.window;

    EXPECT_EQ (window.getMenuBarNames(), juce::StringArray ({ "File", "Edit", "Blocks", "Options", "View" }));
    EXPECT_TRUE (window.getMenuBar().isShowing());
    EXPECT_EQ (window.getMenuBar().getHeight(), MainHostWindow::menuBarHeight);

    struct Case { int index; juce::StringArray expected; };
    const Case cases[] {
        { 0, { "30003", "30000", "30001", "30002", "[Open recent file]", "[Sample projects]", "-", "38000", "30300", "-", "1001" } },
        { 1, { "30800", "30900", "-", "30740", "30710", "30720", "30730", "30700", "-", "31300", "31400", "-", "34050", "34000" } },
        { 3, { "30100", "30200", "-", "31200", "30500", "30510", "-", "39000", "[Blocks/wiring orientation]" } },
        { 4, { "31000", "31100", "31500", "31600", "-", "32200", "30600", "32000", "32100", "39100", "-", "30400", "31800", "-",
               "33000", "33100", "33200", "33300", "33400", "33500", "33600", "33700", "33800", "33900", "33910", "-",
               "36000", "37000", "-", "[Themes]" } },
    };
    for (auto& c : cases)
        EXPECT_EQ (idsAndSeparators (window.getMenuForIndex (c.index, {})), c.expected) << "menu " << c.index;

    // Kept in a variable because the pointer to the Themes submenu points into it.
    const auto view = window.getMenuForIndex (4, {});
    EXPECT_EQ (idsAndSeparators (view)[0], "31000");
    ASSERT_NE (subMenuNamed (view, "Themes"), nullptr);
    EXPECT_EQ (idsAndSeparators (*subMenuNamed (view, "Themes")), juce::StringArray ({ "35000", "35001", "35002", "35999" }));

    // The keys beside the entries read as the user types them.
    struct Keys { int menu; int id; const char* text; };
    // Each row gives the menu's index, the command id and the key text expected beside it. An
    // empty text means that the entry is there but has no key.
    for (auto k : { Keys { 4, 0x30400, "-" }, Keys { 4, 0x31800, "+" }, Keys { 1, 0x30700, "delete, backspace" },
                    Keys { 1, 0x30800, "ctrl + Z" }, Keys { 0, 0x30002, "ctrl + shift + S" }, Keys { 4, 0x32100, "" } })
    {
        // This start value makes a missing entry fail differently from an entry without a key: for
        // 0x32100 the expected text is empty, and an absent entry would leave "(no entry)"
        // instead.
        juce::String shown = "(no entry)";
        const auto menu = window.getMenuForIndex (k.menu, {});   // the iterator keeps a reference
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == k.id)
                shown = it.getItem().shortcutKeyDescription;
        EXPECT_EQ (shown, k.text) << juce::String::toHexString (k.id);
    }

    // Each menu opens from the keyboard (alt + its first letter) and shows what it holds.
    const char letters[] = { 'f', 'e', 'b', 'o', 'v' };
    // The letters stand in the order of the menu bar's names, as the same index is used for both.
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (window.getMenuBarNames()[i].toStdString());
        EXPECT_TRUE (UserInput::key (rig.canvas(), juce::KeyPress (letters[i], juce::ModifierKeys::altModifier, 0)));
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << "no menu opened";
        auto* popup = juce::Component::getCurrentlyModalComponent();
        rig.screenshot ("menu-" + window.getMenuBarNames()[i].toLowerCase(), popup);

        // The menu and the window together, as the user sees them.
        auto shot = window.createComponentSnapshot (window.getLocalBounds());
        {
            juce::Graphics g (shot);
            // The popup is a window of its own, so its screen position is converted into the main
            // window's coordinates before it is drawn over the snapshot.
            const auto at = window.getLocalPoint (nullptr, popup->getScreenPosition());
            g.drawImageAt (popup->createComponentSnapshot (popup->getLocalBounds()), at.x, at.y);
        }
        EXPECT_TRUE (writePng (shot, getPictureFolder().getChildFile ("mainwindow-with-" + window.getMenuBarNames()[i].toLowerCase() + ".png")));
        // Zero closes the menu with nothing chosen. It has to be gone before the next round, which
        // would otherwise take this popup for the newly opened one.
        popup->exitModalState (0);
        deliverPendingMessages();
    }

    // Ticks and keys come from the command that answers the item.
    auto file = window.getMenuForIndex (0, {});
    for (auto& i : itemsOf (file))
    {
        if (i.id == MainHostWindow::saveAsCommand)
        {
            EXPECT_TRUE (i.enabled);
        }
    }

    // Once the quit has begun every menu is empty.
    window.saveAndClose();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (itemsOf (window.getMenuForIndex (i, {})).empty()) << i;
}

// Follows the ids of the two submenus that depend on files. Recent entries count from 100 by their
// place in the stored list, and samples from 300 in the order in which the menu shows them.
TEST (DesktopMainMenus, RecentFilesAndSampleProjects)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    auto& user = rig.settings.user();

    // Recent: the second entry's file is gone; the others keep their places' ids.
    const auto a = rig.folder.getChildFile ("a.ndg"), gone = rig.folder.getChildFile ("gone.ndg"), c = rig.folder.getChildFile ("c.ndg");
    ASSERT_TRUE (rig.example.copyFileTo (a) && rig.example.copyFileTo (c));
    // The setting holds one path per line, the newest first. It is written before the menu is
    // asked for, since the entries are made from it.
    user.setValue (RecentProjects::settingsKey, a.getFullPathName() + "\n" + gone.getFullPathName() + "\n" + c.getFullPathName());

    // Samples: a folder with a project, one without any, and two projects beside them.
    const auto samples = rig.folder.getChildFile ("Examples");
    // The folders must exist before the projects are copied into them. The && chain stops at the
    // first step that fails, and the assertion then ends the test.
    ASSERT_TRUE (samples.getChildFile ("Sub").createDirectory() && samples.getChildFile ("NoProjects").createDirectory());
    ASSERT_TRUE (rig.example.copyFileTo (samples.getChildFile ("Sub/Deep.ndg")));
    ASSERT_TRUE (samples.getChildFile ("NoProjects/readme.txt").create());
    ASSERT_TRUE (rig.example.copyFileTo (samples.getChildFile ("Zeta.ndg")));
    ASSERT_TRUE (rig.example.copyFileTo (samples.getChildFile ("Alpha.ndg")));

    const auto fileMenu = rig.window->getMenuForIndex (0, {});
    auto* recent = subMenuNamed (fileMenu, "Open recent file");
    ASSERT_NE (recent, nullptr);
    const auto recentItems = itemsOf (*recent);
    ASSERT_EQ (recentItems.size(), 2u);
    EXPECT_EQ (recentItems[0].id, 100);
    EXPECT_EQ (recentItems[0].text, a.getFullPathName());
    // The id is 100 plus the place in the stored list, not the place in the menu: c.ndg is third
    // in the list, so it keeps 102 although it is shown second. Id 101 belongs to the missing file
    // and is not used.
    EXPECT_EQ (recentItems[1].id, 102);
    EXPECT_EQ (recentItems[1].text, c.getFullPathName());

    auto* sampleMenu = subMenuNamed (fileMenu, "Sample projects");
    ASSERT_NE (sampleMenu, nullptr);
    const auto sampleItems = itemsOf (*sampleMenu);
    ASSERT_EQ (sampleItems.size(), 3u) << "the folder without projects is left out";
    EXPECT_TRUE (sampleItems[0].isSubMenu);
    EXPECT_EQ (sampleItems[0].text, "Sub");
    // Numbering goes through the folders first and then the loose files: Sub/Deep.ndg gets 300,
    // Alpha 301 and Zeta 302. The folder without projects takes no number.
    EXPECT_EQ (itemsOf (*subMenuNamed (*sampleMenu, "Sub"))[0].id, 300);
    EXPECT_EQ (sampleItems[1].text, "Alpha");
    EXPECT_EQ (sampleItems[1].id, 301);
    EXPECT_EQ (sampleItems[2].text, "Zeta");
    EXPECT_EQ (sampleItems[2].id, 302);

    // A sample opens untitled: saving never overwrites the shipped file.
    rig.window->menuItemSelected (301, 0);
    deliverPendingMessages();
    EXPECT_GT (rig.numBlocks(), 0);
    EXPECT_EQ (rig.document().getFile(), juce::File());
    const auto after = RecentProjects::read (user);
    // The untitled document puts an empty entry in front of the sample's path. That entry takes up
    // a place, which moves the ids of the older ones.
    EXPECT_EQ (after[0], "");
    EXPECT_EQ (after[1], samples.getChildFile ("Alpha.ndg").getFullPathName());

    // A recent project opens as itself (the menu, built afresh, now has the sample in front).
    int idOfC = 0;
    // The menu is a temporary that ends with this expression; the loop runs over the copied
    // entries, which stay valid. If the file is not listed, the id stays 0 and the check below
    // fails.
    for (auto& i : itemsOf (*subMenuNamed (rig.window->getMenuForIndex (0, {}), "Open recent file")))
        if (i.text == c.getFullPathName())
            idOfC = i.id;
    // The list now reads: empty, Alpha.ndg, a.ndg, gone.ndg, c.ndg. The last one has place 4, so
    // its id went from 102 to 104, and an id read from the earlier menu would no longer lead to
    // it.
    EXPECT_EQ (idOfC, 104);
    rig.window->menuItemSelected (idOfC, 0);
    ASSERT_TRUE (rig.answer ("Discard")) << "the sample counts as changed: it has no file yet";
    EXPECT_EQ (rig.document().getFile(), c);

    // An empty or missing folder gives an empty submenu.
    rig.window->setSampleProjectsFolder (rig.folder.getChildFile ("none"));
    EXPECT_TRUE (itemsOf (*subMenuNamed (rig.window->getMenuForIndex (0, {}), "Sample projects")).empty());
}

// Checks that the Blocks menu and the window's list of block types match one to one, then adds
// blocks through the menu and by name. An entry's id is BlocksMenu::itemBase plus the type's index
// in that list, and the checks on order rest on this.
TEST (DesktopMainMenus, TheBlocksMenuListsEveryBlockTypeGroupedAndSortedAndAddsToTheCanvas)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& window = *rig.window;
    const auto blocks = window.getMenuForIndex (2, {});

    juce::StringArray top;
    for (auto& i : itemsOf (blocks))
        if (! i.isSeparator)
            top.add (i.text);
    EXPECT_EQ (top, BlocksMenu::getTopLevelNames());
    auto* core = subMenuNamed (blocks, "Core");
    ASSERT_NE (core, nullptr);
    for (auto* nested : { "Audio", "DSP", "Universal", "Events", "Panel" })
        EXPECT_NE (subMenuNamed (*core, nested), nullptr) << nested;

    // Every block type of the list once, under its id; sorted by name within each submenu.
    const auto& types = window.getBlockTypes();
    std::vector<Item> all;
    collectItems (blocks, all);
    // As many entries as types here, and as many different ids as types further down: together
    // these show that each type is listed exactly once, with none missing and none doubled.
    EXPECT_EQ ((int) all.size(), types.size());
    std::set<int> ids;
    for (auto& item : all)
    {
        const auto index = item.id - BlocksMenu::itemBase;
        // Asserted rather than expected, because the index is used on the list in the next line.
        ASSERT_TRUE (index >= 0 && index < types.size()) << item.text;
        EXPECT_EQ (types[index].name, item.text);
        ids.insert (item.id);
    }
    // Collected only for the failure message, so that a mismatch names the types that are missing
    // and their categories.
    juce::StringArray unlisted;
    for (int i = 0; i < types.size(); ++i)
        if (ids.count (BlocksMenu::itemBase + i) == 0)
            unlisted.add (types[i].name + " (" + types[i].category + ")");
    EXPECT_EQ ((int) ids.size(), types.size()) << "not in the menu: " << unlisted.joinIntoString (", ");
    // The whole list must be in name order. Equal names are allowed here, since types of different
    // categories may share one.
    for (int i = 1; i < types.size(); ++i)
        EXPECT_LE (types[i - 1].name.compare (types[i].name), 0) << types[i - 1].name << " / " << types[i].name;

    auto* transformers = subMenuNamed (blocks, "MIDI Transformers");
    ASSERT_NE (transformers, nullptr);
    const auto transformerItems = itemsOf (*transformers);
    ASSERT_GT (transformerItems.size(), 5u);
    // Since ids follow the list and the list is sorted by name, rising ids within a submenu mean
    // that its entries are sorted by name as well.
    for (size_t i = 1; i < transformerItems.size(); ++i)
        EXPECT_LT (transformerItems[i - 1].id, transformerItems[i].id);

    // At the top level only "Macro" itself is enabled among the macro blocks.
    auto* macros = subMenuNamed (blocks, "Macros");
    ASSERT_NE (macros, nullptr);
    int enabledMacros = 0;
    for (auto& i : itemsOf (*macros))
    {
        // The comparison works both ways: "Macro" has to be enabled and each other entry of this
        // submenu disabled while the canvas shows the top level.
        EXPECT_EQ (i.enabled, i.text == "Macro") << i.text;
        enabledMacros += i.enabled ? 1 : 0;
    }
    EXPECT_EQ (enabledMacros, 1);

    // Choosing a block places it where the canvas is in sight.
    const int before = rig.numBlocks();
    const auto transposer = std::find_if (all.begin(), all.end(), [] (auto& i) { return i.text == "MIDI Transposer Up"; });
    ASSERT_NE (transposer, all.end());
    // The second argument is the menu's index in the menu bar, 2 for Blocks, as JUCE passes it
    // when an entry is chosen.
    window.menuItemSelected (transposer->id, 2);
    // The block may arrive only after messages have been handled, so the test waits for the count
    // instead of reading it at once.
    ASSERT_TRUE (pumpUntil ([&] { return rig.numBlocks() == before + 1; }));
    rig.canvas().updateComponents (-1);
    deliverPendingMessages();
    const auto view = rig.canvas().getViewport().getViewArea();
    int shown = 0;
    // Counts the blocks of that name whose top left corner lies in the visible area. At least one
    // is asked for, not exactly one, as the opened project may hold others of the same name.
    for (auto* block : rig.canvas().getBlocks())
        if (block->getNode() != nullptr && block->getNode()->getProcessor()->getName() == "MIDI Transposer Up")
            shown += view.contains (block->getPosition()) ? 1 : 0;
    EXPECT_GE (shown, 1);
    EXPECT_TRUE (rig.document().hasChangedSinceSaved());
    rig.screenshot ("block-added-from-menu");

    // Any thread may ask for a block by its name; it lands through the message thread.
    std::thread ([&window] { window.createPlugin ("MIDI Clock", { 100, 100 }); }).join();
    // The thread has already been joined at this point, so what is waited for is the work it left
    // to the message thread. The count is now two above the start: the transposer and the clock.
    EXPECT_TRUE (pumpUntil ([&] { return rig.numBlocks() == before + 2; }));
    window.createPlugin ("midi clock", { 100, 100 });   // names are exact
    deliverPendingMessages();
    // Still two above the start: the name in lower case matched no type, and nothing was added in
    // its place.
    EXPECT_EQ (rig.numBlocks(), before + 2);
}

// Opens the menu by a right click on the canvas and compares it with the one in the menu bar, then
// chooses an entry to see where the block lands.
TEST (DesktopMainMenus, TheEmptyCanvasOffersTheBlocksMenuOfTheMenuBar)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& canvas = rig.canvas();

    // A right click on a free spot of the canvas in sight.
    const auto spot = freeSpotOf (canvas);
    // Checked first, because the origin is what the search returns when it finds nothing, and a
    // click there would prove nothing about an empty canvas.
    ASSERT_FALSE (spot.isOrigin()) << "no free spot on the canvas";
    UserInput::rightClick (canvas, spot);
    ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << "no menu";
    // The popup on the screen is only a component; the menu it was built from is asked of the
    // canvas, so that its entries can be read.
    auto* shown = canvas.getShownBlockMenu();
    ASSERT_NE (shown, nullptr);
    rig.screenshot ("canvas-block-menu", nullptr);

    // Entry for entry (names, order, ids, enabled state) the menu bar's, then the macro import.
    juce::StringArray fromBar, fromCanvas;
    describeAll (rig.window->getMenuForIndex (2, {}), fromBar);
    describeAll (*shown, fromCanvas);
    // The canvas menu has exactly one line more than the bar's. That line is checked on its own
    // and removed, so that the rest can be compared as whole lists.
    ASSERT_EQ (fromCanvas.size(), fromBar.size() + 1);
    EXPECT_EQ (fromCanvas[fromCanvas.size() - 1], "Import macro from file " + juce::String (StructurePanel::importMacroItem));
    fromCanvas.remove (fromCanvas.size() - 1);
    EXPECT_EQ (fromCanvas, fromBar);
    EXPECT_TRUE (fromCanvas.contains ("MIDI Transformers 0")) << "the submenus have the menu bar's plural names";

    // The first transformer (by name) lands where the canvas was clicked.
    auto* transformers = subMenuNamed (*shown, "MIDI Transformers");
    ASSERT_NE (transformers, nullptr);
    // The entries of this submenu are sorted by name, so the front one is the first by name. It is
    // copied, as the menu may go when the popup closes.
    const auto first = itemsOf (*transformers).front();
    const auto before = rig.numBlocks();
    // Ending the popup's modal state with an entry's id has the same effect as choosing that
    // entry, without having to find it on the screen.
    juce::Component::getCurrentlyModalComponent()->exitModalState (first.id);
    ASSERT_TRUE (pumpUntil ([&] { return rig.numBlocks() == before + 1; }));
    canvas.updateComponents (-1);
    deliverPendingMessages();
    // The newest block is expected at the end of the canvas's list; the check of its name against
    // the chosen entry confirms that it is the right one.
    auto* added = canvas.getBlocks().getLast();
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->getNode()->getProcessor()->getName(), first.text);
    // The block has to land near the click, within 64 pixels, and not exactly on it.
    EXPECT_LT (added->getPosition().getDistanceFrom (spot), 64) << "at " << added->getPosition().toString() << ", clicked at " << spot.toString();
}

// Goes into a macro, out and in again, and checks at each level that the menu bar and the canvas
// menu agree on which macro entries can be chosen.
TEST (DesktopMainMenus, TheMacroPortBlocksAreOfferedOnAMacroLevelOnly)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& canvas = rig.canvas();
    const auto before = rig.numBlocks();
    rig.window->createPlugin ("Macro", { 100, 100 });
    ASSERT_TRUE (pumpUntil ([&] { return rig.numBlocks() == before + 1; }));
    canvas.updateComponents (-1);
    deliverPendingMessages();
    // Starts out invalid, so the assertion after the loop fails if the canvas shows no macro
    // block. The id is kept rather than the component, which is looked up again each time the
    // macro is entered.
    NodeID macro;
    for (auto* block : canvas.getBlocks())
        if (block->isMacro())
            macro = block->getNodeId();
    ASSERT_TRUE (macro.isValid());

    // The enabled state of each port block's item ("Macro Input (Value)" and the others).
    const auto portStates = [] (const juce::PopupMenu& menu)
    {
        // The trailing space in the prefix matters: it leaves out the entry "Macro" itself, which
        // is enabled at the top level too and would spoil the comparison with a single expected
        // value.
        std::vector<bool> states;
        if (auto* macros = subMenuNamed (menu, "Macros"))
            for (auto& item : itemsOf (*macros))
                if (item.text.startsWith ("Macro "))
                    states.push_back (item.enabled);
        return states;
    };

    // The menus were built at the top level; each level shown since offers what fits it.
    for (const bool inside : { true, false, true })
    {
        if (inside)
            canvas.goInsideMacro (canvas.findBlock (macro));
        else
            canvas.goUp();
        deliverPendingMessages();
        ASSERT_EQ (canvas.getCurrentMacroId().isValid(), inside);

        const auto fromBar = portStates (rig.window->getMenuForIndex (2, {}));
        // With fewer port entries the test stops here; an empty list would otherwise equal an
        // empty expectation and pass without having checked anything.
        ASSERT_GE (fromBar.size(), 4u);
        // Builds a list of the same length filled with one value: every port entry has to be
        // enabled inside the macro and disabled at the top.
        EXPECT_EQ (fromBar, std::vector<bool> (fromBar.size(), inside)) << (inside ? "inside" : "at the top");

        UserInput::rightClick (canvas, freeSpotOf (canvas));
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << "no menu";
        ASSERT_NE (canvas.getShownBlockMenu(), nullptr);
        EXPECT_EQ (portStates (*canvas.getShownBlockMenu()), fromBar);
        if (inside)
            rig.screenshot ("canvas-block-menu-in-macro", nullptr);
        // Closed with 0, so nothing is added to the canvas. The wait for it to go keeps the next
        // round from mistaking this popup for its own.
        juce::Component::getCurrentlyModalComponent()->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    }
}

TEST (DesktopMainMenus, TheOpenSettingsPanelLeavesTheCanvasStartInSight)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& root = *rig.window->getWorkspace();
    auto& view = rig.canvas().getViewport();
    auto& settings = root.getSettingsPanel();
    // Scrolled to the start, so that the block placed at x = 0 below lies right at the edge where
    // the panel comes in.
    view.setViewPosition (0, 0);
    const auto fullWidth = view.getWidth();

    // A block at the canvas's start, where the panel slides in.
    auto* first = rig.canvas().getBlocks().getFirst();
    ASSERT_NE (first, nullptr);
    rig.canvas().moveNodeAction (first->getNodeId(), { 0, 64 });
    rig.canvas().updateComponents (-1);
    auto settled = [&] (bool shown)
    {
        // Waits for the state and for the animation. The panel counts as showing while it still
        // slides, and positions read in that time would be neither the old nor the new ones.
        return pumpUntil ([&] { return settings.isPanelShowing() == shown && ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
    };

    root.showSidePanel (true, false);
    ASSERT_TRUE (settled (true));
    deliverPendingMessages();
    auto* block = rig.canvas().findBlock (first->getNodeId());
    ASSERT_NE (block, nullptr);
    // The view gives up exactly the panel's width instead of being covered by it; that is why the
    // block at x = 0 stays visible without scrolling.
    EXPECT_EQ (view.getWidth(), fullWidth - UIRoot::sidePanelWidth);
    EXPECT_FALSE (view.getScreenBounds().intersects (settings.getScreenBounds())) << "the view begins beside the panel";
    EXPECT_FALSE (block->getScreenBounds().intersects (settings.getScreenBounds())) << "the block at the start is in sight";
    EXPECT_TRUE (view.getScreenBounds().contains (block->getScreenBounds().getTopLeft()));
    rig.screenshot ("settings-panel-open");

    // The same call as above except for the second argument: false left the panel open, true
    // leaves it closed.
    root.showSidePanel (true, true);
    ASSERT_TRUE (settled (false));
    EXPECT_EQ (view.getWidth(), fullWidth) << "closed, the view takes the whole tab again";
}

// Runs in four stages that build on each other: blocks added with the panel open, a device node
// brought into sight with the panel closed, the same with it open, and the canvas width after it
// has closed. The panel's state at the end of one stage is the start of the next.
TEST (DesktopMainMenus, BlocksFromTheMenuLandBesideTheOpenSidePanelAndADeviceNodeThereComesIntoSight)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& window = *rig.window;
    auto& canvas = rig.canvas();
    auto& panel = window.getWorkspace()->getRightSidePanel();
    // The key toggles the panel, so it is pressed only when the panel is hidden; otherwise it
    // would close a panel that is already open.
    if (! panel.isPanelShowing())
        rig.key (MainWindowRig::ctrl ('b'));
    ASSERT_TRUE (pumpUntil ([&] { return panel.isPanelShowing() && ! juce::Desktop::getInstance().getAnimator().isAnimating (&panel); }));
    deliverPendingMessages();

    std::vector<Item> all;
    collectItems (window.getMenuForIndex (2, {}), all);
    const auto itemNamed = [&all] (const juce::String& name)
    {
        const auto found = std::find_if (all.begin(), all.end(), [&] (auto& i) { return i.text == name; });
        // Zero means "not found", as no selectable menu entry has that id. Callers assert on it
        // before they use the result.
        return found != all.end() ? found->id : 0;
    };

    // The panel covers the right of the canvas: every block chosen lands left of it, inside
    // what the canvas shows.
    const auto transposer = itemNamed ("MIDI Transposer Up");
    ASSERT_NE (transposer, 0);
    // The part of the view left of the panel, in screen coordinates. It is worked out once while
    // the panel is open and used again further down, after the panel has been closed and reopened
    // at the same place.
    const auto shown = canvas.getViewport().getScreenBounds().withRight (panel.getScreenX());
    // Sixteen blocks in a row, because a place that suits the first may be taken for the later
    // ones, and those have to stay clear of the panel too.
    for (int i = 0; i < 16; ++i)
    {
        // The ids present before the choice. The one node whose id is not among them afterwards is
        // the new one, whatever order the graph keeps its nodes in.
        std::set<juce::uint32> before;
        for (auto* node : rig.document().getGraph().getNodes())
            before.insert (node->nodeID.uid);
        window.menuItemSelected (transposer, 2);
        ASSERT_TRUE (pumpUntil ([&] { return rig.numBlocks() == (int) before.size() + 1; }));
        canvas.updateComponents (-1);
        deliverPendingMessages();
        ProcessingBlockComponent* added = nullptr;
        for (auto* node : rig.document().getGraph().getNodes())
            if (before.count (node->nodeID.uid) == 0)
                added = canvas.findBlock (node->nodeID);
        ASSERT_NE (added, nullptr);
        // Only the centre has to lie in the free part, so a block may reach a little beyond its
        // edge.
        EXPECT_TRUE (shown.contains (added->getScreenBounds().getCentre()))
            << added->getScreenBounds().toString() << " beside " << shown.toString();
    }
    rig.screenshot ("blocks-beside-the-side-panel");

    // The audio output node is there already, out of sight: choosing it shows it, chosen, and
    // makes no second one. (It lies at the canvas's right end, which the panel would cover.)
    rig.key (MainWindowRig::ctrl ('b'));
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.isPanelShowing() && ! juce::Desktop::getInstance().getAnimator().isAnimating (&panel); }));
    const auto whole = canvas.getViewport().getScreenBounds();
    // Selection and scroll position are reset, so that the node being selected and in sight later
    // can only come from the menu choice.
    canvas.getSelection().deselectAll();
    canvas.getViewport().setViewPosition (0, 0);
    const auto output = itemNamed ("Audio Output");
    ASSERT_NE (output, 0);
    ProcessingBlockComponent* existing = nullptr;
    for (auto* block : canvas.getBlocks())
        if (block->getNode() != nullptr && block->getNode()->getProcessor()->getName() == "Audio Output")
            existing = block;
    ASSERT_NE (existing, nullptr);
    // A precondition: if the node were in sight from the start, the check after the choice would
    // pass without any scrolling.
    ASSERT_FALSE (whole.contains (existing->getScreenBounds())) << "the example's output node should start out of sight";

    const auto before = rig.numBlocks();
    window.menuItemSelected (output, 2);
    deliverPendingMessages();
    // The number of blocks is unchanged, so the choice led to the node already there instead of
    // adding a second one.
    EXPECT_EQ (rig.numBlocks(), before);
    EXPECT_TRUE (whole.contains (existing->getScreenBounds())) << existing->getScreenBounds().toString() << " in " << whole.toString();
    EXPECT_TRUE (canvas.getSelection().isSelected (existing));
    EXPECT_EQ (canvas.getSelection().getNumSelected(), 1);
    rig.screenshot ("device-node-brought-into-sight");

    // With the panel open the canvas reaches past the node by the panel's width: choosing the
    // node again scrolls it clear of the panel, and the user can scroll it there too.
    canvas.getSelection().deselectAll();
    rig.key (MainWindowRig::ctrl ('b'));
    ASSERT_TRUE (pumpUntil ([&] { return panel.isPanelShowing() && ! juce::Desktop::getInstance().getAnimator().isAnimating (&panel); }));
    canvas.getViewport().setViewPosition (0, 0);
    // A view can scroll only as far as the canvas reaches. To bring the node's right edge to the
    // panel's left edge, the canvas has to go on past the node by at least the panel's width.
    EXPECT_GE (canvas.getWidth(), existing->getRight() + panel.getWidth());
    // The same precondition as before, now for the narrower area: the node must not be clear of
    // the panel before it is chosen.
    EXPECT_FALSE (shown.contains (existing->getScreenBounds()));
    window.menuItemSelected (output, 2);
    deliverPendingMessages();
    EXPECT_EQ (rig.numBlocks(), before);
    EXPECT_TRUE (shown.contains (existing->getScreenBounds())) << existing->getScreenBounds().toString() << " beside " << shown.toString();
    EXPECT_TRUE (canvas.getSelection().isSelected (existing));
    rig.screenshot ("device-node-brought-clear-of-the-panel");

    // Closed again, the panel gives its room back: the canvas ends 32 pixels past its blocks.
    rig.key (MainWindowRig::ctrl ('b'));
    ASSERT_FALSE (panel.isPanelShowing());
    // The right edge of the block furthest to the right, from which the canvas's permitted width
    // is worked out.
    int right = 0;
    for (auto* block : canvas.getBlocks())
        right = juce::jmax (right, block->getRight());
    // An upper bound with some play, not the exact width. The view's width counts as well, because
    // a canvas with few blocks still fills the view.
    EXPECT_LE (canvas.getWidth(), juce::jmax (right + StructurePanel::gridSize + 64, canvas.getViewport().getWidth()));
}

// First compares the list of commands with a fixed table, then uses some of them, mostly through
// their keys, and checks the effect on settings, player and windows.
TEST (DesktopMainCommands, EveryCommandHasItsNameAndKeyAndTheKeysWork)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& window = *rig.window;
    auto& commands = window.getCommandManager();
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    struct Case { int id; const char* name; juce::Array<juce::KeyPress> keys; };
    // The rows stand in the order in which the window lists its commands, as they are compared by
    // index. A new command needs its row at the matching place.
    const Case cases[] {
        { 0x30003, "New", { juce::KeyPress ('n', ctrl, 0) } },
        { 0x30000, "Open...", { juce::KeyPress ('o', ctrl, 0) } },
        { 0x30001, "Save", { juce::KeyPress ('s', ctrl, 0) } },
        { 0x30002, "Save As...", { juce::KeyPress ('s', juce::ModifierKeys (ctrl | shift), 0) } },
        { 0x30100, "Plugins and blocks manager", { juce::KeyPress ('p', ctrl, 0) } },
        { 0x30200, "MIDI/Audio devices", { juce::KeyPress ('a', ctrl, 0), juce::KeyPress (',', ctrl, 0) } },
        { 0x30500, "Double floating point precision rendering", { juce::KeyPress ('d', ctrl, 0) } },
        { 0x30300, "About...", { juce::KeyPress (juce::KeyPress::F1Key) } },
        { 0x35000, "Cyan", {} }, { 0x35001, "Violet", {} }, { 0x35002, "Grey", {} }, { 0x35999, "Custom", {} },
        { 0x36000, "Main window always visible on top", {} },
        { 0x37000, "Plugin/block windows by default visible on top", {} },
        { 0x38000, "Check for update", {} },
        { 0x32200, "Show splash screen each time the plugin/editor is started/shown", {} },
        { 0x1001, "Quit", { juce::KeyPress ('q', ctrl, 0) } },
    };

    juce::Array<juce::CommandID> listed;
    window.getAllCommands (listed);
    // Asserted before the loop, which reads the table with the same index as the list and would
    // run past its end if the list were longer.
    ASSERT_EQ (listed.size(), (int) std::size (cases));
    for (int i = 0; i < listed.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (listed[i], c.id);
        auto* info = commands.getCommandForID (c.id);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->shortName, c.name);
        EXPECT_EQ (info->categoryName, "General");
        // The whole list of keys is compared, so an extra default key fails as well as a missing
        // one. The devices command is the row with two keys.
        EXPECT_EQ (commands.getKeyMappings()->getKeyPressesAssignedToCommand (c.id), c.keys);
    }

    // Ticks follow the settings: Cyan without a stored theme; Grey once chosen (after a restart).
    auto ticked = [&] (int id) { juce::ApplicationCommandInfo info (id); window.getCommandInfo (id, info); return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0; };
    // The helper above asks the window afresh on each call, so it shows the present state and not
    // one the command manager may have kept from earlier.
    EXPECT_TRUE (ticked (0x35000));
    // The second argument false runs the command within this call instead of posting it, so the
    // message about the restart can be answered in the next line.
    EXPECT_TRUE (commands.invokeDirectly (0x35002, false));
    EXPECT_TRUE (rig.answer ("OK")) << "the theme change says it needs a restart";
    EXPECT_TRUE (ticked (0x35002));
    EXPECT_FALSE (ticked (0x35000));
    // The theme is stored as the id of its command, 0x35002 for Grey.
    EXPECT_EQ (rig.settings.user().getIntValue ("colourTheme"), 0x35002);

    // ctrl+D switches the precision at once and ticks it.
    EXPECT_FALSE (ticked (0x30500));
    EXPECT_TRUE (rig.key (MainWindowRig::ctrl ('d')));
    EXPECT_TRUE (ticked (0x30500));
    EXPECT_TRUE (rig.document().getPlayer().getDoublePrecisionProcessing());
    // A second press switches back, which shows that the key toggles and leaves the player in
    // single precision for the rest of the test.
    EXPECT_TRUE (rig.key (MainWindowRig::ctrl ('d')));
    EXPECT_FALSE (rig.document().getPlayer().getDoublePrecisionProcessing());

    // F1: the about box.
    EXPECT_TRUE (rig.key (juce::KeyPress (juce::KeyPress::F1Key)));
    ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::AlertWindow>() != nullptr; }));
    EXPECT_EQ (rig.modalOfType<juce::AlertWindow>()->getDescription(), "Deduvave Veduroz v1.5.3");
    EXPECT_TRUE (rig.answer ("OK"));

    // ctrl+P: the plug-in manager, one window however often it is asked for.
    juce::ApplicationCommandInfo manager (0x30100);
    window.getCommandInfo (0x30100, manager);
    EXPECT_EQ (manager.flags & juce::ApplicationCommandInfo::isDisabled, 0);
    // Counts windows by name among everything on the desktop, so a second manager would be seen
    // even if the main window kept no note of it.
    const auto managerWindows = []
    {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != nullptr && c->getName() == "Available Plugins")
                ++n;
        return n;
    };
    EXPECT_TRUE (rig.key (MainWindowRig::ctrl ('p')));
    EXPECT_TRUE (rig.key (MainWindowRig::ctrl ('p')));
    EXPECT_EQ (managerWindows(), 1);

    // ctrl+shift+S saves under a new name: the chooser comes.
    EXPECT_TRUE (rig.key (MainWindowRig::ctrl ('s', shift)));
    EXPECT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::FileChooserDialogBox>() != nullptr; }, 5000));
    // Closed with 0, which counts as cancelling, so no file is written. The plain if lets the test
    // end normally when the chooser did not come; the line above has recorded that failure.
    if (auto* chooser = rig.modalOfType<juce::FileChooserDialogBox>())
        chooser->exitModalState (0);
    deliverPendingMessages();
}

namespace
{
    /** The dialog as tall as what its panel shows, the "Rescan devices" button last, with no
        empty space below it, and all of it on the screen. */
    void expectSizedToItsContent (juce::DialogWindow& dialog, DeviceSelectorComponent& panel)
    {
        auto* content = dialog.getContentComponent();
        // The bottom edge of the lowest visible control in the panel. Hidden ones are left out, as
        // they take up no room the user can see.
        int lowest = 0;
        for (auto* child : panel.getChildren())
            if (child->isVisible())
                lowest = juce::jmax (lowest, child->getBottom());
        EXPECT_TRUE (content->getWidth() >= 500 && content->getWidth() <= 520) << content->getWidth();
        EXPECT_GE (panel.getHeight(), lowest);
        EXPECT_LE (panel.getHeight(), lowest + 12) << "empty space below the panel's last control";
        // The content is as tall as the panel until it reaches the maximum, and stays at the
        // maximum when the panel is taller. With a maximum of 600, a panel of 450 gives 450 and
        // one of 900 gives 600.
        EXPECT_EQ (content->getHeight(), juce::jmin (panel.getHeight(), DevicesDialogContent::getMaximumHeight()));
        // The user area leaves out task bars and docks, so the dialog must not lie under them
        // either.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        EXPECT_TRUE (screen.contains (content->getScreenBounds())) << content->getScreenBounds().toString();
    }
}

// Goes through the whole life of the dialog once for each of its two keys: it opens, a MIDI input
// is ticked, Escape closes it, and the setup is found in the settings.
TEST (DesktopDevicesDialog, OpensFromTheKeysAndStoresTheSetupWhenClosed)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    auto backend = VirtualMidiBackend::getShared();
    // The random part keeps the name apart from ports of other runs on the same machine, so that
    // finding it in the list and in the stored setup really means this port.
    const auto port = "Dialog Keys " + juce::Uuid().toString().substring (0, 6);
    ASSERT_TRUE (backend->createInput (port));

    // The rig is made anew for each key, so the second round also starts without a stored setup.
    for (auto key : { MainWindowRig::ctrl (','), MainWindowRig::ctrl ('a') })
    {
        SCOPED_TRACE (key.getTextDescription().toStdString());
        MainWindowRig rig;
        ASSERT_TRUE (rig.openProject());
        // A precondition: the setup found after closing can then only have been written by this
        // dialog.
        ASSERT_FALSE (rig.settings.user().containsKey ("audioDeviceState"));

        EXPECT_TRUE (rig.key (key));
        ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::DialogWindow>() != nullptr; })) << "no devices dialog";
        auto* dialog = rig.modalOfType<juce::DialogWindow>();
        EXPECT_EQ (dialog->getName(), MainHostWindow::devicesDialogTitle);
        EXPECT_TRUE (dialog->isAlwaysOnTop());
        auto* content = dialog->getContentComponent();
        ASSERT_NE (content, nullptr);
        auto panels = allOf<DeviceSelectorComponent> (*content);
        ASSERT_EQ (panels.size(), 1u);
        expectSizedToItsContent (*dialog, *panels[0]);
        rig.screenshot ("devices-dialog", dialog);

        // The user ticks the MIDI input: it opens at once.
        auto* inputs = panels[0]->getMidiInputsList();
        ASSERT_NE (inputs, nullptr);
        // The list shows the inputs in the device manager's order, so the index of the name is
        // also its row. A port that is not listed gives -1 and stops the test.
        const auto row = rig.window->getDeviceManager().getMidiInputDeviceNames().indexOf (port);
        ASSERT_GE (row, 0);
        // The row may be scrolled out of sight when the machine has many ports, and the click
        // needs a point inside the visible list. The position is therefore read only after
        // scrolling.
        inputs->scrollToEnsureRowIsOnscreen (row);
        const auto rowArea = inputs->getRowPosition (row, true);
        // Half a row's height from the left edge falls on the tick box at the row's start; the
        // height is that of the row's centre.
        UserInput::click (*inputs, { inputs->getRowHeight() / 2, rowArea.getCentreY() });
        EXPECT_TRUE (rig.window->getDeviceManager().getEnabledMidiInputs().contains (port));

        // Escape closes it as the close button does; the setup is stored and written for the next start.
        EXPECT_TRUE (UserInput::key (*inputs, juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::DialogWindow>() == nullptr; }));
        // Looks at the setup twice: here as the settings hold it in memory, and below in the file
        // itself, which shows that it was saved without waiting for the program to end.
        auto stored = rig.settings.user().getXmlValue ("audioDeviceState");
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->getTagName(), "DEVICESETUP");
        EXPECT_TRUE (stored->toString().contains (port));
        EXPECT_TRUE (rig.settings.user().getFile().loadFileAsString().contains ("DEVICESETUP")) << "written at once";
    }

    // The backend is shared with other tests in this process, so the port is taken away again.
    backend->removeInput (port);
}

// Lets the devices panel grow while the dialog is open, and checks the size rules before and
// after: the dialog follows its content, but not beyond the screen.
TEST (DesktopDevicesDialog, FollowsItsContentWhenManyPortsCome)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    auto backend = VirtualMidiBackend::getShared();
    const auto stem = "Many Ports " + juce::Uuid().toString().substring (0, 6) + " ";
    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    rig.window->showAudioSettings();
    ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::DialogWindow>() != nullptr; }));
    auto* dialog = rig.modalOfType<juce::DialogWindow>();
    auto* panel = allOf<DeviceSelectorComponent> (*dialog).front();
    expectSizedToItsContent (*dialog, *panel);
    // The height with the ports that were there before, for the comparison after the rescan.
    const auto fewPorts = dialog->getHeight();
    rig.screenshot ("devices-dialog-few-ports", dialog);

    // Thirty ports each way come while it is open; the user presses "Rescan devices".
    for (int i = 0; i < 30; ++i)
    {
        ASSERT_TRUE (backend->createInput (stem + "In " + juce::String (i)));
        ASSERT_TRUE (backend->createOutput (stem + "Out " + juce::String (i)));
    }
    auto rescan = allOf<juce::TextButton> (*panel);
    const auto button = std::find_if (rescan.begin(), rescan.end(), [] (auto* b) { return b->getButtonText() == "Rescan devices"; });
    ASSERT_NE (button, rescan.end());
    UserInput::clickCentre (**button);
    // Thirty or more, not exactly thirty, since the machine or the backend may offer other inputs
    // too.
    ASSERT_TRUE (pumpUntil ([&] { return panel->getMidiInputsList()->getItems().size() >= 30; }));
    deliverPendingMessages();

    // Taller, the lists scroll rather than push the button off, and all of it fits the screen.
    EXPECT_GT (dialog->getHeight(), fewPorts);
    expectSizedToItsContent (*dialog, *panel);
    for (auto* list : { panel->getMidiInputsList(), panel->getMidiOutputsList() })
    {
        // Less than thirty rows high means that the list scrolls; the lower bound of two rows
        // keeps it from being squeezed until it is of no use.
        EXPECT_LT (list->getHeight(), 30 * list->getRowHeight());
        EXPECT_GE (list->getHeight(), 2 * list->getRowHeight());
    }
    rig.screenshot ("devices-dialog-many-ports", dialog);

    // The dialog is closed before the ports go, so that it is not open while they vanish one by
    // one.
    dialog->exitModalState (0);
    deliverPendingMessages();
    for (int i = 0; i < 30; ++i)
    {
        backend->removeInput (stem + "In " + juce::String (i));
        backend->removeOutput (stem + "Out " + juce::String (i));
    }
}

TEST (DesktopDevicesDialog, WithoutAnAudioDeviceTheWarningLeadsToTheDialog)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    // The first call is the opposite case: with a device open it must stay silent. Pending
    // messages are delivered first, as a warning might otherwise appear only after the check.
    rig.window->setAudio();
    deliverPendingMessages();
    EXPECT_EQ (rig.modalOfType<juce::AlertWindow>(), nullptr) << "a device is open: no warning";

    // Without an open device the same call has to bring the warning.
    rig.window->getDeviceManager().closeAudioDevice();
    rig.window->setAudio();
    ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::AlertWindow>() != nullptr; }));
    auto* warning = rig.modalOfType<juce::AlertWindow>();
    EXPECT_EQ (warning->getName(), MainHostWindow::noDeviceTitle);
    EXPECT_EQ (warning->getDescription(), MainHostWindow::noDeviceMessage);
    rig.screenshot ("no-device-warning", warning);
    ASSERT_TRUE (rig.answer ("Understood"));
    EXPECT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::DialogWindow>() != nullptr; })) << "the button leads to the devices dialog";
}

// Quits with two editor windows and a modal dialog open. What happens within the request itself is
// checked first, then what has happened once the windows are gone.
TEST (DesktopQuitOrder, PluginWindowsAndAModalDialogCloseFirstThenTheGraphIsReleased)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    auto backend = VirtualMidiBackend::getShared();
    const auto port = "Quit Keys " + juce::Uuid().toString().substring (0, 6);
    ASSERT_TRUE (backend->createInput (port));

    {
        // The rig lives in an inner scope, so that the main window and its device manager are gone
        // before the port they used is removed.
        MainWindowRig rig;
        auto& windows = rig.joinPluginWindows();
        ASSERT_TRUE (rig.openProject());
        ASSERT_EQ (rig.openEditorWindows (2), 2);
        rig.window->getDeviceManager().setMidiInputEnabled (port, true);
        rig.window->showAudioSettings();
        ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::DialogWindow>() != nullptr; }));

        // Unchanged project: no question; the window hides at once, the rest waits for the windows.
        ASSERT_FALSE (rig.document().hasChangedSinceSaved());
        rig.window->requestQuit();
        EXPECT_TRUE (rig.window->isQuitting());
        EXPECT_FALSE (rig.window->isVisible());
        // The window is already hidden but the quit is not finished, and the application has not
        // yet been told to end. Only the later wait may see that call.
        EXPECT_FALSE (rig.window->hasQuitDone());
        EXPECT_EQ (rig.applicationQuits, 0);

        // The limit leaves time for the retries that wait for the open windows to close.
        ASSERT_TRUE (pumpUntil ([&] { return rig.applicationQuits == 1; }, 3000));
        EXPECT_TRUE (rig.window->hasQuitDone());
        EXPECT_EQ (windows.getNumWindows(), 0);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_FALSE (rig.document().getGraph().isPreparedToRender()) << "the graph released its resources";
        EXPECT_TRUE (rig.window->getDeviceManager().getEnabledMidiInputs().isEmpty()) << "MIDI ports closed";
        auto stored = rig.settings.user().getXmlValue ("audioDeviceState");
        ASSERT_NE (stored, nullptr) << "the cancelled dialog still stored the setup";
        // The port was enabled directly on the device manager, not by a click, so its name in the
        // stored setup shows that the present state was written when the dialog was closed by the
        // quit.
        EXPECT_TRUE (stored->toString().contains (port));

        // A second quit changes nothing.
        rig.window->requestQuit();
        deliverPendingMessages();
        // The counter stays at 1: a request that comes after the quit is done must not end the
        // application a second time.
        EXPECT_EQ (rig.applicationQuits, 1);
    }

    backend->removeInput (port);
}

TEST (DesktopQuitOrder, ARetryStillPendingWhenTheWindowGoesReachesNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // Held by pointer so that the test can delete the whole rig, and the window with it, while the
    // retry is still waiting.
    auto rig = std::make_unique<MainWindowRig>();
    rig->joinPluginWindows();
    ASSERT_TRUE (rig->openProject());
    ASSERT_EQ (rig->openEditorWindows (1), 1);

    // The callback holds its own share of the counter, so it neither reads nor writes freed memory
    // if it is called after the rig has gone.
    auto quits = std::make_shared<int> (0);
    rig->window->quitApplication = [quits] { ++*quits; };
    rig->window->requestQuit();          // a window was open: a retry in 500 ms
    EXPECT_FALSE (rig->window->hasQuitDone());
    rig.reset();                         // the window is deleted, as shut-down does
    // The retry is due after 500 ms, so 800 ms of messages are enough for it to fire with the
    // window already deleted.
    pumpMessages (800);                  // the retry fires
    EXPECT_EQ (*quits, 0) << "the retry reached the deleted window";
}

// Opens the same project with different stored window places, then saves it and moves the window,
// to see what is taken over and what is written back.
TEST (DesktopMainWindow, TheProjectKeepsTheWindowStateMaximisedIncluded)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // The stored text, whether the window should fill the screen, and the bounds expected
    // otherwise. The bounds are left empty for the full screen row, where they are not compared.
    struct Case { const char* stored; bool fullScreen; juce::Rectangle<int> bounds; };
    const Case cases[] {
        { "fs 100 80 900 640", true, {} },
        { "120 90 880 620", false, { 120, 90, 880, 620 } },
        { "0 0 0 0", false, { 40, 40, 1000, 700 } },   // never stored: the window stays put
        // Off every display (a project from a larger screen): the window stays put.
        { "-6000 -4000 900 640", false, { 40, 40, 1000, 700 } },
        { "5000 3000 900 640", false, { 40, 40, 1000, 700 } },
        { "200 -2000 900 640", false, { 40, 40, 1000, 700 } },
        { "fs -6000 -4000 900 640", false, { 40, 40, 1000, 700 } },
        { "0 0 900 0", false, { 40, 40, 1000, 700 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        MainWindowRig rig;
        auto xml = juce::parseXML (rig.example);
        ASSERT_NE (xml, nullptr);
        // The example project is used with only this attribute changed and written to the rig's
        // own file, so the example itself stays as it is.
        xml->setAttribute ("windowBounds", c.stored);
        ASSERT_TRUE (xml->writeTo (rig.project));
        ASSERT_TRUE (rig.openProject());
        deliverPendingMessages();

        // The row "fs -6000 -4000 900 640" expects false: a place off every display is ignored as
        // a whole, the full screen mark included.
        EXPECT_EQ (rig.window->isFullScreen(), c.fullScreen);
        if (! c.fullScreen)
        {
            EXPECT_EQ (rig.window->getBounds(), c.bounds);
        }

        // Saved straight away, the project holds where the window really is.
        const auto saved = rig.folder.getChildFile ("saved.ndg");
        ASSERT_TRUE (rig.document().saveDocument (saved).wasOk());
        const auto written = juce::parseXML (saved);
        ASSERT_NE (written, nullptr);
        const auto state = written->getStringAttribute ("windowBounds");
        // For a full screen window only the mark at the start is compared. Otherwise the text has
        // to begin with the bounds the window has now, which for an ignored place differ from the
        // ones stored in the file.
        EXPECT_TRUE (state.startsWith (c.fullScreen ? "fs " : rig.window->getBounds().toString())) << state;
        // Takes the bare rectangle out of the state: the mark "fs " is removed and a part from "
        // frame" on is cut off, so "fs 100 80 900 640" leaves "100 80 900 640".
        const auto area = juce::Rectangle<int>::fromString (state.replace ("fs ", "").upToFirstOccurrenceOf (" frame", false, false));
        EXPECT_FALSE (area.isEmpty()) << "an empty place was written: " << state;

        // Moving the window writes its state into the project (not a change to save).
        rig.window->setFullScreen (false);
        rig.window->setBounds (200, 150, 820, 610);
        deliverPendingMessages();
        // Read from the open document and not from a file: moving the window is enough to update
        // the property, with no save in between.
        EXPECT_EQ (rig.document().properties["windowBounds"].toString(), rig.window->getWindowStateAsString());
        EXPECT_TRUE (rig.document().properties["windowBounds"].toString().contains ("820 610"));
    }
}

// Minimising with a tray icon may hide the window, as the icon can bring it back. Here there is no
// icon, and the window has to stay visible.
TEST (DesktopMainWindow, WithoutATrayMinimiseNeverHidesTheWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    rig.window->createStatusIcon();
    // The rest of the test has a meaning only without a tray, so it stops here if the display
    // offers one.
    ASSERT_FALSE (rig.window->hasStatusIcon()) << "the test display has no tray";
    rig.window->minimiseButtonPressed();
    deliverPendingMessages();
    EXPECT_TRUE (rig.window->isVisible()) << "a hidden window could not come back without a tray";
}

} // namespace deduvave::test
