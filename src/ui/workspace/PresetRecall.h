#pragma once

#include "document/GraphHolderDocument.h"

#include <functional>

namespace deduvave
{

/** Stores the project's current state as a preset and recalls presets: the whole graph with
    its blocks, wires and states, the tab layout, tempo, metre, window bounds and the
    transport's playing state. A recall turns the live graph into the stored one in place,
    so blocks present in both keep running.

    The workspace fills the hooks for what it owns (tabs, window, title bar); each may stay
    empty. Message thread, except loadPreset(), which any thread may call: from another
    thread the recall is posted to the message thread and the call returns at once. */
class PresetRecall : private juce::Timer
{
public:
    using PresetElement = GraphHolderDocument::PresetsModel::PresetElement;

    explicit PresetRecall (GraphHolderDocument& document);
    ~PresetRecall() override;

    /** Index < 0: appends a new preset; inside the list with `insert`: inserts one there;
        inside without `insert`: replaces that preset's name and content, keeping its uuid
        and preload flags; at or beyond the end: nothing (false). Sends no change message. */
    bool savePreset (const juce::String& name, int index, bool insert);

    /** Recalls the preset at the index (outside the list: nothing). Once the graph has been
        rebuilt, every internal block's onLoad runs, the preset's playing state is applied and
        `refreshTitleBar` runs, all on the message thread. */
    void loadPreset (int index);

    /** The preset last saved or recalled here (null after a delete or when it is gone). */
    PresetElement* getCurrentPreset() const;
    void clearCurrentPreset()                                  { currentUuid = {}; }

    /** Removes the presets at the given rows, dropping the blocks kept in advance for them. */
    void deletePresets (const juce::SparseSet<int>& rows);

    // Hooks of the workspace
    std::function<void (juce::XmlElement& tabsXml)> writeTabs;   ///< fills the kept "TABS" element before a save
    std::function<void()> clearTabs;                             ///< closes every tab but the structure tab
    std::function<void (const juce::XmlElement& tabsXml)> restoreTabs;
    std::function<void()> restoreWindowBounds;                   ///< from the property "windowBounds"
    std::function<void()> afterRestore;                          ///< menus, title bar lock off
    std::function<void()> refreshTitleBar;

    GraphHolderDocument& getDocument() const noexcept          { return document; }

    /** Whether a recall still waits for the graph's rebuild. */
    bool isWaitingForRebuild() const noexcept                  { return isTimerRunning(); }

private:
    void timerCallback() override;
    void finishRecall();

    GraphHolderDocument& document;
    juce::String currentUuid;
    int pendingPlayingStatus = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetRecall)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetRecall)
};

} // namespace deduvave
