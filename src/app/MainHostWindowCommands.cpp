// The main window's menus and its own commands: names, keys, ticks and what each one does.
#include "app/AppAlert.h"
#include "app/AppSettings.h"
#include "ui/structure/BlocksMenu.h"
#include "app/MainHostWindow.h"
#include "app/ProjectMenus.h"
#include "look/ColourTheme.h"
#include "ui/structure/CommandTable.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/workspace/UIRoot.h"
#include "ui/workspace/WorkspaceCommandNames.h"

namespace deduvave
{

namespace
{
    // One table serves getAllCommands, getCommandInfo and perform. A new command needs a row here
    // as well as a case in perform, because perform turns away an id the table does not contain.
    // The table is a local static, built on the first call and shared from then on, so the
    // references handed out stay valid.
    const CommandTable& commandTable()
    {
        using W = MainHostWindow;
        static const CommandTable rows
        {
            { W::newCommand, "New", "Creates a new file", { CommandTable::commandKey ('n') } },
            { W::openCommand, "Open...", "Opens a  file", { CommandTable::commandKey ('o') } },
            { W::saveCommand, "Save", "Saves the project", { CommandTable::commandKey ('s') } },
            { W::saveAsCommand, "Save As...", "Saves the project under a new name",
              { CommandTable::commandKey ('s', juce::ModifierKeys::shiftModifier) } },
            { W::pluginManagerCommand, "Plugins and blocks manager", "", { CommandTable::commandKey ('p') } },
            { W::devicesCommand, "MIDI/Audio devices", "", { CommandTable::commandKey ('a'), CommandTable::commandKey (',') } },
            { W::doublePrecisionCommand, "Double floating point precision rendering",
              "Double floating point precision rendering", { CommandTable::commandKey ('d') } },
            { W::aboutCommand, "About...", "", { juce::KeyPress (juce::KeyPress::F1Key) } },
            { W::cyanThemeCommand, "Cyan", "Activate cyan colour theme", {} },
            { W::violetThemeCommand, "Violet", "Activate dark violet colour theme", {} },
            { W::greyThemeCommand, "Grey", "Activate grey colour theme", {} },
            { W::customThemeCommand, "Custom", "Activate custom colour theme", {} },
            { W::alwaysOnTopCommand, "Main window always visible on top", "Main window always visible on top", {} },
            { W::pluginWindowsOnTopCommand, "Plugin/block windows by default visible on top",
              "Plugin/block windows by default visible on top", {} },
            { W::updateCheckCommand, "Check for update", "", {} },
            { W::splashOptionCommand, "Show splash screen each time the plugin/editor is started/shown",
              "Show splash screen each time the plugin/editor is started/shown", {} },
            { W::quitCommand, "Quit", "Quits the application", { CommandTable::commandKey ('q') } },
        };
        return rows;
    }

    /** The keys a menu shows beside a command. A key that is a bare character reads as that
        character (the menu would write "shortcut: '-'"); its other presses are the same key on
        other keyboard layouts, and are left out. */
    juce::String keysText (juce::ApplicationCommandManager& commands, juce::CommandID id)
    {
        // The first key decides the form. With ctrl+A and ctrl+comma assigned, the first text is
        // longer than one character, so both are joined with a comma. With a bare "-" first, its
        // length is 1 and it stands alone. No keys at all give an empty text.
        juce::StringArray texts;
        for (auto& key : commands.getKeyMappings()->getKeyPressesAssignedToCommand (id))
            texts.add (key.getTextDescriptionWithIcons());

        return texts.isEmpty() || texts[0].length() != 1 ? texts.joinIntoString (", ") : texts[0];
    }

    /** A command's item; a command nobody has registered shows disabled under its name. */
    void addCommandItem (juce::PopupMenu& menu, juce::ApplicationCommandManager& commands, juce::CommandID id)
    {
        // The canvas and workspace commands may not be registered yet, or not any more. Their
        // items keep their place in the menu, greyed out, and the shortcut step below is skipped.
        if (commands.getCommandForID (id) == nullptr)
        {
            menu.addItem (id, WorkspaceCommandNames::nameOf (id), false);
            return;
        }

        // PopupMenu::addCommandItem returns nothing, so the new item is found by walking the menu
        // to its last entry. The iterator stays on this menu's own level, so the last one it
        // reaches is the one just added. Its shortcut text is then replaced by keysText's.
        menu.addCommandItem (&commands, id);
        juce::PopupMenu::Item* added = nullptr;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            added = &it.getItem();
        if (added != nullptr)
            added->shortcutKeyDescription = keysText (commands, id);
    }
}

//==============================================================================
void MainHostWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commandTable().getAllCommands (commands);
}

