#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave
{

class PropertyListBuilder;
class WithProperties;

/** Something whose settings the properties side panel shows as inspector rows. Message thread.

    A block with rows of its own is one through its family's base (the engine's blocks draw
    nothing); the canvas and the editors find its rows by a cast from the processor. An exposer
    that asks the panel to show it (a canvas item, an editor) is also a juce::ChangeBroadcaster,
    which the panel listens to; blocks are not: a broadcaster is a heap piece of its own, and a
    project holds thousands of blocks that never announce. */
class PropertyComponentsExposer
{
public:
    /** A block's rows need no name of their own: the panel names them by their canvas item or
        editor. */
    PropertyComponentsExposer() = default;
    explicit PropertyComponentsExposer (const juce::String& name);
    virtual ~PropertyComponentsExposer();

    /** Adds the inspector rows editing `target` to the builder. Default: none. */
    virtual void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target);

    /** Adds a processor's own rows, bound to the target (the processor when null): those of a
        block whose family gives it rows; any other processor has none. */
    static void addRowsOf (juce::AudioProcessor& processor, PropertyListBuilder& builder, WithProperties* target);

    /** The display name: the one given at construction unless the exposer makes it when asked. */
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
