#pragma once

#include "look/FocusCaretTextEditor.h"
#include "look/ShapeButton.h"
#include "inspector/PropertyComponentsExposer.h"
#include "ui/workspace/PluginListBoxModel.h"
#include "ui/workspace/PresetsListModel.h"

namespace deduvave
{

/** The page shown in the right side panel. */
enum class PanelMode { none = 0, blocks = 1, presets = 2, variables = 3, properties = 4 };

/** The content of the workspace's right side panel: three pages chosen by the buttons at its
    top. "Blocks": a search box, the category filters "Internal", "Synths" and "Effects" (at
    most one on) and the block list, from which blocks are dragged onto the canvas and tabs.
    "Presets": a name box, "Add" and the presets list. "Properties": the inspector rows of
    the selected item.

    Items that can show inspector rows (blocks, wires, tabs) register the panel as a change
    listener and send it a message when selected; a message from any other broadcaster (the
    canvas announcing an empty selection) clears the page. Message thread. */
class BlocksPickerPanel : public juce::Component,
                          public juce::ChangeBroadcaster,
                          public juce::TextEditor::Listener,
                          public juce::Button::Listener,
                          public juce::ChangeListener
{
public:
    /** Everything given must outlive the panel. The thumbnails folder is the data folder
        (may be a folder that does not exist: no thumbnails then). */
    BlocksPickerPanel (juce::KnownPluginList& knownPlugins, juce::AudioPluginFormatManager& formatManager,
                       const juce::File& thumbnailsFolder, PresetRecall& presets,
                       juce::ApplicationCommandManager& commandManager);
    ~BlocksPickerPanel() override;

    void setPanelMode (PanelMode);
    PanelMode getPanelMode() const noexcept             { return mode; }
    /** Replaces the properties page's content (null: none). */
    void setEditorComponent (juce::Component*);
    juce::Component* getEditorComponent() const noexcept;

    /** The exposer whose rows are (or would be) shown; null when nothing is selected. */
    PropertyComponentsExposer* getExposer() const noexcept;
    /** Told by an exposer that goes: its rows, which point at it, leave the page. */
    void exposerGoing (PropertyComponentsExposer&);
    /** The tab area: its messages always rebuild the page. */
    PropertyComponentsExposer* tabArea = nullptr;

    void resized() override;
    void lookAndFeelChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;

    /** The "Add" button's rule: a new preset named from the name box (or "Preset <n>"). */
    void addPreset();

    juce::TextButton blocksModeButton { "Blocks" }, presetsModeButton { "Presets" },
                     variablesModeButton { "Variables" }, propertiesModeButton { "Properties" };
    ShapeButton internalFilterButton { "Internal", "Internal" }, synthsFilterButton { "Synths", "Synths" },
                effectsFilterButton { "Effects", "Effects" };
    FocusCaretTextEditor searchBox;
    ListBoxVarHeight blockList;
    std::unique_ptr<PluginListBoxModel> blockListModel;
    juce::ListBox presetsList;
    std::unique_ptr<PresetsListModel> presetsListModel;
    FocusCaretTextEditor newPresetNameBox;
    juce::TextButton addPresetButton { "Add" };

private:
    /** Holds the properties page's content, scrolling it. */
    class ContentViewport : public juce::Component
    {
    public:
        explicit ContentViewport (juce::Component* content)
        {
            viewport.setViewedComponent (content, true);
            viewport.setScrollBarsShown (true, false);
            addAndMakeVisible (viewport);
        }
        void resized() override   { viewport.setBounds (getLocalBounds()); }
        juce::Viewport viewport;
    };

    void showPropertiesOf (PropertyComponentsExposer&);

    PanelMode mode = PanelMode::none;
    PresetRecall& presetRecall;
    juce::ApplicationCommandManager& commandDispatcher;
    std::unique_ptr<ContentViewport> content;
    juce::Array<ShapeButton*> filterButtons;
    PropertyComponentsExposer* exposer = nullptr;
    /** Set when the exposer is a component: its deletion then clears the page's source. */
    juce::Component::SafePointer<juce::Component> exposerComponent;
    bool exposerIsComponent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlocksPickerPanel)
};

} // namespace deduvave
