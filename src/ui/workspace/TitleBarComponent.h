#pragma once

#include "document/GraphHolderDocument.h"
#include "look/ShapeButton.h"

#include <functional>

namespace deduvave
{

/** What the current tab shows; the tab area passes it to TitleBarComponent::setMode. */
enum class TabContentType { structure = 0, editor = 1, multiEditor = 2 };

/** The strip across the top of the workspace: on the left the controls of a multi-editor
    tab (lock, editor list, "Add", "Remove"), then the transport (play, stop, tempo, metre),
    and on the right "MIDI Panic", "Settings", "Plugins" and "Blocks".

    The transport edits the document properties "bpm", "timeSigN" and "timeSigD" (written
    directly, without a change message) and hands them to the player; "MIDI Panic" sends all
    notes off through the graph. What lies outside the document (side panel, dialogs, the
    multi-editor tab) is reached through the hooks the workspace fills; an empty hook does
    nothing. Register the title bar as a change listener of the document. Message thread. */
class TitleBarComponent : public juce::Component,
                          public juce::Button::Listener,
                          public juce::ChangeListener
{
public:
    /** Play, stop, tempo and time signature. */
    class TransportBar : public juce::Component,
                         public juce::Button::Listener
    {
    public:
        explicit TransportBar (GraphHolderDocument& document);
        ~TransportBar() override;

        /** Reloads the display and the player's tempo and metre from the document. */
        void transportChanged();

        void buttonClicked (juce::Button*) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void resized() override;

        /** The completion of the numerator and denominator menus (0: dismissed). */
        static void handleMenuModalCallback (int result, juce::Label* label);

        /** The typing rule: clamps the text to 1..400 by its integer part and stores the tempo. */
        void applyTempoText();

        ShapeButton stopButton { "Stop", "Stop" }, playButton { "Play", "Play" };
        juce::Label tempoLabel, tempoCaption, numeratorLabel, slashLabel, denominatorLabel, timingCaption;
        juce::PopupMenu numeratorMenu, denominatorMenu;

    private:
        juce::Point<int> dragStart;
        double tempoAtDragStart = 120.0;
        GraphHolderDocument& document;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
    };

    explicit TitleBarComponent (GraphHolderDocument& document);
    ~TitleBarComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Document changes (and direct calls without a source after a transport write). */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

    /** Rebuilds the editor list of a multi-editor tab (empty for other tabs). */
    void refreshEditors();
    /** Shows the lock button for a multi-editor tab, and the list with "Add" and "Remove"
        while it is unlocked; entering a multi-editor tab rebuilds the list. */
    void setMode (TabContentType type);
    TabContentType getMode() const noexcept     { return mode; }

    // Hooks of the workspace
    std::function<void()> showBlocksPanel;                      ///< "Blocks": the right side panel, never hidden here
    std::function<void()> showDeviceSettings;                   ///< "Settings"
    std::function<void()> showPluginManager;                    ///< "Plugins"
    std::function<void (bool editMode)> setMultiEditorEditMode; ///< the lock: on = edit
    std::function<void (NodeID, juce::Point<int>)> addEditorToTab;
    std::function<void()> removeSelectedEditorFromTab;
    /** Whether the current multi-editor tab shows the node's editor (a frame or an open window). */
    std::function<bool (NodeID)> isEditorShown;
    /** Gives a multi-editor frame its caption ("" when its node is not listed). */
    std::function<void (NodeID, const juce::String&)> setFrameCaption;
    /** The node ids of the frames of the current multi-editor tab. */
    std::function<juce::Array<NodeID>()> getFrameNodes;
    /** Tells the command bar whether processing runs. */
    std::function<void (bool running)> processingStateChanged;

    TransportBar transportBar;
    ShapeButton blocksButton { "Blocks", "Blocks" }, settingsButton { "Settings", "Settings" },
                pluginsButton { "Plugins", "Plugins" }, panicButton { "MIDI Panic", "MIDI Panic" },
                lockButton { "Locked", "Lock\\Unlock" }, removeEditorButton { "Minus", "Remove editor" },
                addEditorButton { "Plus", "Add editor" };
    juce::ComboBox editorsBox;

private:
    GraphHolderDocument& document;
    TabContentType mode = TabContentType::structure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleBarComponent)
};

} // namespace deduvave
