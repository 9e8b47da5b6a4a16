#include "blocks/value/ValueBlockActions.h"

namespace deduvave
{

void ValueBlockActions::install (InternalPlugin& block, Hooks hooks)
{
    auto actions = std::make_unique<InternalPlugin::CustomActions> (block);
    actions->labelWithName = hooks.showNameInLabel;

    if (hooks.label)
        actions->labelHook = std::move (hooks.label);
    if (hooks.altClick)
        actions->mouseDownHook = [fn = std::move (hooks.altClick)] (const juce::MouseEvent&) { fn(); };
    if (hooks.altDrag)
        actions->dragHook = std::move (hooks.altDrag);
    if (hooks.doubleClick)
        actions->doubleClickHook = std::move (hooks.doubleClick);
    if (hooks.altDoubleClick)
        actions->altDoubleClickHook = [fn = std::move (hooks.altDoubleClick)] (const juce::MouseEvent&) { fn(); };
    if (hooks.refreshPorts)
        actions->portsHook = std::move (hooks.refreshPorts);

    block.replaceCustomActions (std::move (actions));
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
