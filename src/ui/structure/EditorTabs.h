#pragma once

#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

/** What a block needs to know of the workspace's tabs to decide where its editor shows: the
    tab area lives above the canvas, so the canvas sees it only through this. Message thread. */
class EditorTabs
{
public:
    virtual ~EditorTabs() = default;

    /** The tab index (1 and above) of the plain editor tab showing the node's editor; -1 when
        no plain tab shows it. */
    virtual int findEditorTab (NodeID nodeId) const = 0;

    /** Whether any multi-editor tab frames the node's editor. */
    virtual bool containsMultiEditorTabFor (NodeID nodeId) const = 0;

    /** Closes a tab (never the structure tab); -1 is the current one. With release, editors no
        other tab shows are given back to the document. */
    virtual void closeTab (int tabIndex, bool releaseEditors) = 0;
};

} // namespace deduvave