void MainHostWindow::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // An id outside the table leaves before the settings are read, so no tick or active state is
    // set for it here.
    if (! commandTable().fillInfo (commandID, result))
        return;

    // Without a settings file each tick falls back to its default. The defaults below must match
    // the ones perform hands to toggleSetting. If the tick assumed true and the toggle false, the
    // first choice would store true and the tick would not change.
    auto* user = settings.getUserSettings();
    auto setting = [user] (const char* key, bool fallback) { return user != nullptr ? user->getBoolValue (key, fallback) : fallback; };
    const int theme = user != nullptr ? user->getIntValue (ColourTheme::themeSettingKey, cyanTheme) : (int) cyanTheme;

    switch (commandID)
    {
        case doublePrecisionCommand:    result.setTicked (setting ("doublePrecisionProcessing", false)); break;
        case cyanThemeCommand:
        case violetThemeCommand:
        case greyThemeCommand:
        // The theme setting is compared directly with the command id, so the four theme command
        // ids double as stored values. Renumbering one would leave users who had stored it without
        // a tick.
        case customThemeCommand:        result.setTicked (theme == commandID); break;
        case alwaysOnTopCommand:        result.setTicked (setting ("mainWindowAlwaysOnTop", false)); break;
        case pluginWindowsOnTopCommand: result.setTicked (setting ("pluginWindowsAlwaysOnTop", true)); break;
        case splashOptionCommand:       result.setTicked (setting ("showSplashScreenOnStart", true)); break;
        // Provided by the plug-in management; shown disabled until it is there.
        case pluginManagerCommand:      result.setActive (showPluginManager != nullptr); break;
        case updateCheckCommand:        result.setActive (checkForUpdate != nullptr); break;
        default: break;
    }
}

// Flips a stored yes/no setting and returns the new value, so the caller can apply it at once. A
// key not stored yet counts as defaultValue: with a default of true, the first call stores and
// returns false. Without user settings nothing is stored and the default comes back unflipped.
bool MainHostWindow::toggleSetting (const char* key, bool defaultValue)
{
    auto* user = settings.getUserSettings();
    if (user == nullptr)
        return defaultValue;

    const bool value = ! user->getBoolValue (key, defaultValue);
    user->setValue (key, value);
    // Written to disk straight away, so the choice does not depend on a later orderly shutdown.
    user->saveIfNeeded();
    return value;
}

// Stores the chosen theme and tells the user about it; nothing here recolours the open window. The
// id is the command id that perform passes on, which is why it can be compared with customTheme.
void MainHostWindow::showThemeChange (int themeId)
{
    ColourTheme::storeThemeId (themeId, settings);
    auto text = ColourTheme::getRestartMessage (themeId, AppSettings::getSettingsFile());
    if (themeId == customTheme)
        text << ".";
    AppAlert::showMessage ("Theme change", text, juce::MessageBoxIconType::NoIcon, this);
}

