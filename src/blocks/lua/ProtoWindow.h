#pragma once

#include "blocks/lua/BottomPane.h"
#include "blocks/lua/CustomGuiPanel.h"
#include "blocks/lua/DarkSplitter.h"
#include "blocks/lua/Dockable.h"
#include "blocks/lua/LuaEditor.h"
#include "blocks/lua/LuaFiles.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "blocks/lua/ParameterPanel.h"
#include "blocks/lua/ProtoLuaTokeniser.h"
#include "blocks/lua/ProtoTabButton.h"

#include <map>

namespace deduvave
{

/** The content of a script's window: the menu bar and the tabs "code", "params", "gui" over one
    of three panes (the code, the 127 parameters, the script's own GUI), the splitter and the
    bottom pane with the log, the prompt and "Compile". It is the menu model, the target of the
    window's commands (with their keys), and shows what changed in the block: the log, the
    parameters, and in live mode compiles an edit.

    At rest it does nothing at all. It looks when the link says something changed (on the
    message thread, after the link has picked up what the audio thread raised), and on a 15 ms
    timer that runs only while a look is pending (an edit in live mode, the code editor's focus
    wanted): nothing running elsewhere (the audio thread among them) ever reaches this window.
    Message thread. */
class ProtoWindow final : public juce::Component,
                          public juce::MenuBarModel,
                          public juce::ApplicationCommandTarget,
                          private juce::Timer,
                          private juce::ChangeListener,
                          private ProtoTabButton::Listener,
                          private juce::CodeDocument::Listener,
                          private juce::Value::Listener
{
public:
    enum CommandIDs
    {
        compileNow = 0x10, stackDump = 0x11, liveMode = 0x12,
        findSelected = 0x25, findNext = 0x26, findPrevious = 0x27,
        showCode = 0x30, showParameters = 0x31, showCustomGui = 0x32, showNext = 0x40, showPrevious = 0x41,
        openScript = 0x50, saveScriptAs = 0x51, newScript = 0x73, clearLog = 0x74,
        luaReference = 0x70, apiReference = 0x71,
        undo = 0x1008, redo = 0x1009, cut = 0x1003, copy = 0x1004, paste = 0x1005,
        logVisible = 0x75, promptVisible = 0x76, menuBarVisible = 0x77,
    };
    static constexpr int firstScriptItem = 5000, firstThemeItem = 6000;

    /** The window's keys: "prefs.xml" in the Lua folder, then the same file in the user's own Lua
        folder; read when the window is built, never written. */
    static constexpr const char* keyMappingsFileName = "prefs.xml";

    /** `editor` receives command message 1 when the code tab is double-clicked (pop out/in). */
    ProtoWindow (LuaRizeviderJuceAudioProcessor& block, juce::Component& editor);
    ~ProtoWindow() override;

    /** Shows pane 0 (code), 1 (parameters) or 2 (GUI); out of range wraps, a popped-out pane
        passes to the next one. */
    void setActivePanel (int index);
    int getActiveIndex() const noexcept { return activeIndex; }
    void showMenuBar (bool show);

    /** The document's text into the block, compiled; "Compile" hides. */
    void compileFromDocument();
    /** Replaces the code with the file's text (an undoable edit) and shows it. It compiles at
        once only when it is a bundled example or its text runs here already (ScriptHold; one
        written and saved from this editor counts); otherwise it stays the window's draft, the
        block runs on as it was and the log says the file waits for Compile. A file
        that cannot be read (missing, a pipe or a device, larger than a script may be) changes
        nothing: the reason goes to the log and to an alert. */
    void loadScriptFrom (const juce::File& file);
    /** What the log says of a script file opened that waits for Compile. */
    static juce::String notCompiledText (const juce::File& file);
    /** Writes the code to the file (CR LF line ends); a failure is said in the log and in an
        alert. Returns whether it was written. */
    bool saveScriptTo (const juce::File& file);
    /** What Save As proposes: the file the script was last opened from or saved to, else the
        block's name as a ".lua" file in the documents folder; in either case in the nearest
        folder that exists. */
    juce::File getSaveAsProposal() const;
    /** Applies a theme file to the code editor. A missing file changes nothing; one that
        cannot be read changes nothing and the log says why. */
    void readTheme (const juce::File& file);
    /** The code, the theme from the setting "lastTheme" and the kept font height. */
    void initRizeviderDir();

    /** One look at what changed (tests step it). */
    void tick();
    /** Whether a look is pending: the only time the window's timer runs. */
    bool isLookPending() const noexcept { return isTimerRunning(); }

    /** Fills the menu with the folder's sub-folders (as submenus, when not empty) and files. */
    void addFolderToMenu (const juce::File& folder, juce::PopupMenu& menu, const juce::String& pattern, int& nextId);

    /** Alerts of the window (a failed open or save); tests replace it. */
    std::function<void (const juce::String& title, const juce::String& message)> showAlert;

    juce::CodeDocument& getDocument() noexcept             { return document; }
    LuaEditor& getCodeEditor() noexcept                    { return codeEditor; }
    BottomPane& getBottomPane() noexcept                   { return bottomPane; }
    ParameterPanel& getParameterPanel() noexcept           { return parameterPanel; }
    CustomGuiPanel& getGuiPanel() noexcept                 { return guiPanel; }
    Dockable& getParametersPane() noexcept                 { return parametersPane; }
    Dockable& getGuiPane() noexcept                        { return guiPane; }
    ProtoTabButton& getTab (int index) noexcept            { return *tabs[(size_t) index]; }
    juce::MenuBarComponent& getMenuBar() noexcept          { return menuBar; }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commands; }
    const juce::String& getSearchText() const noexcept     { return searchText; }
    juce::File fileOfMenuItem (int id) const;

