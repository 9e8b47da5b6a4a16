/*
 * Holds the script text being edited and shows it beside the parameters, the script's own GUI and
 * the log. Text reaches the block as its script only through compileFromDocument; until then it is
 * an edit, which the destructor hands to the block as a draft. News from the block and the link is
 * picked up by tick, which a short one-shot timer runs and which compares revision counts to see
 * what to refresh. Menus, keys and command handlers share one set of command ids. Layout and
 * visibility choices are written to the block's EditorView, from which the next window starts.
 */
#include "blocks/lua/ProtoWindow.h"

#include "blocks/lua/LuaFolders.h"
#include "engine/trust/ScriptHold.h"

namespace deduvave
{

namespace
{
    constexpr int menuHeight = 20;
    constexpr const char* luaManualAddress = "https://www.lua.org/manual/5.1/";

    /** Text with every line break written as CR LF. */
    juce::String withCrLf (const juce::String& text)
    {
        // Everything becomes LF first, so an existing CR LF is not doubled: "a\r\nb\rc" turns into
        // "a\nb\nc" and then "a\r\nb\r\nc".
        return text.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", "\r\n");
    }
}

ProtoWindow::ProtoWindow (LuaRizeviderJuceAudioProcessor& owner, juce::Component& editorComponent)
    : block (owner),
      editor (editorComponent),
      menuBar (this),
      bottomPane (owner.getLink(), [this] { compileFromDocument(); }),
      parameterPanel (owner),
      guiPanel (owner.getLink()),
      parametersPane ("LUA parameters", parameterPanel, [this] { return placement(); }),
      guiPane ("LUA GUI", guiPanel, [this] { return placement(); })
{
    auto& view = block.getEditorView();
    const bool showMenu = (bool) block.getShowMenu().getValue();

    showAlert = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    tabs[0] = std::make_unique<ProtoTabButton> ("code", static_cast<ProtoTabButton::Listener*> (this));
    tabs[1] = std::make_unique<ProtoTabButton> ("params", static_cast<ProtoTabButton::Listener*> (this));
    tabs[2] = std::make_unique<ProtoTabButton> ("gui", static_cast<ProtoTabButton::Listener*> (this));

    addChildComponent (menuBar);
    menuBar.setVisible (showMenu);
    document.replaceAllContent (block.getLink().getCode());
    document.clearUndoHistory();
    addChildComponent (codeEditor);
    addChildComponent (parametersPane);
    addChildComponent (guiPane);
    addAndMakeVisible (bottomPane);

    // Negative sizes are shares of the total height and positive ones are pixels. The pane above
    // takes at least a tenth, the splitter is fixed at 8, and the bottom pane gets between 44
    // pixels and nine tenths. With the default view the preferred heights are 376 and 480 - 376 =
    // 104.
    layout.setItemLayout (0, -0.1, -1.0, view.codePaneHeight);
    layout.setItemLayout (1, 8, 8, 8);
    layout.setItemLayout (2, 44, -0.9, view.editorHeight - view.codePaneHeight);
    splitter = std::make_unique<DarkSplitter> (&layout, 1, false);
    addChildComponent (*splitter);

    for (auto& tab : tabs)
    {
        addChildComponent (*tab);
        tab->setVisible (showMenu);
    }

    // The tab index is saved with the block, so it is brought into range before it picks a pane.
    activeIndex = juce::jlimit (0, 2, view.activeTab);
    currentPane = paneAt (activeIndex);
    currentPane->setVisible (true);

    bottomPane.getLogView().setVisible (view.logVisible);
    bottomPane.setPromptVisible (view.promptVisible);
    // The bottom pane holds both the log and the prompt and stays as long as one of them is shown.
    // The splitter belongs to the log alone.
    bottomPane.setVisible (view.logVisible || view.promptVisible);
    splitter->setVisible (view.logVisible);

    commands.setFirstCommandTarget (this);
    // Registering gives each command its default keys, so it has to come before
    // restoreKeyMappings, which changes those keys and can only do so for registered commands.
    commands.registerAllCommandsForTarget (this);
    addKeyListener (commands.getKeyMappings());
    restoreKeyMappings();

    document.addListener (this);
    block.getShowMenu().addListener (this);
    block.getLink().getChanges().addChangeListener (this);
    initRizeviderDir();
    lookSoon();   // the log and the parameters as they are
}

ProtoWindow::~ProtoWindow()
{
    // The block and its link outlive this window, so the listeners added to them in the
    // constructor are removed here. The timer stops first, so no tick falls into the teardown.
    stopTimer();
    block.getLink().getChanges().removeChangeListener (this);
    block.getEditorView().codeFontHeight = codeEditor.getFont().getHeight();
    // Edits not compiled (a file opened among them) stay the block's draft, saved with it; the
    // block runs on what it ran. Only Compile makes a text the block's script.
    block.setDraft (document.getAllContent());
    document.removeListener (this);
    block.getShowMenu().removeListener (this);
    removeKeyListener (commands.getKeyMappings());
    // Drops a file dialog that is still waiting; its callback holds a SafePointer and does nothing
    // once the window is gone.
    chooser.reset();
}

void ProtoWindow::restoreKeyMappings()
{
    // The Lua folder's keys, then the user's own copy over them. A file that is not key mappings
    // (not XML, or another root) is passed over, and the keys stay as they were. Never written.
    const juce::File files[] { LuaFolders::folder().getChildFile (keyMappingsFileName),
                               LuaFolders::userFolder (settings()).getChildFile (keyMappingsFileName) };
    // readOrTell gives "" for a missing file as well as an unreadable one, so either is skipped
    // and the next file still gets its turn.
    for (const auto& file : files)
        if (const auto text = readOrTell (file, LuaFiles::Kind::keyMappings); text.isNotEmpty())
            if (const auto xml = juce::parseXML (text); xml != nullptr && xml->hasTagName ("KEYMAPPINGS"))
                commands.getKeyMappings()->restoreFromXml (*xml);
}

juce::PropertySet* ProtoWindow::settings() const
{
    // Null when the block has no application properties. initRizeviderDir tests for that, and the
    // folder lookups hand the null on to LuaFolders::userFolder.
    auto* properties = block.getAppProperties();
    return properties != nullptr ? properties->getUserSettings() : nullptr;
}

Dockable::Placement ProtoWindow::placement() const
{
    // The two dockable panes call this through their lambdas, so they get the position and the
    // on-top choice as they are at that moment.
    const auto& view = block.getEditorView();
    return { view.popoutPosition, view.windowsOnTop };
}

juce::Component* ProtoWindow::paneAt (int index) noexcept
{
    switch (index)
    {
        case 1:  return &parametersPane;
        case 2:  return &guiPane;
        default: return &codeEditor;
    }
}

//==============================================================================
void ProtoWindow::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void ProtoWindow::resized()
{
    auto& view = block.getEditorView();
    const int w = getWidth(), h = getHeight();
    const bool showMenu = (bool) block.getShowMenu().getValue();
    const int top = showMenu ? menuHeight : 0;

    if (bottomPane.getLogView().isVisible())
    {
        // With the log shown, the layout shares the height between the current pane, the splitter
        // and the bottom pane. Only the current pane is placed, which is why setActivePanel has to
        // call resized() after a switch.
        juce::Component* items[] = { currentPane, splitter.get(), &bottomPane };
        layout.layOutComponents (items, 3, 0, top, w, h - top, true, true);
        bottomPane.setBounds (0, bottomPane.getY(), w, bottomPane.getHeight());
    }
    else
    {
        // Without the log there is nothing to drag. In a window 480 high with the menu and the
        // prompt shown, the pane gets 480 - 20 - 22 = 438.
        const int promptHeight = bottomPane.isPromptVisible() ? 22 : 0;
        currentPane->setBounds (0, top, w, h - top - promptHeight);
        if (promptHeight > 0)
            bottomPane.setBounds (0, h - promptHeight, w, promptHeight);
    }

    if (showMenu)
        menuBar.setBounds (0, 0, w, top);

    view.editorWidth = w;
    view.editorHeight = h;
    // Counts the menu strip and the splitter in, so that editorHeight minus this value is the
    // bottom pane's height. For 480 with the menu shown, 348 + 8 + 20 = 376 leaves 104.
    view.codePaneHeight = (int) (layout.getItemCurrentAbsoluteSize (0) + layout.getItemCurrentAbsoluteSize (1)) + top;

    for (int i = 0; i < 3; ++i)
        tabs[(size_t) i]->setBounds (w - 195 + 66 * i, 0, 63, top);

    // setBounds calls resized() only when the size changes, so the pane is told directly for the
    // cases where its size stayed the same.
    currentPane->resized();
}

void ProtoWindow::layOutAgain()
{
    // Showing or hiding the log or prompt can leave the bottom pane's own bounds unchanged, so its
    // inside is laid out explicitly as well.
    resized();
    bottomPane.resized();
}

void ProtoWindow::setActivePanel (int index)
{
    // Show Next and Show Previous pass the index plus or minus one, so 3 wraps to the code pane
    // and -1 to the GUI pane.
    if (index > 2)
        index = 0;
    if (index < 0)
        index = 2;
    // A pane that is out in its own window cannot be shown here. With the parameters out, index 1
    // moves on to the GUI pane; with the GUI pane out too, it ends at the code.
    if (index == 2 || (index == 1 && parametersPane.isPoppedOut()))
        index = guiPane.isPoppedOut() ? 0 : 2;

    currentPane->setVisible (false);
    activeIndex = index;
    currentPane = paneAt (index);
    currentPane->setVisible (true);

    if (index == 2)
        guiPanel.repaint();
    else if (index == 1)
    {
        // The bars and names are read afresh each time, as the script may give other names after a
        // compile.
        parameterPanel.updateValues();
        parameterPanel.updateNames();
    }
    else if (isShowing())
    {
        // The focus is only asked for here and taken in tick, once the switch and the layout are
        // finished. A window not yet on screen asks for none.
        focusCodeWanted = true;
        lookSoon();
    }

    resized();
    bottomPane.getLogView().moveCaretToEnd();
    // Going to the end scrolls to the newest line; going back to that line's start keeps a long
    // line from scrolling the log sideways.
    bottomPane.getLogView().moveCaretToStartOfLine (false);
    // This is the index after wrapping and redirecting, so the view remembers the pane that is
    // really shown.
    block.getEditorView().activeTab = index;
}

void ProtoWindow::showMenuBar (bool show)
{
    // Written only when the value differs, so a call that merely follows the property does not
    // change it a second time.
    if ((bool) block.getProperty ("ShowMenu") != show)
        block.setProperty ("ShowMenu", show, false);
    menuBar.setVisible (show);
    for (auto& tab : tabs)
        tab->setVisible (show);
    resized();
}

void ProtoWindow::tabButtonClicked (ProtoTabButton& tab)
{
    if (&tab == tabs[0].get())
        setActivePanel (0);
    else if (auto* pane = &tab == tabs[1].get() ? &parametersPane : &guiPane; pane->isPoppedOut())
        pane->getWindow()->toFront (true);
    else
        setActivePanel (&tab == tabs[1].get() ? 1 : 2);
}

void ProtoWindow::tabButtonDoubleClicked (ProtoTabButton& tab)
{
    if (&tab == tabs[0].get())
    {
        // The whole window pops out or in, and that is the work of the frame around it, which
        // takes command 1.
        editor.postCommandMessage (1);
        return;
    }
    const int index = &tab == tabs[1].get() ? 1 : 2;
    auto& pane = index == 1 ? parametersPane : guiPane;
    // For a docked pane the code becomes current first, so the pane is no longer the active one
    // when the posted command takes it out.
    setActivePanel (pane.isPoppedOut() ? index : 0);
    pane.postCommandMessage (1);
}

//==============================================================================
void ProtoWindow::lookSoon()
{
    // A running timer is left alone, so a burst of requests within 15 ms ends in one tick and a
    // steady stream of them cannot put it off.
    if (! isTimerRunning())
        startTimer (15);
}

void ProtoWindow::timerCallback()
{
    // Stopped before the work, so a lookSoon call made during tick can start the timer again.
    stopTimer();
    tick();
}

void ProtoWindow::codeEdited()
{
    // The button marks text that differs from what was last compiled. In live mode the same edit
    // also schedules the tick that compiles it.
    bottomPane.getCompileButton().setVisible (true);
    if (block.getEditorView().liveMode)
        lookSoon();
}

void ProtoWindow::tick()
{
    auto& link = block.getLink();
    // Collected before the revisions are compared, so whatever this adds to the log is shown in
    // the same tick.
    link.collectAudioThreadReports();
    if (link.getLogRevision() != shownLogRevision)
    {
        shownLogRevision = link.getLogRevision();
        bottomPane.showLog();
    }

    if (const auto revision = block.getParameterRevision(); revision != shownParameterRevision)
    {
        // The count is stored before the bars are refreshed. A change that lands during the
        // refresh raises it again, and the next tick sees the difference.
        shownParameterRevision = revision;
        parameterPanel.updateValues();
    }

    if (focusCodeWanted)
    {
        // Cleared even if the editor turns out not to be showing, so an old request cannot steal
        // the focus later.
        focusCodeWanted = false;
        if (codeEditor.isShowing())
            codeEditor.grabKeyboardFocus();
    }

    if (block.getEditorView().liveMode && codeEditor.textChanged)
    {
        // textChanged is cleared where text is loaded and not typed, so live mode leaves a file or
        // a draft that waits for Compile alone.
        codeEditor.textChanged = false;
        compileFromDocument();
    }
}

void ProtoWindow::compileFromDocument()
{
    // Compiling adopts the text as the user's own, which lets saveScriptTo record it. The button
    // goes away whether or not the script compiled, since the result of setScript is not used
    // here.
    textFromElsewhere = false;
    block.setScript (document.getAllContent());
    bottomPane.getCompileButton().setVisible (false);
}

juce::String ProtoWindow::readOrTell (const juce::File& file, LuaFiles::Kind kind)
{
    juce::String text;
    // A missing file is normal and gives "" without a word; a file that is there but cannot be
    // read is reported in the log.
    if (! file.exists())
        return text;
    if (const auto read = LuaFiles::readText (file, kind, text); read.failed())
        block.getLink().addToLog (read.getErrorMessage());
    return text;
}

void ProtoWindow::loadScriptFrom (const juce::File& file)
{
    // A file that cannot be read (a pipe, a device, one too large) leaves the script running.
    juce::String text;
    if (const auto read = LuaFiles::readText (file, LuaFiles::Kind::script, text); read.failed())
    {
        block.getLink().addToLog (read.getErrorMessage());
        if (showAlert != nullptr)
            showAlert ("Open failed", read.getErrorMessage());
        return;
    }

    // Starts a new undo step, so one Undo brings back the text that was there before the file was
    // opened.
    document.newTransaction();
    document.replaceAllContent (text);
    block.getEditorView().scriptFile = file;
    setActivePanel (0);

    // A file from elsewhere waits in the editor for the user's Compile. The bundled examples (the
    // default script every new block runs is one) and a text that runs here already run at once.
    if (file.isAChildOf (LuaFolders::examplesFolder()) || ScriptHold::hasRunHere (text))
    {
        compileFromDocument();
        return;
    }

    codeEditor.textChanged = false;   // live mode compiles what is typed, not a file opened
    // Until a compile clears this, saveScriptTo does not record a saved copy as running here,
    // unless the same text has run here before.
    textFromElsewhere = true;
    bottomPane.getCompileButton().setVisible (true);
    block.getLink().addToLog (notCompiledText (file));
}

juce::String ProtoWindow::notCompiledText (const juce::File& file)
{
    return "\"" + file.getFileName() + "\" is in the editor but not running: press Compile to run it";
}

bool ProtoWindow::saveScriptTo (const juce::File& file)
{
    // The text goes to a temporary file that then replaces the target, so a write that fails
    // halfway leaves the existing script intact.
    juce::TemporaryFile temporary (file);
    const auto content = document.getAllContent();
    // Two forms are kept: the editor's content is what may have run here, while the CR LF form is
    // what lands in the file and is therefore the one recorded.
    const auto text = withCrLf (content);
    const bool written = temporary.getFile().replaceWithText (text, false, false, nullptr)
                         && temporary.overwriteTargetFileWithTemporary();

    // Written here, it opens running; a text from elsewhere not compiled (a file opened, a held
    // script, a draft) waits for Compile when it is opened again.
    if (written && (! textFromElsewhere || ScriptHold::hasRunHere (content)))
        ScriptHold::noteRunsHere (text);
    if (! written)
    {
        const auto message = "The script could not be saved as \"" + file.getFullPathName()
                             + "\": the folder may be missing or not writable.";
        block.getLink().addToLog (message);
        if (showAlert != nullptr)
            showAlert ("Save As failed", message);
    }
    else
    {
        // Remembered only after a successful write, so the next Save As proposes a file that was
        // really saved.
        block.getEditorView().scriptFile = file;
    }
    return written;
}

juce::File ProtoWindow::getSaveAsProposal() const
{
    const auto& known = block.getEditorView().scriptFile;
    auto file = known != juce::File() ? known
                                      : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                            .getChildFile (juce::File::createLegalFileName (block.getName()) + ".lua");

    // A chooser started on a folder that is not there proposes the folder's name as the file.
    auto folder = file.getParentDirectory();
    // Climbs to the nearest folder that exists: with only "/data" present, "/data/old/tune.lua" is
    // proposed as "/data/tune.lua". The root is its own parent, which ends the loop.
    while (! folder.isDirectory() && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();
    return folder.getChildFile (file.getFileName());
}

//==============================================================================
void ProtoWindow::readTheme (const juce::File& file)
{
    // No name or no such file: the editor keeps its present look and nothing is logged.
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return;

    // One that cannot be read changes nothing; the log says why.
    juce::String text;
    if (const auto read = LuaFiles::readText (file, LuaFiles::Kind::theme, text); read.failed())
    {
        block.getLink().addToLog (read.getErrorMessage());
        return;
    }

    // The plain monospaced font is set before the XML is parsed, so a file that is not valid XML
    // still resets the font while the colours stay.
    codeEditor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return;

    // Starts from the default colours, so a token type the theme does not mention gets its default
    // and not the previous theme's colour.
    auto scheme = tokeniser.getDefaultColourScheme();
    juce::StringArray installed;
    for (const auto& name : juce::Font::findAllTypefaceNames())
        if (! name.startsWith ("."))
            installed.addIfNotAlreadyThere (name);

    juce::String typeface;
    int bestPriority = std::numeric_limits<int>::max();
    float size = 14.0f;
    bool fontTaken = false;

    for (auto* e : xml->getChildIterator())
    {
        if (e->getTagName().equalsIgnoreCase ("color"))
        {
            const auto target = e->getStringAttribute ("target");
            const auto colour = juce::Colour::fromString (e->getStringAttribute ("hex"));
            if (target == "Default")
            {
                // "Default" colours both plain text and identifiers. The targets named below
                // belong to the editor itself, and any other name goes to the scheme, so "Keyword"
                // recolours the keywords.
                codeEditor.setColour (juce::CodeEditorComponent::defaultTextColourId, colour);
                scheme.set ("Identifier", colour);
            }
            else if (target == "Background")  codeEditor.setColour (juce::CodeEditorComponent::backgroundColourId, colour);
            else if (target == "Highlight")   codeEditor.setColour (juce::CodeEditorComponent::highlightColourId, colour);
            else if (target == "Margintext")  codeEditor.setColour (juce::CodeEditorComponent::lineNumberTextId, colour);
            else if (target == "Marginback")  codeEditor.setColour (juce::CodeEditorComponent::lineNumberBackgroundId, colour);
            else if (target == "Caret")       codeEditor.setColour (juce::CaretComponent::caretColourId, colour);
            else                              scheme.set (target, colour);
        }
        else if (e->getTagName().equalsIgnoreCase ("font"))
        {
            const auto name = e->getStringAttribute ("typeface");
            // The lowest priority number among the installed typefaces wins, and of equals the
            // later one. A font without a priority gets the largest value but one, so it can be
            // chosen but loses to any smaller number.
            const int priority = e->hasAttribute ("priority") ? e->getStringAttribute ("priority").getIntValue()
                                                              : std::numeric_limits<int>::max() - 1;
            if (installed.contains (name) && priority <= bestPriority)
            {
                typeface = name;
                bestPriority = priority;
                size = e->hasAttribute ("size") ? (float) e->getStringAttribute ("size").getDoubleValue() : 14.0f;
                fontTaken = true;
            }
        }
    }

    // The font layer has no hinting switch: a "_hinted_" name is the typeface itself.
    if (fontTaken)
        codeEditor.setFont (juce::Font (typeface, juce::jmax (2.0f, size), juce::Font::plain));
    codeEditor.setColourScheme (scheme);
    // Derived from the background, so it has to come after the theme's colours are set to stand
    // out against the new one.
    codeEditor.setColour (juce::ScrollBar::thumbColourId,
                          codeEditor.findColour (juce::CodeEditorComponent::backgroundColourId).contrasting (0.25f));

    // Which theme was read last, in the user's Lua folder (the bundled one may not be writable).
    const auto record = LuaFolders::userFolder (settings()).getChildFile ("themes").getChildFile ("current theme.txt");
    // The theme is already applied by now; if the folder or the record cannot be written, only the
    // record is lost.
    if (record.getParentDirectory().createDirectory().wasOk())
        record.replaceWithText (file.getFullPathName() + "\r\n", false, false, nullptr);
}

void ProtoWindow::initRizeviderDir()
{
    // A draft left when the window last closed is shown, waiting for Compile, as a held script is.
    const auto draft = block.getDraft();
    document.replaceAllContent (draft.isNotEmpty() ? draft : block.getLink().getCode());
    // Undo must not lead back past this text to what the constructor loaded.
    document.clearUndoHistory();
    // Replacing the content counts as a change to the document, so the flag and the button are set
    // after it. Otherwise live mode could compile a draft that should wait.
    codeEditor.textChanged = false;
    textFromElsewhere = draft.isNotEmpty() || block.isScriptHeld();
    bottomPane.getCompileButton().setVisible (textFromElsewhere);

    juce::String theme = "mono industrial";
    if (auto* s = settings())
        theme = s->getValue ("lastTheme", theme);

    // An absolute name is the file itself; a plain one is looked up in the user's themes first.
    if (theme.startsWith ("/") || theme.startsWith ("~"))
        readTheme (juce::File (theme + ".xml"));
    else if (const auto own = LuaFolders::userFolder (settings()).getChildFile ("themes").getChildFile (theme + ".xml"); own.existsAsFile())
        readTheme (own);
    else
        readTheme (LuaFolders::themesFolder().getChildFile (theme + ".xml"));

    const auto kept = block.getEditorView().codeFontHeight;
    // Applied after readTheme, which sets the font and would undo it. A height of -1 means that no
    // window has closed yet, and then the theme's size stands.
    if (kept != -1.0f)
        codeEditor.setFont (codeEditor.getFont().withHeight (juce::jmax (2.0f, kept)));
}

//==============================================================================
juce::StringArray ProtoWindow::getMenuBarNames()
{
    return { "File", "Edit", "Build", "View", "Help" };
}

void ProtoWindow::addFolderToMenu (const juce::File& folder, juce::PopupMenu& menu, const juce::String& pattern, int& nextId)
{
    auto folders = folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false);
    folders.sort();
    for (const auto& sub : folders)
    {
        juce::PopupMenu subMenu;
        // nextId is passed by reference through the recursion, so ids stay unique across all
        // subfolders. A folder without a matching file at any depth adds no submenu.
        addFolderToMenu (sub, subMenu, pattern, nextId);
        if (subMenu.containsAnyActiveItems())
            menu.addSubMenu (sub.getFileName(), subMenu);
    }

    auto files = folder.findChildFiles (juce::File::findFiles, false, pattern);
    files.sort();
    for (const auto& file : files)
    {
        // The id is the only link from a menu item back to its file. Rebuilding a menu starts at
        // the same first id and writes over the earlier entries.
        menuFiles[nextId] = file;
        menu.addItem (nextId++, file.getFileNameWithoutExtension());
    }
}

juce::File ProtoWindow::fileOfMenuItem (int id) const
{
    const auto found = menuFiles.find (id);
    // An id that stands for no file, such as a command's, gives an empty File, which
    // menuItemSelected ignores.
    return found != menuFiles.end() ? found->second : juce::File();
}

juce::PopupMenu ProtoWindow::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    const auto add = [this, &menu] (std::initializer_list<int> ids)
    {
        // Command items take their name, tick and enabled state from getCommandInfo; 0 in a list
        // stands for a separator.
        for (const int id : ids)
            if (id == 0)
                menu.addSeparator();
            else
                menu.addCommandItem (&commands, id);
    };

