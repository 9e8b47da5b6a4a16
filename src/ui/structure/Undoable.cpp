/*
 * Moves the project between snapshots through StructureEdits, which does all the reading and
 * restoring. The first perform of each action records the macro level on show, and a later one
 * restores `after` and then brings that level back.
 */
#include "ui/structure/Undoable.h"
#include "ui/structure/StructureEdits.h"

namespace deduvave::Undoable
{

namespace
{
    // The level an action belongs to: fixed at its first perform, shown again on a redo.
    void enterLevel (StructureEdits& edits, juce::int64& level)
    {
        // The 32-bit uid is kept in 64 bits, so no real level can equal the -1 that means unset.
        if (level < 0)
            level = (juce::int64) edits.getCurrentMacro().uid;
        else
            edits.showLevel (NodeID ((juce::uint32) level));
    }
}

Action::Action (StructureEdits& e, std::function<void()> op)
    : edits (e), operation (std::move (op))
{
}

bool Action::perform()
{
    if (after != nullptr)
    {
        edits.restore (after);
        enterLevel (edits, level);
        return true;
    }

    enterLevel (edits, level);
    before = edits.createSnapshot();

    if (operation != nullptr)
        operation();

    edits.editFinished();
    return true;
}

bool Action::undo()
{
    if (before == nullptr)
        return false;

    // Taken afresh at each undo and before the restore, which would otherwise replace the very
    // state a redo has to bring back.
    after = edits.createSnapshot();
    edits.restore (before);
    return true;
}

StateAction::StateAction (StructureEdits& e, std::shared_ptr<const ProjectSnapshot> b, std::shared_ptr<const ProjectSnapshot> a)
    : edits (e), before (std::move (b)), after (std::move (a))
{
    jassert (before != nullptr && after != nullptr);
}

bool StateAction::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        enterLevel (edits, level);
        return true;
    }

    edits.restore (after);
    enterLevel (edits, level);
    return true;
}

bool StateAction::undo()
{
    edits.restore (before);
    return true;
}

} // namespace deduvave::Undoable
