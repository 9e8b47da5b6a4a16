#pragma once

#include <juce_events/juce_events.h>

namespace deduvave
{

class PropertyListBuilder;
class WithProperties;

/** Something whose settings the properties side panel shows as inspector rows. Message thread. */
class PropertyComponentsExposer : public juce::ChangeBroadcaster
{
public:
    explicit PropertyComponentsExposer (const juce::String& name);
    ~PropertyComponentsExposer() override;

    /** Adds the inspector rows editing `target` to the builder. Default: none. */
    virtual void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target);

    /** The display name given at construction (a block passes its name). */
    const juce::String& getExposerName() const noexcept           { return exposerName; }

    /** A second, free text shown with the rows; empty unless set. */
    const juce::String& getExposerDescription() const noexcept    { return exposerDescription; }
    void setExposerDescription (const juce::String& text)         { exposerDescription = text; }

private:
    juce::String exposerName;
    juce::String exposerDescription;

    JUCE_DECLARE_NON_COPYABLE (PropertyComponentsExposer)
};

} // namespace deduvave