    switch (index)
    {
        case 0:
        {
            add ({ newScript, openScript, saveScriptAs });
            juce::PopupMenu scripts;
            int next = firstScriptItem;
            addFolderToMenu (LuaFolders::examplesFolder(), scripts, "*.lua", next);
            juce::PopupMenu own;
            // Goes on counting from the examples' last id, so the user's scripts cannot take over
            // their entries in menuFiles.
            addFolderToMenu (LuaFolders::userFolder (settings()), own, "*.lua", next);
            if (own.containsAnyActiveItems())
                scripts.addSubMenu ("My scripts", own);
            menu.addSubMenu ("Sample scripts", scripts);
            break;
        }
        case 1: add ({ undo, redo, 0, cut, copy, paste, 0, findSelected, findNext, findPrevious }); break;
        case 2: add ({ compileNow, stackDump, clearLog, liveMode }); break;
        case 3:
        {
            add ({ showCode, showParameters, showCustomGui, 0, menuBarVisible, promptVisible, logVisible, 0 });
            juce::PopupMenu themes;
            int next = firstThemeItem;
            addFolderToMenu (LuaFolders::themesFolder(), themes, "*.xml", next);
            // Both theme folders fill the same submenu with one running id, the bundled themes
            // first.
            addFolderToMenu (LuaFolders::userFolder (settings()).getChildFile ("themes"), themes, "*.xml", next);
            menu.addSubMenu ("Syntax highlighting styles", themes);
            break;
        }
        case 4: add ({ luaReference, apiReference }); break;
        default: break;
    }
    return menu;
}

