#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "devices/DeviceManager.h"
#include "document/GraphHolderDocument.h"
#include "ui/structure/EditorTabs.h"
#include "ui/structure/StructurePanel.h"
#include "ui/workspace/BlocksPickerPanel.h"
#include "ui/workspace/CommandBarItemFactory.h"
#include "ui/workspace/PresetRecall.h"
#include "ui/workspace/SettingsSidePanel.h"
#include "ui/workspace/TabsComponent.h"
#include "ui/workspace/TitleBarComponent.h"
#include "ui/workspace/TooltipOnDemand.h"

namespace deduvave
{

class MultiEditor;

/** The main window's content: everything the user works with. It owns the canvas, the tab
    area (the "Structure" tab with the canvas, editor tabs, custom multi-editor tabs), the left
    command bar, the places of the title bar and of the right side panel, the left "Settings"
    side panel with the devices panel, and the tooltip window.

    It docks the editors that blocks ask to show as tabs and closes the tabs of blocks that
    go, answers the workspace commands (tabs, side panel, command bar, grid, engine), toggles
    the transport with Space, and keeps the tab layout with the project: written into the
    document before every save and preset, restored after a load.

    The document, device manager, format manager, known-plug-in list, command manager and
    settings belong to the application and must outlive the workspace.
    Message thread. */
class UIRoot : public juce::Component,
               public juce::ChangeListener,
               public juce::ComponentListener,
               public juce::DragAndDropContainer,
               public juce::ApplicationCommandTarget,
               public EditorTabs
{
public:
    /** The workspace's commands, in the order getAllCommands lists them. */
    enum CommandIDs
    {
        renameTabCommand = 0x30740, showGuiAsWindowCommand = 0x31600, showRightPanelCommand = 0x30600,
        showGuiAsTabCommand = 0x31500, closeTabCommand = 0x30400, addCustomTabCommand = 0x31800,
        runEngineCommand = 0x31200, useGridCommand = 0x39000, showCommandBarCommand = 0x32000,
        showStructureCommand = 0x33000, showTab2Command = 0x33100, showTab9Command = 0x33800,
        showNextTabCommand = 0x33900, showPreviousTabCommand = 0x33910
    };

    static constexpr int sidePanelWidth = 256;
    static constexpr int barSize = 30;

    UIRoot (GraphHolderDocument& document, DeviceManager& deviceManager,
            juce::AudioPluginFormatManager& formatManager, juce::KnownPluginList& knownPlugins,
            juce::ApplicationCommandManager& commandManager, juce::ApplicationProperties& settings);
    ~UIRoot() override;

    //==============================================================================
    GraphHolderDocument& getDocument() noexcept                    { return document; }
    StructurePanel& getStructurePanel() noexcept                   { return structurePanel; }
    TabsComponent& getTabs() noexcept                              { return tabs; }
    juce::Toolbar& getCommandBar() noexcept                        { return commandBar; }
    CommandBarItemFactory& getCommandBarFactory() noexcept         { return commandBarFactory; }
    DeviceManager& getDeviceManager() noexcept                     { return deviceManager; }
    juce::AudioPluginFormatManager& getFormatManager() noexcept    { return formatManager; }
    juce::KnownPluginList& getKnownPluginList() noexcept           { return knownPlugins; }
    juce::ApplicationCommandManager& getCommandManager() noexcept  { return commandManager; }
    juce::ApplicationProperties& getSettings() noexcept            { return settings; }
    juce::SidePanel& getRightSidePanel() noexcept                  { return sidePanel; }
    juce::SidePanel& getSettingsPanel() noexcept                   { return settingsPanel; }
    TitleBarComponent& getTitleBar() noexcept                      { return *titleBar; }
    BlocksPickerPanel& getBlocksPicker() noexcept                  { return *blocksPicker; }
    PresetRecall& getPresetRecall() noexcept                       { return presetRecall; }

    //==============================================================================
    // Side panels
    /** Shows a side panel, or toggles it; the left one is "Settings". */
    void showSidePanel (bool leftPanel, bool toggle);
    /** Opens the right side panel when the user left it open ("isRightPanelVisible", default
        true); the shell calls it once the window is up. */
    void restoreSidePanel();
    /** Shows or hides the command bar and lays the workspace out again. */
    void setCommandBarVisible (bool visible);

    //==============================================================================
    // Project loads and saves
    /** Before a project is loaded: every tab but "Structure" closes, the presets go, the canvas empties. */
    void preDocumentLoadUIRefresh();
    /** After a project was loaded: canvas geometry, window bounds, tabs, presets view. */
    void postDocumentLoadUIRefresh();
    /** Writes the tab layout into the document (before a save, a preset, quitting). */
    void storeTabsInDocument();
    /** Rebuilds the tabs from the layout the document keeps (after a load or a preset recall):
        every tab but "Structure" closes first; a document without a layout keeps only that. */
    void restoreTabsFromDocument();

    //==============================================================================
    // Tabs
    void closeTab (int tabIndex, bool releaseEditors) override;
    int findEditorTab (NodeID nodeId) const override;
    bool containsMultiEditorTabFor (NodeID nodeId) const override;
    /** Docks the block's editor into the current multi-editor tab, centred on the point. */
    void addEditor (NodeID nodeId, juce::Point<int> point);
    /** Takes the block's editor out of the current multi-editor tab. */
    void removeEditor (NodeID nodeId);
    /** Removes every tab but the structure tab. */
    void clearTabs();
    /** Asks for a new caption of a tab in the text prompt. */
    void renameTab (int tabIndex);
    /** Adds a custom (multi-editor) tab named "Custom" and selects it. */
    MultiEditor* addCustomTab();
    /** The colour every tab gets: the window background darkened by 0.6. */
    juce::Colour getTabColour() const;

    /** Writes the frames' captions (the blocks' names) and tells the title bar. */
    void refreshEditors();
    /** What the title bar shows for the current tab: 0 structure, 1 editor, 2 multi-editor. */
    void setTitleBarMode (int mode);
    /** The title bar's edit toggle follows a multi-editor tab's mode. */
    void setEditModeToggle (bool editing);
    /** The command bar's set for the current tab; rebuilt. */
    void setCommandBarMode (int mode);
    /** The engine button shows whether the graph processes. */
    void refreshEngineButton();
    /** Tells the main window's menus to read their states again. */
    void tellMenusChanged();
    /** Grows the main window (never shrinks it) so the component fits in the tab area. */
    void growWindowToFit (juce::Component& component);
    /** Makes the main window's minimum size (at least 800 x 600) hold the component in the
        tab area, keeping its maximum. */
    void fitWindowMinimumTo (const juce::Component& component);
    void setWindowResizeLimits (int minWidth, int minHeight, int maxWidth, int maxHeight);

    //==============================================================================
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    /** Without a compositor, what the drag image covered is drawn again when it goes. */
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    /** The right side panel: it opens and closes only through showSidePanel, never by a drag,
        so it has no use for the global mouse listener its base adds (which keeps JUCE's desktop
        polling the mouse ten times a second, also at rest). */
    struct SidePanel : public juce::SidePanel
    {
        SidePanel (const juce::String& title, int width, bool onLeft) : juce::SidePanel (title, width, onLeft)
        {
            juce::Desktop::getInstance().removeGlobalMouseListener (this);
        }

        void mouseDrag (const juce::MouseEvent&) override {}
        void mouseUp (const juce::MouseEvent&) override {}
    };

    void connectTitleBar();
    void connectPresets();
    void handleDockRequests();
    void handleUndockRequests();
    /** Closes what shows the node's editor: its tab, its place in multi-editors, its child window. */
    void undock (NodeID nodeId);
    /** Hides the panel shown or toggled last when both panels leave less than 150 pixels. */
    void applySidePanelRoom (juce::SidePanel* handled);
    /** Tells the canvas how much of its view the open right side panel covers. */
    void tellCanvasWhatIsCovered();
    juce::ResizableWindow* getMainWindow() const;
    juce::Point<int> getWindowChrome() const;
    /** The window size at which the component fits in the tab area. */
    juce::Point<int> getNeededWindowSize (const juce::Component& c) const;
    void centreInTabArea (juce::Component& c);
    void editorResized (juce::AudioProcessorEditor& editor, bool wasResized);
    bool flipSetting (const juce::String& key, bool defaultValue);

    GraphHolderDocument& document;
    DeviceManager& deviceManager;
    juce::AudioPluginFormatManager& formatManager;
    juce::KnownPluginList& knownPlugins;
    juce::ApplicationCommandManager& commandManager;
    juce::ApplicationProperties& settings;

    StructurePanel structurePanel;
    /** Where both side panels slide: the tab area's place less its tab bar, so the title bar's
        and the tab bar's buttons stay reachable with a panel open. It takes no clicks itself.
        Declared before the panels, which keep a pointer to it until they go. */
    juce::Component sidePanelArea;
    SidePanel sidePanel { "", sidePanelWidth, false };
    std::unique_ptr<TitleBarComponent> titleBar;
    juce::Toolbar commandBar;
    CommandBarItemFactory commandBarFactory { commandManager };
    PresetRecall presetRecall { document };
    std::unique_ptr<BlocksPickerPanel> blocksPicker;
    TabsComponent tabs { *this };
    SettingsSidePanel settingsPanel { deviceManager };
    juce::SidePanel* lastToggledPanel = nullptr;
    TooltipOnDemand tooltips { *this, 700 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (UIRoot)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UIRoot)
};

} // namespace deduvave
