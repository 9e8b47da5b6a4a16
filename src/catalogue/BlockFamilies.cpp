/*
 * Joins the block families to the rest of the program. makeRegistry() passes one fresh registry
 * through each family in turn and returns it by value, so separate calls share nothing. The shared
 * looks, in contrast, are global instances: installSharedLooks() creates and themes them, and
 * releaseSharedLooks() gives them up again.
 */
#include "catalogue/BlockFamilies.h"

#include "blocks/audio/AudioBlocks.h"
#include "blocks/curve_monitor/CurveMonitorBlocks.h"
#include "blocks/expression/ExpressionBlocks.h"
#include "blocks/lua/LuaBlocks.h"
#include "blocks/macro/MacroBlocks.h"
#include "blocks/mapping/MappingBlocks.h"
#include "blocks/midi/MidiBlocks.h"
#include "blocks/midi/SimpleToggleButton.h"
#include "blocks/midi/VerticalToggleButton.h"
#include "blocks/panel/PanelBlocks.h"
#include "blocks/timing/TimingBlocks.h"
#include "blocks/value/ValueBlocks.h"

namespace deduvave
{

BlockTypeRegistry BlockFamilies::makeRegistry()
{
    BlockTypeRegistry registry;
    AudioBlocks::registerTypes (registry);
    CurveMonitorBlocks::registerTypes (registry);
    ExpressionBlocks::registerTypes (registry);
    LuaBlocks::registerTypes (registry);
    MidiBlocks::registerTypes (registry);
    MacroBlocks::registerTypes (registry);
    MappingBlocks::registerTypes (registry);
    PanelBlocks::registerTypes (registry);
    TimingBlocks::registerTypes (registry);
    ValueBlocks::registerTypes (registry);
    return registry;
}

void BlockFamilies::installSharedLooks (int themeId, juce::ApplicationProperties& settings)
{
    // For both toggle button looks, create() comes before getInstance(), whose result is
    // dereferenced without a null check. The theme is then set on the instance just made, before
    // the panel family installs its own looks.
    VerticalToggleButton::create();
    VerticalToggleButton::getInstance()->setTheme (themeId, settings);
    SimpleToggleButton::create();
    SimpleToggleButton::getInstance()->setTheme (themeId, settings);
    PanelBlocks::installSharedLooks();
}

void BlockFamilies::releaseSharedLooks()
{
    PanelBlocks::releaseSharedLooks();   // the knob look first, as the shared looks are freed in that order
    VerticalToggleButton::releaseSharedInstance();
    SimpleToggleButton::releaseSharedInstance();
}

} // namespace deduvave