    // juce::Component
    void paint (juce::Graphics&) override;
    void resized() override;

    // juce::MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemId, int menuIndex) override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { tick(); }
    /** A look within 15 ms, once. */
    void lookSoon();
    void tabButtonClicked (ProtoTabButton&) override;
    void tabButtonDoubleClicked (ProtoTabButton&) override;
    void codeDocumentTextInserted (const juce::String&, int) override { codeEdited(); }
    void codeDocumentTextDeleted (int, int) override                  { codeEdited(); }
    void codeEdited();

    /** "ShowMenu" changed (here, in the inspector, or by a loaded state). */
    void valueChanged (juce::Value&) override { showMenuBar ((bool) block.getShowMenu().getValue()); }

    juce::Component* paneAt (int index) noexcept;
    bool focusIsInCodeEditor() const;
    void setLogVisible (bool);
    void setPromptVisible (bool);
    void layOutAgain();
    juce::PropertySet* settings() const;
    void restoreKeyMappings();
    /** The file's text; "" when it is missing, or cannot be read (the log then says why). */
    juce::String readOrTell (const juce::File& file, LuaFiles::Kind kind);
    Dockable::Placement placement() const;

    LuaRizeviderJuceAudioProcessor& block;
    juce::Component& editor;
    juce::ApplicationCommandManager commands;
    juce::StretchableLayoutManager layout;
    juce::MenuBarComponent menuBar;
    juce::CodeDocument document;
    ProtoLuaTokeniser tokeniser;
    LuaEditor codeEditor { document, &tokeniser };
    BottomPane bottomPane;
    ParameterPanel parameterPanel;
    CustomGuiPanel guiPanel;
    Dockable parametersPane, guiPane;
    std::unique_ptr<DarkSplitter> splitter;
    std::array<std::unique_ptr<ProtoTabButton>, 3> tabs;
    std::map<int, juce::File> menuFiles;
    juce::String searchText;
    std::unique_ptr<juce::FileChooser> chooser;

    int activeIndex = 0;
    juce::Component* currentPane = nullptr;
    bool focusCodeWanted = false;
    bool textFromElsewhere = false;   // the code shown was opened, held or left as a draft, and not compiled since
    int shownLogRevision = -1;
    juce::uint32 shownParameterRevision = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProtoWindow)
};

} // namespace deduvave
