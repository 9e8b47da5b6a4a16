#pragma once

#include "blocks/mapping/MIDIRecall.h"
#include "blocks/mapping/PresetBar.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** The MIDI Store\Recall's editor: "Send", "Clear", the "Learn" toggle (which follows the
    parameter), the preset box with "Load", "Save" and "Delete", and the list: a header row,
    then one row per entry with its type, channel, number and value, its active switch and
    "Remove". Learned entries show as the block merges them. Problems show below the list.

    Message thread. */
class MIDIRecallEditor final : public InternalPluginEditor,
                               private juce::ChangeListener,
                               private juce::Timer
{
public:
    explicit MIDIRecallEditor (MIDIRecall& block);
    ~MIDIRecallEditor() override;

    juce::ComboBox& getPresetBox() noexcept  { return presets.box; }
    juce::ListBox& getList() noexcept        { return list; }
    juce::Button& getButton (const juce::String& text);
    /** The texts a list row shows (row 0 is the header), empty ones for hidden labels. */
    juce::StringArray getRowTexts (int row);
    /** A list row's active switch and "Remove" button (null for the header). */
    juce::Button* getRowButton (int row, bool remove);

    void resized() override;

private:
    class RecallsListBoxModel;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void refresh();

    MIDIRecall& block;
    std::unique_ptr<RecallsListBoxModel> model;
    juce::TextButton sendButton { "Send" }, clearButton { "Clear" };
    juce::ToggleButton learnButton { "Learn" };
    PresetBar presets;
    juce::ListBox list;
    juce::Label problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIRecallEditor)
};

} // namespace deduvave