void ProtoWindow::menuItemSelected (int itemId, int)
{
    const auto file = fileOfMenuItem (itemId);
    if (file == juce::File())
        return;
    // The id's range tells what to do with the file: 1000 ids from firstScriptItem are scripts to
    // open, 1000 from firstThemeItem are themes to apply.
    if (itemId >= firstScriptItem && itemId < firstScriptItem + 1000)
        loadScriptFrom (file);
    else if (itemId >= firstThemeItem && itemId < firstThemeItem + 1000)
        readTheme (file);
}

//==============================================================================
void ProtoWindow::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    // A new command needs its id here, a case in getCommandInfo and a case in perform; a menu
    // entry is separate and optional.
    ids.addArray ({ compileNow, stackDump, liveMode, findSelected, findNext, findPrevious, showCode, showParameters,
                    showCustomGui, showNext, showPrevious, openScript, saveScriptAs, newScript, clearLog, apiReference,
                    luaReference, undo, redo, cut, copy, paste, logVisible, promptVisible, menuBarVisible });
}

void ProtoWindow::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    using KP = juce::KeyPress;
    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const bool codePane = activeIndex == 0;
    const bool hasSelection = ! codeEditor.getHighlightedRegion().isEmpty();
    const auto& view = block.getEditorView();

    // The second argument says disabled, not enabled, so the conditions below are written as the
    // negation of what the command needs.
    const auto set = [&info] (const char* name, bool disabled = false, bool ticked = false)
    {
        info.setInfo (name, name, "General", 0);
        info.setActive (! disabled);
        info.setTicked (ticked);
    };

    switch (id)
    {
        case compileNow:     set ("Compile Now"); info.addDefaultKeypress (KP::returnKey, cmd); break;
        case stackDump:      set ("Stack Dump"); break;
        case liveMode:       set ("Live Mode", false, view.liveMode); break;
        case findSelected:   set ("Find Selected", ! (codePane && hasSelection)); info.addDefaultKeypress (KP::F3Key, cmd); break;
        // Enabled only after Find Selected has stored a search text, and only while the code pane
        // is the active one.
        case findNext:       set ("Find Next", ! (codePane && searchText.isNotEmpty())); info.addDefaultKeypress (KP::F3Key, 0); break;
        case findPrevious:   set ("Find Previous", ! (codePane && searchText.isNotEmpty())); info.addDefaultKeypress (KP::F3Key, shift); break;
        case showCode:       set ("Show Code", false, activeIndex == 0); break;
        case showParameters: set ("Show Parameters", false, activeIndex == 1); break;
        case showCustomGui:  set ("Show Custom GUI", false, activeIndex == 2); break;
        // Stands in none of the menus, so its key is the way to reach it; the same goes for Show
        // Previous.
        case showNext:       set ("Show Next"); info.addDefaultKeypress (KP::tabKey, cmd); break;
        case showPrevious:   set ("Show Previous"); info.addDefaultKeypress (KP::tabKey, cmd | shift); break;
        case openScript:     set ("Open"); break;
        case saveScriptAs:   set ("Save As"); break;
        case newScript:      set ("New"); break;
        case clearLog:       set ("Clear Log"); break;
        case apiReference:   set ("API reference"); break;
        case luaReference:   set ("LUA reference"); break;
        case undo:           set ("Undo", ! (codePane && document.getUndoManager().canUndo())); info.addDefaultKeypress ('z', cmd); break;
        case redo:           set ("Redo", ! (codePane && document.getUndoManager().canRedo())); info.addDefaultKeypress ('y', cmd); break;
        case cut:            set ("Cut", ! (codePane && hasSelection)); info.addDefaultKeypress ('x', cmd); break;
        case copy:           set ("Copy", ! (codePane && hasSelection)); info.addDefaultKeypress ('c', cmd); break;
        case paste:          set ("Paste"); info.addDefaultKeypress ('v', cmd); break;
        case logVisible:     set ("Log Visible", false, view.logVisible); break;
        case promptVisible:  set ("Prompt Visible", false, view.promptVisible); break;
        case menuBarVisible: set ("Menu Bar Visible", false, (bool) block.getShowMenu().getValue()); info.addDefaultKeypress ('m', cmd | shift); break;
        default: break;
    }
}