bool MainHostWindow::perform (const InvocationInfo& info)
{
    // False reports the command as not handled. The document check comes before the switch because
    // several cases use the document without testing it again, and a key press could still arrive
    // when there is none.
    if (! commandTable().contains (info.commandID) || document == nullptr)
        return false;

    switch (info.commandID)
    {
        case newCommand:    newProject(); break;
        case openCommand:   openProjectFromChooser(); break;
        case saveCommand:   document->saveAsync (true, true, nullptr); break;
        case saveAsCommand: document->saveAsInteractiveAsync (true, nullptr); break;
        case quitCommand:   requestQuit(); break;
        case devicesCommand: showAudioSettings(); break;

        case pluginManagerCommand:
            // getCommandInfo already shows the command disabled while the function is unset. The
            // test is repeated because calling an empty std::function throws.
            if (showPluginManager == nullptr)
                return false;
            showPluginManager();
            break;

        case updateCheckCommand:
            if (checkForUpdate == nullptr)
                return false;
            checkForUpdate();
            break;

        // The setting is flipped first and its new value goes to the player, so the stored choice
        // and the running engine agree. Without user settings the player gets false.
        case doublePrecisionCommand:
            // Applies at once: the graph is prepared again in the new precision.
            document->getPlayer().setDoublePrecisionProcessing (toggleSetting ("doublePrecisionProcessing", false));
            break;

        case aboutCommand:
            AppAlert::showMessage (getApplicationName(), getApplicationName() + " v" + getApplicationVersion(),
                                   juce::MessageBoxIconType::NoIcon, this);
            break;

        case cyanThemeCommand:
        case violetThemeCommand:
        case greyThemeCommand:
        case customThemeCommand:
            showThemeChange (info.commandID);
            break;

        // The window follows the value just stored. Without user settings toggleSetting returns
        // false, and the window does not stay on top.
        case alwaysOnTopCommand:
            setAlwaysOnTop (toggleSetting ("mainWindowAlwaysOnTop", false));
            break;

        // Changes the stored default alone; no window is touched here, so the returned value is
        // not used.
        case pluginWindowsOnTopCommand:
            toggleSetting ("pluginWindowsAlwaysOnTop", true);
            break;

        case splashOptionCommand:
            toggleSetting ("showSplashScreenOnStart", true);
            break;

        default:
            // Reached by a command that has a row in the table but no case above.
            return false;
    }

    // Lets the menu bar refresh after a handled command, since ticks such as the double precision
    // one may have changed. The early returns above skip it.
    menuItemsChanged();
    return true;
}

//==============================================================================
juce::StringArray MainHostWindow::getMenuBarNames()
{
    // The order fixes the indices getMenuForIndex switches on, and the first letters are the alt
    // keys in keyPressed. F, E, B, O and V differ; of two menus sharing a letter, only the first
    // could be opened by key.
    return { "File", "Edit", "Blocks", "Options", "View" };
}

// Builds the menu anew for each request, so recent files, samples and command states are current.
// The exception is Blocks, which comes from the cache in blocksMenu.
juce::PopupMenu MainHostWindow::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    // While the application quits, the objects behind the items are being taken down, so each menu
    // comes back empty.
    if (quitting)
        return menu;

    auto* cm = &commandManager;
    auto add = [&menu, cm] (juce::CommandID id) { addCommandItem (menu, *cm, id); };

    switch (topLevelMenuIndex)
    {
        case 0:
        {
            add (newCommand);
            add (openCommand);
            add (saveCommand);
            add (saveAsCommand);

            // Stands in for missing user settings, as the recent-file functions take a property
            // set by reference.
            const juce::PropertySet empty;
            auto* user = settings.getUserSettings();
            menu.addSubMenu ("Open recent file", ProjectMenus::makeRecentMenu (user != nullptr ? *user : empty));

            juce::PopupMenu samples;
            // The sample items are numbered from sampleBase, and sampleProjects keeps the file for
            // each id. menuItemSelected looks the file up there, so the map and the menu on screen
            // must come from the same build.
            int nextId = ProjectMenus::sampleBase;
            ProjectMenus::addFolderToMenu (sampleProjectsFolder, samples, "*.ndg", nextId, sampleProjects);
            menu.addSubMenu ("Sample projects", samples);

            menu.addSeparator();
            add (updateCheckCommand);
            add (aboutCommand);
            menu.addSeparator();
            add (quitCommand);
            break;
        }

        case 1:
            // These ids belong to StructurePanel and are not in this window's table, so perform
            // refuses them; the command manager has to find their handler on the canvas side.
            for (auto id : { StructurePanel::undoCommand, StructurePanel::redoCommand })
                add (id);
            menu.addSeparator();
            for (auto id : { StructurePanel::renameCommand, StructurePanel::copyCommand, StructurePanel::cutCommand,
                             StructurePanel::pasteCommand, StructurePanel::deleteCommand })
                add (id);
            menu.addSeparator();
            add (StructurePanel::toggleMacroCommand);
            add (StructurePanel::showParentLevelCommand);
            menu.addSeparator();
            add (StructurePanel::exportMacroCommand);
            add (StructurePanel::importMacroCommand);
            break;

        case 2:
        {
            auto* canvas = getCanvas();
            // The flag is true while the canvas shows the inside of a macro. Without a canvas it
            // is false. The cache must have been filled by addPluginsToMenu beforehand.
            menu = blocksMenu.getMenu (canvas != nullptr && canvas->getCurrentMacroId().isValid());
            break;
        }

        case 3:
        {
            add (pluginManagerCommand);
            add (devicesCommand);
            menu.addSeparator();
            add (UIRoot::runEngineCommand);
            add (doublePrecisionCommand);
            add (StructurePanel::allowMultipleWiresCommand);
            menu.addSeparator();
            add (UIRoot::useGridCommand);
            juce::PopupMenu orientation;
            // Called directly because the add shortcut above is bound to the outer menu and would
            // put the items there.
            addCommandItem (orientation, *cm, StructurePanel::verticalCommand);
            addCommandItem (orientation, *cm, StructurePanel::horizontalCommand);
            menu.addSubMenu ("Blocks/wiring orientation", orientation);
            break;
        }

        case 4:
        {
            add (StructurePanel::toggleCompactCommand);
            add (StructurePanel::toggleAllCompactCommand);
            add (StructurePanel::showEditorAsTabCommand);
            add (StructurePanel::showEditorAsWindowCommand);
            menu.addSeparator();
            add (splashOptionCommand);
            add (UIRoot::showRightPanelCommand);
            add (UIRoot::showCommandBarCommand);
            add (StructurePanel::showConnectorsCommand);
            add (StructurePanel::showPortsActivityCommand);
            menu.addSeparator();
            add (UIRoot::closeTabCommand);
            add (UIRoot::addCustomTabCommand);
            menu.addSeparator();
            add (UIRoot::showStructureCommand);
            // Relies on the tab commands' ids lying 0x100 apart, with tab 9 included. An id off
            // that step would be missing from the menu.
            for (int id = UIRoot::showTab2Command; id <= UIRoot::showTab9Command; id += 0x100)
                add (id);
            add (UIRoot::showNextTabCommand);
            add (UIRoot::showPreviousTabCommand);
            menu.addSeparator();
            add (alwaysOnTopCommand);
            add (pluginWindowsOnTopCommand);
            menu.addSeparator();
            juce::PopupMenu themes;
            for (auto id : { cyanThemeCommand, violetThemeCommand, greyThemeCommand, customThemeCommand })
                addCommandItem (themes, *cm, id);
            menu.addSubMenu ("Themes", themes);
            break;
        }

        default:
            break;
    }

    return menu;
}

