#pragma once

#include "blocks/mapping/MIDIMap.h"
#include "blocks/mapping/PresetBar.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

class MappingItem;

/** The MIDI Map's editor: "Add mapping", the preset box with "Load", "Save" and "Delete", and
    the list of rows (MappingItem), which edit the block's table directly. Opening it reads the
    preset library from the settings. A problem with the table shows below the list.

    Message thread. */
class MIDIMapEditor final : public InternalPluginEditor
{
public:
    explicit MIDIMapEditor (MIDIMap& block);
    ~MIDIMapEditor() override;

    juce::ComboBox& getPresetBox() noexcept  { return presets.box; }
    juce::ListBox& getList() noexcept        { return list; }
    juce::Button& getButton (const juce::String& text);
    /** The row component shown for a table row, or null. */
    MappingItem* getItem (int row);

    void resized() override;

private:
    class MappingListBoxModel;

    void refresh();

    MIDIMap& block;
    std::unique_ptr<MappingListBoxModel> model;
    juce::TextButton addButton { "Add mapping" };
    PresetBar presets;
    juce::ListBox list;
    juce::Label problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIMapEditor)
};

} // namespace deduvave
