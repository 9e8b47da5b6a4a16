/*
 * Shows the level's name and routes its stored values. No level is remembered here: each property
 * call asks the edits for the current macro, then uses that node or, at the top, the document. The
 * label changes only when updateLabel is called, so it has to be called after a level change.
 */
#include "ui/structure/ShownLevel.h"

#include "document/GraphHolderDocument.h"
#include "look/ColourContrast.h"
#include "ui/structure/StructureEdits.h"

namespace deduvave
{

ShownLevel::ShownLevel (GraphHolderDocument& doc, StructureEdits& e)
    : document (doc), edits (e)
{
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // A faint white as the canvas's own mark, as faint as still reads on this theme's canvas.
    const auto canvasColour = label.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).withAlpha (1.0f);
    // The alpha 0x4c is 76 of 255, about 30 % white. It is mixed into the opaque canvas colour
    // first, so that the contrast is judged on the colour really seen.
    label.setColour (juce::Label::textColourId,
                     ColourContrast::readableOn (canvasColour.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x4c)),
                                                 canvasColour, ColourContrast::smallTextColourContrast));
    label.setText ("Top", juce::dontSendNotification);
    label.setFont (juce::Font (12.0f));
}

void ShownLevel::updateLabel()
{
    label.setText (edits.getLevelLabel(), juce::dontSendNotification);
}

void ShownLevel::setProperty (const juce::String& key, const juce::var& value)
{
    if (const auto macro = edits.getCurrentMacro(); macro.isValid())
    {
        // If the macro is gone the value is dropped, so that it does not overwrite the top level's
        // geometry.
        if (auto* node = document.getGraph().getNodeForId (macro))
            node->setProperty (key, value, false);
        return;
    }
    document.properties.set (key, value);
}

juce::var ShownLevel::getProperty (const juce::String& key) const
{
    if (const auto macro = edits.getCurrentMacro(); macro.isValid())
    {
        if (auto* node = document.getGraph().getNodeForId (macro))
            return node->getProperty (key, 0);
        return 0;
    }
    return document.properties.getWithDefault (key, 0);
}

} // namespace deduvave