void MainHostWindow::menuItemSelected (int menuItemID, int)
{
    // A menu opened before quitting began can still deliver a choice afterwards.
    if (quitting || document == nullptr)
        return;

    // Plain items share one number space: a hundred ids from recentBase, then sampleBase up to and
    // including sampleLimit, then everything from blockItemBase upwards. A new kind of item needs
    // a range that overlaps none of these.
    if (menuItemID >= ProjectMenus::recentBase && menuItemID < ProjectMenus::recentBase + 100)
    {
        const juce::PropertySet empty;
        auto* user = settings.getUserSettings();
        const auto file = ProjectMenus::recentFileForItem (user != nullptr ? *user : empty, menuItemID);
        // An empty File means the id stands for no recent project, so nothing is opened.
        if (file != juce::File())
            openProjectAsked (file, false);
    }
    else if (menuItemID >= ProjectMenus::sampleBase && menuItemID <= ProjectMenus::sampleLimit)
    {
        // An id with no entry in the map is ignored.
        const auto found = sampleProjects.find (menuItemID);
        if (found != sampleProjects.end())
            openProjectAsked (found->second, true);
    }
    else if (menuItemID >= blockItemBase)
    {
        // This range has no upper end, so an id that belongs to no block can get here; the test
        // for an empty name stops it.
        const auto description = blocksMenu.describeItem (menuItemID);
        if (description.name.isNotEmpty())
            placeBlockFromMenu (description);
    }
}

