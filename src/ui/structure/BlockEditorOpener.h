#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "document/PluginGUIType.h"

namespace deduvave
{

class ProcessingBlockComponent;

/** Where a block's editor shows: in a window, or docked in a tab of the workspace.

    The block decides; the document makes the windows and the docked editors, and the workspace
    docks an editor when it hears the canvas's change message with the node in the document's
    list of tab requests. Owned by its ProcessingBlockComponent. Message thread. */
class BlockEditorOpener
{
public:
    explicit BlockEditorOpener (ProcessingBlockComponent& block);

    /** Shows the editor of that kind in a window, or docked when `inWindow` is false and the
        workspace has tabs. */
    void showWindow (PluginGUIType kind, bool inWindow);
    /** The edit button and the double click: the editor where the user wants it (a Macro is
        entered instead); `toggle` takes a docked editor out to a window. */
    void showEditor (bool windowPreferred, bool toggle);
    void detachEditorToWindow();
    /** The message "attach_<node id>": the window of this block gives its editor to a tab. */
    void handleAttach (const juce::String& message);

private:
    ProcessingBlockComponent& block;

    JUCE_DECLARE_NON_COPYABLE (BlockEditorOpener)
};

} // namespace deduvave
