#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <functional>
#include <memory>

#include "engine/graph/GraphConnection.h"

namespace deduvave
{

class ProjectSnapshot;
class StructureEdits;

/** The two kinds of undo step of the structure editor. Both work on whole-project snapshots
    (GraphHolderDocument::createSnapshot), so an undo never reverses an edit by hand: it puts the
    project back as it was, keeping every node whose "uuid" the snapshot names. Steps holding
    the same project share its snapshot.

    A redo never repeats the edit's request: it restores the project as it was just before
    the undo, so a block made again keeps its node ID and uuid, and the steps after it (a
    wire to that block) still find it. Message thread. */
namespace Undoable
{

/** Runs an edit, with a snapshot of the project taken just before. Undo restores that
    snapshot after taking one of the project as the edit left it; redo restores that one. */
class Action : public juce::UndoableAction
{
public:
    Action (StructureEdits& edits, std::function<void()> operation);

    bool perform() override;
    bool undo() override;

private:
    StructureEdits& edits;
    std::function<void()> operation;
    std::shared_ptr<const ProjectSnapshot> before, after;
    juce::int64 level = -1;   // the macro level the edit was made on; -1 until the first perform

    JUCE_DECLARE_NON_COPYABLE (Action)
};

/** An edit that was already made, held as the project before and after it (the macro
    command, a drag). The first perform only fixes its level. */
class StateAction : public juce::UndoableAction
{
public:
    StateAction (StructureEdits& edits, std::shared_ptr<const ProjectSnapshot> before, std::shared_ptr<const ProjectSnapshot> after);

    bool perform() override;
    bool undo() override;

private:
    StructureEdits& edits;
    std::shared_ptr<const ProjectSnapshot> before, after;
    bool skipFirstPerform = true;
    juce::int64 level = -1;

    JUCE_DECLARE_NON_COPYABLE (StateAction)
};

} // namespace Undoable
} // namespace deduvave
