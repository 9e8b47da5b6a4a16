#pragma once

#include "inspector/PropertyComponentsExposer.h"
#include "ui/workspace/PropertyGroupComponent.h"

namespace deduvave
{

/** The properties page's content: the inspector rows of one item, built once from its exposer
    (never updated in place: the rows keep their own values current). Inside a viewport it
    takes the viewport's width and scrolls vertically. Message thread. */
class PropertiesComp : public juce::Component
{
public:
    explicit PropertiesComp (PropertyComponentsExposer& exposer);
    ~PropertiesComp() override;

    void resized() override;
    void parentSizeChanged() override;

    PropertyGroupComponent group;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesComp)
};

} // namespace deduvave
