/*
 * Shows the meter's value with a disabled slider, either a plain bar or an image strip, under a
 * label. Look changes arrive in applyLook, which recolours the control or calls rebuildFace to
 * replace it. The control can exist without being shown: rebuildFace detaches it first, and an
 * unknown face leaves it detached. For that reason getFace checks the parent and not just the
 * pointer. Both colours are kept in the block for later bars and for painting.
 */
#include "blocks/panel/PanelMeterEditor.h"

#include "blocks/panel/ImageKnob.h"
#include "blocks/panel/KnobLookAndFeel.h"
#include "inspector/PropertyListBuilder.h"
#include "look/AssetsStore.h"
#include "look/CustomLookAndFeel.h"

namespace deduvave
{

PanelMeterEditor::PanelMeterEditor (PanelMeter& m)
    : PanelValueEditor (m, false),
      meter (m)
{
    installControl (makeBar());
    addLabel();
    finishCreation (32, 256, "MainColour", [this] (juce::Colour colour)
    {
        meter.mainColour = colour;
        if (auto* face = getFace())
            face->setColour (juce::Slider::trackColourId, colour);
    });
}

PanelMeterEditor::~PanelMeterEditor() = default;

std::unique_ptr<juce::Slider> PanelMeterEditor::makeBar()
{
    auto bar = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar->setColour (juce::Slider::trackColourId, meter.mainColour);
    // The meter only displays, so the slider must not react to the mouse.
    bar->setEnabled (false);
    return bar;
}

juce::Slider* PanelMeterEditor::getFace() const noexcept
{
    // After an unknown face text the old control is still held but has no parent, so this returns
    // null although the pointer is set.
    return control != nullptr && control->getParentComponent() == this ? control.get() : nullptr;
}

ImageKnob* PanelMeterEditor::getImageFace() const noexcept
{
    return dynamic_cast<ImageKnob*> (getFace());
}

void PanelMeterEditor::rebuildFace (const juce::String& face)
{
    // Removing the child only takes it off the screen; it does not delete it.
    if (control != nullptr)
        removeChildComponent (control.get());   // still ours until a new face replaces it

    if (PanelBlock::isFace (face, PanelBlock::defaultFace()))
    {
        installControl (makeBar());
    }
    else if (auto* asset = AssetsStore::getInstance() != nullptr ? AssetsStore::getInstance()->findImage (face) : nullptr)
    {
        auto image = std::make_unique<ImageKnob> (asset->name);
        image->setLookAndFeel (KnobLookAndFeel::getInstance());
        image->sourceImage = AssetsStore::loadImage (*asset);
        // Meter strips are read as 128 frames stacked vertically whatever the asset states, unlike
        // the knob, which uses the asset's own numbers.
        image->frameCount = 128;
        image->frameOrientation = Vertical;
        image->applyOpacity ((float) (double) getProperty ("ImageOpacity", 1.0));
        installControl (std::move (image));
    }
    else
    {
        return;   // no face until the face changes again
    }

    control->toBack();
    // Gives the new control its bounds and bar direction, which would otherwise wait for the next
    // change of size.
    resized();
    // The image face has not been disabled yet; makeBar has already done it for the bar.
    control->setEnabled (false);
    applyBlockRange();
}

void PanelMeterEditor::applyLook (const juce::String& name, const juce::var& value)
{
    if (name == "MainColour")
    {
        meter.mainColour = juce::Colour::fromString (value.toString());
        if (control != nullptr)
            control->setColour (juce::Slider::trackColourId, meter.mainColour);
        refreshLabelColour();
    }
    else if (name == "BackColour")
    {
        meter.backColour = juce::Colour::fromString (value.toString());
        setBackdrop (meter.backColour);
        refreshLabelColour();
        repaint();
    }
    else if (name == "FaceStyle")
    {
        rebuildFace (value.toString());
        refreshLabelColour();
    }
    else if (name == "ImageOpacity")
    {
        // Goes to the control directly rather than through getImageFace, so a detached image takes
        // the opacity too.
        if (auto* image = dynamic_cast<ImageKnob*> (control.get()))
            image->applyOpacity ((float) (double) value);
    }
}

void PanelMeterEditor::refreshLabelColour()
{
    // The text lies on the bar's empty part, and on its filled part as the value rises.
    const auto behind = CustomLookAndFeel::backdropOf (*this);
    const auto face = getImageFace() == nullptr ? behind.overlaidWith (CustomLookAndFeel::emptyBarColour (meter.mainColour)) : behind;
    label.setColour (juce::Label::textColourId, readableLabelColour (meter.mainColour, true, face, meter.mainColour));
}

void PanelMeterEditor::paint (juce::Graphics& g)
{
    // A fully transparent colour, the default, needs no fill.
    if (meter.backColour.getAlpha() != 0)
        g.fillAll (meter.backColour);
}

void PanelMeterEditor::resized()
{
    label.setBounds (getLocalBounds());
    if (control == nullptr)
        return;

    control->setBounds (getLocalBounds());
    // Applied whatever style was set before: 32 by 256 gives a vertical bar, and so does a square.
    control->setSliderStyle (getWidth() > getHeight() ? juce::Slider::LinearBar : juce::Slider::LinearBarVertical);
}

} // namespace deduvave
