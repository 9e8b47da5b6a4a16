#pragma once

#include "inspector/PropertyListBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The inspector rows of one selected item, in the order the item built them, with room for
    its description above them. A row whose name is wider than half the row (at most 200
    pixels) grows by one preferred height per extra line. Message thread. */
class PropertyGroupComponent : public juce::Component
{
public:
    PropertyGroupComponent (const juce::String& name, const juce::String& description);
    ~PropertyGroupComponent() override;

    /** Takes the builder's rows (deleting the ones shown before). */
    void setProperties (PropertyListBuilder& builder);
    /** Lays the rows out at the width; returns the total height. */
    int updateSize (int x, int y, int width);

    void paint (juce::Graphics&) override;

    const juce::OwnedArray<juce::PropertyComponent>& getRows() const noexcept   { return rows; }

private:
    juce::OwnedArray<juce::PropertyComponent> rows;
    juce::AttributedString description;
    juce::TextLayout descriptionLayout;
    int descriptionTop = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyGroupComponent)
};

} // namespace deduvave