void MainHostWindow::placeBlockFromMenu (const juce::PluginDescription& description)
{
    auto* canvas = getCanvas();
    if (canvas == nullptr)
        return;

    // Somewhere in the middle of what the canvas shows beside the open side panels, so the
    // new block is in sight.
    auto& random = juce::Random::getSystemRandom();
    // The factor runs from 0.3 to just under 0.9 of each side. For a view at (200, 100) sized 1000
    // by 600, draws of 0.5 and 0 give x = 200 + 600 = 800 and y = 100 + 180 = 280. The spread
    // keeps blocks added in a row from landing on one spot.
    const auto u1 = random.nextFloat(), u2 = random.nextFloat();
    const auto view = visibleCanvasArea();
    const juce::Point<int> point (view.getX() + juce::roundToInt ((float) view.getWidth() * (0.3f + 0.6f * u1)),
                                  view.getY() + juce::roundToInt ((float) view.getHeight() * (0.3f + 0.6f * u2)));

    // A device node is made once: asked for again, the one there is comes into sight, chosen.
    if (description.pluginFormatName == "I/O" && document != nullptr)
        for (auto* node : document->getGraph().getNodes())
            if (node->getProcessor()->getName().equalsIgnoreCase (description.descriptiveName))
            {
                // The node may be in the graph without a block on the canvas at this moment; then
                // there is nothing to select or scroll to.
                if (auto* block = canvas->findBlock (node->nodeID))
                {
                    canvas->getSelection().selectOnly (block);
                    // A block partly out of sight counts as hidden too. The scroll position moves
                    // by the distance between the two centres: with the view's centre at (500,
                    // 350), the block's at (1500, 450) and the position at (100, 50), the new
                    // position is (1100, 150). Using view's centre keeps the block clear of open
                    // side panels.
                    if (! view.contains (block->getBounds()))
                        canvas->getViewport().setViewPosition (block->getBounds().getCentre() - view.getCentre() + canvas->getViewport().getViewPosition());
                }
                // Leaves even when no block was found, so a second node for the same device is not
                // added.
                return;
            }

    // Reached by ordinary blocks, and by a device node the graph does not hold yet.
    canvas->addPluginAction (point, description);
}

// Starts from the viewport's area in canvas coordinates and cuts off the strips that open side
// panels cover. Without a canvas the area is empty.
juce::Rectangle<int> MainHostWindow::visibleCanvasArea()
{
    auto* canvas = getCanvas();
    if (canvas == nullptr)
        return {};

    auto& viewport = canvas->getViewport();
    auto view = viewport.getViewArea();
    if (workspace == nullptr)
        return view;

    // The side panels slide over the canvas: what lies under an open one is out of sight.
    const auto shown = viewport.getScreenBounds();
    for (auto* panel : { &workspace->getRightSidePanel(), &workspace->getSettingsPanel() })
    {
        const auto cover = panel->getScreenBounds().getIntersection (shown);
        // Skips a panel that is closed or does not overlap the viewport. One that covers the full
        // width is skipped too, as cutting it off would leave no area to place a block in.
        if (! panel->isPanelShowing() || cover.isEmpty() || cover.getWidth() >= shown.getWidth())
            continue;

        // Panels are measured on screen, and just the width of the strip is carried over to the
        // canvas area. With the viewport at x 100 to 1100, a left panel reaching to 350 removes
        // 250, and a right panel starting at 900 removes 200.
        if (panel->isPanelOnLeft())
            view.removeFromLeft (cover.getRight() - shown.getX());
        else
            view.removeFromRight (shown.getRight() - cover.getX());
    }

    return view;
}

// Takes blockTypes as last collected and does not refresh it, so collectBlockTypes has to run
// first when the catalogue or device nodes change. The plug-ins are read from the known list on
// each call.
void MainHostWindow::addPluginsToMenu()
{
    auto* canvas = getCanvas();
    BlocksMenu::sortByName (blockTypes);
    blocksMenu.rebuild (blockTypes, knownPlugins.getTypes(), canvas != nullptr);
}

void MainHostWindow::rebuildBlocksMenu()
{
    // The cache must be new before the menu bar is told, or the bar could fetch the old menu.
    addPluginsToMenu();
    menuItemsChanged();
}

bool MainHostWindow::keyPressed (const juce::KeyPress& key)
{
    // alt + the first letter of a menu opens it, as menu bars do elsewhere.
    if (key.getModifiers().isAltDown() && ! key.getModifiers().isCommandDown())
    {
        // With ctrl or cmd also held the key is left alone; on Windows, AltGr arrives as ctrl+alt
        // and types characters. Both the typed character and the key code are compared, without
        // regard to case, since alt can change the character a key produces. Alt+O matches
        // "Options" at index 3.
        const auto names = getMenuBarNames();
        for (int i = 0; i < names.size(); ++i)
            if (juce::CharacterFunctions::toLowerCase (names[i][0]) == juce::CharacterFunctions::toLowerCase (key.getTextCharacter())
                 || juce::CharacterFunctions::toLowerCase (names[i][0]) == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()))
            {
                // Returning true marks the key as used, so it goes no further.
                menuBar.showMenu (i);
                return true;
            }
    }

    return DocumentWindow::keyPressed (key);
}

} // namespace deduvave
