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
    const auto total = group.updateSize (0, 0, width);
    setSize (width, juce::jmax (parent != nullptr ? parent->getHeight() : 0, total));
}

} // namespace deduvave
