#pragma once

#include <juce_events/juce_events.h>

namespace deduvave
{

class PropertyListBuilder;
class WithProperties;

/** Something whose settings the properties side panel shows as inspector rows. Message thread.

    An exposer that asks the panel to show it (a canvas item, an editor) is also a
    juce::ChangeBroadcaster, which the panel listens to; blocks and nodes are not: a broadcaster
    is a heap piece of its own, and a project holds thousands of blocks that never announce. */
class PropertyComponentsExposer
{
public:
    explicit PropertyComponentsExposer (const juce::String& name);
    virtual ~PropertyComponentsExposer();

    /** Adds the inspector rows editing `target` to the builder. Default: none. */
    virtual void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target);

    /** The display name: the one given at construction (a block passes its name) unless the
        exposer makes it when asked. */
    virtual juce::String getExposerName() const                   { return exposerName; }

    /** A second, free text shown with the rows; empty unless set. */
    const juce::String& getExposerDescription() const noexcept    { return exposerDescription; }
    void setExposerDescription (const juce::String& text)         { exposerDescription = text; }

private:
    juce::String exposerName;
    juce::String exposerDescription;

    JUCE_DECLARE_NON_COPYABLE (PropertyComponentsExposer)
};

} // namespace deduvave
