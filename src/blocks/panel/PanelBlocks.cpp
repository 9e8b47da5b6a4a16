#include "blocks/panel/PanelBlocks.h"

#include "blocks/panel/KnobLookAndFeel.h"
#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelMeter.h"
#include "blocks/panel/PanelSlider.h"
#include "engine/BlockTypeRegistry.h"

namespace deduvave
{

void PanelBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<PanelKnob>();
    registry.add<PanelSlider>();
    registry.add<PanelMeter>();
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
