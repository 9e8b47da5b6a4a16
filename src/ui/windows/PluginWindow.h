#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "document/PluginGUIType.h"
#include "ui/windows/ProgramAudioProcessorEditor.h"
#include "engine/graph/GraphNode.h"
#include "look/DocumentWindow.h"

namespace deduvave
{

class PluginWindows;

/** A floating window showing one editor of a node. While it is open, every move and resize
    and the always-on-top button write the node's window keys of its kind, so a saved project
    reopens it where it was. The window keeps its node alive and deletes its editor when it
    closes (or when it is deleted with the editor still in it). Message thread. */
class PluginWindow : public DocumentWindow,
                     public juce::ActionBroadcaster
{
public:
    using ProgramAudioProcessorEditor = deduvave::ProgramAudioProcessorEditor;

    /** Title-bar buttons: minimise, close, always on top, attach as a tab. */
    static constexpr int titleBarButtons = minimiseButton | closeButton | alwaysOnTopButton | attachButton;

    /** Made off the desktop: the owner puts it there once it has its place, size and editor. */
    PluginWindow (PluginWindows& owner, GraphNode::Ptr node, PluginGUIType type);
    ~PluginWindow() override;

    GraphNode& getNode() const noexcept            { return *node; }
    PluginGUIType getType() const noexcept         { return type; }

    float getDesktopScaleFactor() const override   { return 1.0f; }
    /** Never narrower than its title needs (up to maxWidthForTitle): an editor of fixed size
        narrower than that sits centred between margins. */
    void resized() override;
    juce::BorderSize<int> getContentComponentBorder() override;

    /** The most width the window takes on for its title; a longer title is shortened. */
    static constexpr int maxWidthForTitle = 480;
    void moved() override;
    /** Deletes the editor, then closes the window (which deletes it). */
    void closeButtonPressed() override;
    void alwaysOnTopButtonPressed() override;
    /** Asks for the node's editor to be docked: sends "attach_" and the node's ID. */
    void attachButtonPressed() override;

    /** Marks the kind closed on the node and deletes the window. The editor is taken out
        first and handed back to the owner, which keeps it for a tab or deletes it; nothing
        may touch the window after this call. */
    void closeButDontDelete();

    static juce::String getOpenProp (PluginGUIType t)         { return WindowKeys::open (t); }
    static juce::String getLastXProp (PluginGUIType t)        { return WindowKeys::lastX (t); }
    static juce::String getLastYProp (PluginGUIType t)        { return WindowKeys::lastY (t); }
    static juce::String getLastWProp (PluginGUIType t)        { return WindowKeys::lastW (t); }
    static juce::String getLastHProp (PluginGUIType t)        { return WindowKeys::lastH (t); }
    static juce::String getAlwaysOnTopProp (PluginGUIType t)  { return WindowKeys::alwaysOnTop (t); }

private:
    /** The editor when it keeps its own size, else null. */
    juce::AudioProcessorEditor* getFixedSizeEditor() const;
    int getMinimumWidth();

    PluginWindows& owner;
    GraphNode::Ptr node;
    const PluginGUIType type;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};

} // namespace deduvave
