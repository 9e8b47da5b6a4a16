#include "ui/workspace/PropertiesComp.h"

namespace deduvave
{

PropertiesComp::PropertiesComp (PropertyComponentsExposer& exposer)
    : group (exposer.getExposerName(), exposer.getExposerDescription())
{
    addAndMakeVisible (group);
    PropertyListBuilder builder;
    exposer.createPropertyEditors (builder, nullptr);
    group.setProperties (builder);
}

PropertiesComp::~PropertiesComp() = default;

void PropertiesComp::resized()
{
    group.setBounds (getLocalBounds());
}

void PropertiesComp::parentSizeChanged()
{
    auto* parent = getParentComponent();
    const auto width = parent != nullptr ? parent->getWidth()
                                         : juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getWidth();
    // A row's extra lines follow from its width at the previous layout: a first layout (rows
    // still 0 wide) is done twice, so a long name never starts out cut.
    const auto firstLayout = group.getRows().isEmpty() || group.getRows().getFirst()->getWidth() == 0;
    auto total = group.updateSize (0, 0, width);
    if (firstLayout)
        total = group.updateSize (0, 0, width);
    setSize (width, juce::jmax (parent != nullptr ? parent->getHeight() : 0, total));
}

} // namespace deduvave