bool ProtoWindow::focusIsInCodeEditor() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // The focus may sit on a component inside the editor, so its children count as well.
    return focused != nullptr && (focused == &codeEditor || codeEditor.isParentOf (focused));
}

void ProtoWindow::setLogVisible (bool visible)
{
    block.getEditorView().logVisible = visible;
    splitter->setVisible (visible);
    bottomPane.getLogView().setVisible (visible);
    // Hiding the log must not take the prompt with it, so the pane goes only when both are off.
    // layOutAgain then switches resized() to its other branch.
    bottomPane.setVisible (visible || bottomPane.isPromptVisible());
    layOutAgain();
}

void ProtoWindow::setPromptVisible (bool visible)
{
    block.getEditorView().promptVisible = visible;
    bottomPane.setPromptVisible (visible);
    // The mirror of setLogVisible: the pane stays while the log is shown, even without the prompt.
    bottomPane.setVisible (visible || bottomPane.getLogView().isVisible());
    layOutAgain();
}

bool ProtoWindow::perform (const InvocationInfo& info)
{
    auto& view = block.getEditorView();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto chooserFlags = juce::FileBrowserComponent::canSelectFiles;

    switch (info.commandID)
    {
        case compileNow:     compileFromDocument(); break;
        case stackDump:      block.getLink().stackDump(); break;
        // The tick that follows compiles at once if live mode has just been turned on and typed
        // edits are waiting.
        case liveMode:       view.liveMode = ! view.liveMode; lookSoon(); break;
        case findSelected:
            // Stricter than the enabled state: the keyboard focus must be in the editor, so the
            // key does nothing while the user types in the prompt.
            if (focusIsInCodeEditor() && ! codeEditor.getHighlightedRegion().isEmpty())
            {
                // Kept as the text that Find Next and Find Previous look for, even after the
                // selection has changed.
                searchText = codeEditor.getTextInRange (codeEditor.getHighlightedRegion());
                codeEditor.findNext (searchText, true);
            }
            break;
        case findNext:       if (focusIsInCodeEditor()) codeEditor.findNext (searchText, true); break;
        case findPrevious:   if (focusIsInCodeEditor()) codeEditor.findNext (searchText, false); break;
        case showCode:       setActivePanel (0); break;
        case showParameters: setActivePanel (1); break;
        case showCustomGui:  setActivePanel (2); break;
        case showNext:       setActivePanel (activeIndex + 1); break;
        case showPrevious:   setActivePanel (activeIndex - 1); break;
        case openScript:
            // launchAsync returns at once, so the chooser is a member that lives until the dialog
            // is answered.
            chooser = std::make_unique<juce::FileChooser> ("Open", documents, "*.lua");
            chooser->launchAsync (juce::FileBrowserComponent::openMode | chooserFlags,
                                  [safe = juce::Component::SafePointer<ProtoWindow> (this)] (const juce::FileChooser& c)
                                  {
                                      // The window may have closed while the dialog was open, and
                                      // a cancelled dialog gives an empty File; in both cases
                                      // nothing is opened.
                                      if (safe != nullptr && c.getResult() != juce::File())
                                          safe->loadScriptFrom (c.getResult());
                                  });
            break;
        case saveScriptAs:
            chooser = std::make_unique<juce::FileChooser> ("Save", getSaveAsProposal(), "*.lua");
            chooser->launchAsync (juce::FileBrowserComponent::saveMode | chooserFlags,
                                  [safe = juce::Component::SafePointer<ProtoWindow> (this)] (const juce::FileChooser& c)
                                  {
                                      if (safe != nullptr && c.getResult() != juce::File())
                                          safe->saveScriptTo (c.getResult());
                                  });
            break;
        case newScript:
            // A step of its own, so Undo can bring the replaced script back into the editor. The
            // new text is compiled straight away and does not wait as an opened file may.
            document.newTransaction();
            document.replaceAllContent (LuaRizeviderJuceAudioProcessor::newScriptText());
            setActivePanel (0);
            compileFromDocument();
            break;
        // The pane is refreshed here directly and does not wait for the next tick to notice the
        // change.
        case clearLog:       block.getLink().clearLog(); bottomPane.showLog(); break;
        case luaReference:   juce::URL (luaManualAddress).launchInDefaultBrowser(); break;
        case apiReference:   juce::URL (LuaFolders::folder().getChildFile ("doc").getChildFile ("index.html")).launchInDefaultBrowser(); break;
        // Closes the step still being typed, so that later typing is not joined to it.
        case undo:           document.newTransaction(); document.undo(); break;
        case redo:           document.redo(); break;
        case cut:            codeEditor.cutToClipboard(); break;
        case copy:           codeEditor.copyToClipboard(); break;
        case paste:          codeEditor.pasteFromClipboard(); break;
        case logVisible:     setLogVisible (! view.logVisible); break;
        case promptVisible:  setPromptVisible (! view.promptVisible); break;
        case menuBarVisible: showMenuBar (! (bool) block.getShowMenu().getValue()); break;
        // False tells the command manager that this target did not handle the command.
        default:             return false;
    }
    return true;
}

} // namespace deduvave
