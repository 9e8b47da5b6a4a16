#pragma once

#include "inspector/EditorWithProperties.h"
#include "inspector/PropertyComponentsExposer.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave
{

class InternalPlugin;

/** Base of every block editor: a plug-in editor of fixed size in the shared look, that views
    and edits its block's properties (EditorWithProperties) and shows the block's inspector
    rows bound through itself (PropertyComponentsExposer, named after the block + " Editor").

    A press on the editor's background sends an asynchronous change message from the exposer.
    Editors react to their block's property changes by overriding onPropertySet, and call
    initProperties() after construction when they show initial values.

    Message thread; the block outlives its editor. */
class InternalPluginEditor : public juce::AudioProcessorEditor,
                             public EditorWithProperties,
                             public PropertyComponentsExposer,
                             public juce::ChangeBroadcaster
{
public:
    explicit InternalPluginEditor (InternalPlugin& block);
    ~InternalPluginEditor() override;

    /** The look every block editor is drawn in. The one place that chooses it. */
    static juce::LookAndFeel& getSharedLookAndFeel();

    /** The window background of the look, darker by 0.4. */
    void paint (juce::Graphics&) override;

    /** Tells the exposer's listeners that the editor's background was clicked. */
    void mouseDown (const juce::MouseEvent&) override;

    /** The block's rows; with a null target they edit through this editor. */
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPluginEditor)
};

} // namespace deduvave
