/*
 * Gives a block's editor window the shared look and a plain background, reports presses on it, and
 * builds the block's inspector rows. With no target given, row edits pass through this editor on
 * their way to the block.
 */
#include "inspector/InternalPluginEditor.h"
#include "look/CustomLookAndFeel.h"

#include "engine/block/InternalPlugin.h"

namespace deduvave
{

InternalPluginEditor::InternalPluginEditor (InternalPlugin& block)
    : juce::AudioProcessorEditor (block),
      EditorWithProperties (&block),
      PropertyComponentsExposer (block.getPluginDescriptionX().name + " Editor")
{
    setLookAndFeel (&getSharedLookAndFeel());
    setResizable (false, false);

    if (! getBounds().isEmpty())
        setResizeLimits (getWidth(), getHeight(), getWidth(), getHeight());
}

InternalPluginEditor::~InternalPluginEditor()
{
    // Lets go of the shared look, which this component uses but does not own.
    setLookAndFeel (nullptr);
}

juce::LookAndFeel& InternalPluginEditor::getSharedLookAndFeel()
{
    return CustomLookAndFeel::getSharedInstance();
}

void InternalPluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
}

void InternalPluginEditor::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

void InternalPluginEditor::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    if (target == nullptr)
    {
        // The repeated call has a non-null target, so this goes one level deep and then reaches
        // addRowsOf() below.
        createPropertyEditors (builder, static_cast<EditorWithProperties*> (this));
        return;
    }

    PropertyComponentsExposer::addRowsOf (processor, builder, target);
}

} // namespace deduvave
