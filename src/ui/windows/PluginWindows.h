#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

#include "document/GraphHolderDocument.h"
#include "ui/windows/PluginEditor.h"
#include "ui/windows/PluginWindow.h"
#include "document/PluginWindowHost.h"

namespace deduvave
{

/** The editors of the project's nodes: floating windows and docked editors, at most one of
    each per node and kind, never both for the same kind.

    Every editor is deleted before its processor: windows and docked records keep their node
    alive, and delete their editor before they let it go. An editor taken out of a window
    without being deleted (docking) is kept here until a tab takes it or its node is closed.
    Message thread. */
class PluginWindows : public PluginWindowHost
{
public:
    /** The document and settings must outlive this; the command manager may be null (then a
        device node's editor opens nothing). */
    PluginWindows (GraphHolderDocument& document, juce::ApplicationProperties& settings,
                   juce::ApplicationCommandManager* commands = nullptr);
    ~PluginWindows() override;

    // PluginWindowHost
    juce::Component* getOrCreateWindowFor (GraphNode& node, PluginGUIType type) override;
    void removePluginEditor (NodeID nodeId) override;
    bool closeAnyOpenPluginWindows (bool flag) override;
    void closeNormalOrGenericWindowOf (NodeID nodeId) override;

    juce::AudioProcessorEditor* getOrCreateEditorFor (GraphNode& node, PluginGUIType type) override;
    juce::AudioProcessorEditor* findDockedEditor (NodeID nodeId) const override;
    bool hasNormalOrGenericWindow (NodeID nodeId) const override;
    bool closeWindowKeepingEditor (NodeID nodeId) override;
    juce::Array<NodeID> getNodesWithEditors() const override;
    /** An asynchronous warning box. */
    void showAlert (const juce::String& title, const juce::String& message) override;
    /** An asynchronous box: "Trust this file" or "Keep them stopped". */
    void askToTrustScripts (const juce::String& fileName, std::function<void (bool trust)> answer) override;

    /** The node's window of that kind, a new one, or null (docked, no processor, device node). */
    PluginWindow* getOrCreatePluginWindow (GraphNode& node, PluginGUIType type);
    /** The node's docked editor of that kind, a new one, or null (a window of that kind is
        open, no processor, device node). */
    PluginEditor* getOrCreateDockedEditor (GraphNode& node, PluginGUIType type);

    /** What the attach button leads to: the node's first "Normal" or "Generic" window closes
        and its editor, the same component, becomes a docked editor. Null when the node already
        has a docked editor or no such window. */
    PluginEditor* dockWindowOf (NodeID nodeId);

    PluginWindow* findWindow (NodeID nodeId, PluginGUIType type) const;
    PluginEditor* findDockedEditor (NodeID nodeId, PluginGUIType type) const;
    int getNumWindows() const noexcept                      { return windows.size(); }
    PluginWindow* getWindow (int index) const noexcept      { return windows[index]; }
    int getNumDockedEditors() const noexcept                { return docked.size(); }
    /** Editors taken out of a window and not yet shown in a tab. */
    int getNumDetachedEditors() const noexcept              { return (int) detached.size(); }

    /** Told when the bus layout window changed a node's buses (and removed its wires), so the
        canvas can rebuild the node's pins. */
    std::function<void (NodeID)> onBusesChanged;

    /** Where the node's block shows on the screen (empty when it does not show), and where
        the main window is: a window without a remembered place opens beside its block, else
        centred on the main window, else centred on the screen; always wholly on the screen. */
    std::function<juce::Rectangle<int> (NodeID)> findBlockOnScreen;
    std::function<juce::Rectangle<int>()> findMainWindowOnScreen;

    /** The main window's command that opens the audio and MIDI devices dialog. */
    static constexpr juce::CommandID devicesCommandId = 0x30200;

    /** Called by a closing window: takes its editor (null when already deleted) and deletes the window. */
    void windowClosing (PluginWindow& window, juce::Component* detachedEditor);

private:
    struct DetachedEditor
    {
        GraphNode::Ptr node;                         // declared first: the editor goes before it
        PluginGUIType type;
        std::unique_ptr<juce::Component> editor;
    };

    /** Where a window of that outer size (frame included) opens when its node remembers no
        place for it. */
    juce::Point<int> firstPlaceFor (GraphNode& node, juce::Rectangle<int> outer) const;

    /** True (and the devices dialog asked for) when the node is an audio or MIDI device node. */
    bool openDevicesInstead (GraphNode& node);
    std::unique_ptr<juce::Component> createEditorFor (GraphNode& node, PluginGUIType type, ProgramAudioProcessorEditor::Form form);
    std::unique_ptr<juce::Component> takeDetached (GraphNode& node, PluginGUIType type);
    void deleteDocked (int index);
    void deleteDetachedOf (NodeID nodeId);

    GraphHolderDocument& document;
    juce::ApplicationProperties& settings;
    juce::ApplicationCommandManager* commands;
    juce::OwnedArray<PluginWindow> windows;
    juce::OwnedArray<PluginEditor> docked;
    std::vector<DetachedEditor> detached;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindows)
};

} // namespace deduvave
