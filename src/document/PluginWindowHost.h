#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "document/PluginGUIType.h"
#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

/** Where the project document opens and closes the editor windows of its nodes.

    The document decides when a window is to be reopened or closed (loading, restoring a
    preset or an undo snapshot, replacing the project); the windows themselves live behind
    this seam, so the document can be tested without them. Its warnings and its question
    about a file's scripts go through here too. Message thread. */
class PluginWindowHost
{
public:
    virtual ~PluginWindowHost() = default;

    /** The node's open window of that kind, or a newly opened one; null when none can be
        shown (a docked editor of that kind, no processor, a device node). The document sets
        the bounds of a returned window when it reopens one. */
    virtual juce::Component* getOrCreateWindowFor (GraphNode& node, PluginGUIType type) = 0;

    /** Closes the node's docked editor or window of kind "Normal" or "Generic". */
    virtual void removePluginEditor (NodeID nodeId) = 0;

    /** Closes every docked editor and window; true when at least one was open. */
    virtual bool closeAnyOpenPluginWindows (bool flag) = 0;

    /** Presses the close button of the node's first open window of kind "Normal" or "Generic". */
    virtual void closeNormalOrGenericWindowOf (NodeID nodeId) = 0;

    // Docking into the workspace's tabs. A host without tabs docks nothing.

    /** The node's docked editor of that kind, a new one, or null (a window of that kind is
        open, no processor, a device node). The editor stays the host's. */
    virtual juce::AudioProcessorEditor* getOrCreateEditorFor (GraphNode&, PluginGUIType)     { return nullptr; }

    /** The node's docked editor of kind "Normal" or "Generic"; null when it has none. */
    virtual juce::AudioProcessorEditor* findDockedEditor (NodeID) const                 { return nullptr; }

    /** Whether the node has an open window of kind "Normal" or "Generic". */
    virtual bool hasNormalOrGenericWindow (NodeID) const                                 { return false; }

    /** Closes the node's first open window of kind "Normal" or "Generic" but keeps its editor
        for a tab; false when there is no such window. */
    virtual bool closeWindowKeepingEditor (NodeID)                                       { return false; }

    /** The nodes of every open window, then of every docked editor, in their order. */
    virtual juce::Array<NodeID> getNodesWithEditors() const                              { return {}; }

    // What the document tells or asks the user: it opens no window of its own.

    /** Shows a warning (a file that did not open, what a save left out, a block not made). */
    virtual void showAlert (const juce::String& title, const juce::String& message) = 0;

    /** Asks whether the scripts of the file named may run; the answer comes through the
        callback, later or never (then they stay stopped). */
    virtual void askToTrustScripts (const juce::String& fileName, std::function<void (bool trust)> answer) = 0;
};

} // namespace deduvave
