/*
 * Adds the six panel block types to the registry, and holds one counted usage of the knob look
 * between installSharedLooks and releaseSharedLooks, which therefore belong together as a pair.
 */
#include "blocks/panel/PanelBlocks.h"

#include "blocks/panel/KnobLookAndFeel.h"
#include "blocks/panel/PanelButton.h"
#include "blocks/panel/PanelDisplay.h"
#include "blocks/panel/PanelGrid.h"
#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelMeter.h"
#include "blocks/panel/PanelSlider.h"
#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

void PanelBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<PanelKnob>();
    registry.add<PanelSlider>();
    registry.add<PanelMeter>();
    registry.add<PanelButton>();
    registry.add<PanelGrid>();
    registry.add<PanelDisplay>();
}

void PanelBlocks::installSharedLooks()
{
    KnobLookAndFeel::create();
}

void PanelBlocks::releaseSharedLooks()
{
    KnobLookAndFeel::releaseSharedInstance();
}

} // namespace deduvave
