#pragma once

#include "blocks/mapping/MIDIController.h"
#include "blocks/mapping/PresetBar.h"
#include "blocks/mapping/SurfaceControl.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** The MIDI Controller's editor: the surface and, behind the "Edit" toggle, two modes. In play
    mode the controls send MIDI and the toolbar loads, saves and removes named layouts. In edit
    mode controls are added ("Fader", "Knob", "Momentary button", "Toggle button"), selected,
    dragged, resized, coloured and deleted (also with Delete or Backspace), and the selected
    one's settings are edited in the property row. Every 50 ms the MIDI that reached the block
    moves the controls, without sending anything.

    Message thread. */
class MIDIControllerEditor final : public InternalPluginEditor,
                                   private juce::Timer
{
public:
    explicit MIDIControllerEditor (MIDIController& block);
    ~MIDIControllerEditor() override;

    /** Adds a control of a kind (the "Add" menu's choice) and selects it. */
    void addControl (int kind);
    /** Deletes the selected control ("Delete"); false when none is selected. */
    bool deleteSelected();
    void clearControls();

    void setEditMode (bool edit);
    bool isEditMode() const noexcept { return editButton.getToggleState(); }

    SurfaceControl* getSelected() const;
    const juce::OwnedArray<SurfaceControl>& getControls() const noexcept { return controls; }
    juce::Component& getSurface() noexcept { return surface; }

    /** The toolbar's parts by their texts ("Ch:" and the like name the field beside them). */
    juce::Button& getButton (const juce::String& text);
    juce::TextEditor& getField (const juce::String& label);
    juce::ComboBox& getTypeBox() noexcept   { return typeBox; }
    juce::ComboBox& getLayoutBox() noexcept { return layouts.box; }

    /** Applies the incoming MIDI now (the timer does it every 50 ms). */
    void applyIncoming();

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    /** The surface: a press outside any control deselects. */
    class Surface final : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override { if (onBackgroundPressed) onBackgroundPressed(); }
        std::function<void()> onBackgroundPressed;
        bool useGrid = false;
    };

    SurfaceControl& makeControl (const LayoutItem& item);
    void select (SurfaceControl* control);
    void showSelection();
    bool loadLayout (const juce::String& name);
    void saveLayout (const juce::String& name);
    void timerCallback() override { applyIncoming(); }

    MIDIController& block;
    juce::ComponentDragger dragger;
    juce::OwnedArray<SurfaceControl> controls;
    Surface surface;

    juce::TextButton editButton { "Edit" }, addButton { "Add" }, deleteButton { "Delete" }, clearButton { "Clear" },
                     colourButton { "Set colour" };
    juce::ToggleButton gridButton { "Use grid" }, showLabelButton { "Show label" }, showValueButton { "Show value" };
    juce::ComboBox typeBox;
    juce::TextEditor channelField, numberField, labelField, minField, maxField;
    juce::Label channelLabel { {}, "Ch:" }, numberLabel { {}, "Num:" }, labelLabel { {}, "Label:" },
                minLabel { {}, "Min value:" }, maxLabel { {}, "Max value:" };
    PresetBar layouts;
    bool showing = false;   // the property row is being filled from the selection

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIControllerEditor)
};

} // namespace deduvave
