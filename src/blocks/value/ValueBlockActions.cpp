#include "blocks/value/ValueBlockActions.h"

namespace deduvave
{

void ValueBlockActions::install (InternalPlugin& block, Hooks hooks)
{
    // The hooks go into the block's own actions, made with it: a second object (with its flag
    // record) made and dropped for every block of a project bought nothing.
    auto& actions = block.getCustomActions();
    actions.labelWithName = hooks.showNameInLabel;

    if (hooks.label)
        actions.labelHook = std::move (hooks.label);
    if (hooks.altClick)
        actions.mouseDownHook = std::move (hooks.altClick);
    if (hooks.altDrag)
        actions.dragHook = std::move (hooks.altDrag);
    if (hooks.doubleClick)
        actions.doubleClickHook = std::move (hooks.doubleClick);
    if (hooks.altDoubleClick)
        actions.altDoubleClickHook = std::move (hooks.altDoubleClick);
    if (hooks.refreshPorts)
        actions.portsHook = std::move (hooks.refreshPorts);
}

void ValueBlockActions::requestPinChange (InternalPlugin& block)
{
    auto& actions = block.getCustomActions();
    actions.portsRequest = true;      // the pin named below, if any, is an input
    actions.portsArgument = {};
    actions.sendActionNow ("refreshPorts");
}

void ValueBlockActions::pinChangeDone (InternalPlugin& block)
{
    block.getCustomActions().sendActionNow ("postRefreshPorts");
}

} // namespace deduvave
