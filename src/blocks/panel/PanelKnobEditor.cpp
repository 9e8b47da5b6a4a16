/*
 * Shows the knob block as one slider under a label and swaps that slider when the face changes.
 * The constructor installs a drawn knob first; later property changes reach applyLook, which
 * either adjusts the current control or has applyFace build a new one. A new control knows nothing
 * of the block, so applyFace gives it bounds, drag style, enablement and range each time. The knob
 * colour is kept in the block, where a drawn knob built later finds it.
 */
#include "blocks/panel/PanelKnobEditor.h"

#include "blocks/panel/ImageKnob.h"
#include "blocks/panel/KnobLookAndFeel.h"
#include "formats/PictureFiles.h"
#include "inspector/PropertyListBuilder.h"
#include "look/AssetsStore.h"
#include "look/CustomLookAndFeel.h"

namespace deduvave
{

namespace
{
    /** The slider styles a "DragStyle" may name: the linear, bar and rotary ones. Two- and
        three-value styles hold no single value and are refused. */
    bool isSingleValueStyle (int style) noexcept
    {
        // Relies on the order of JUCE's enum: 0 (LinearHorizontal) to 8 (IncDecButtons) pass, so 7
        // is accepted, while 9, the first two-value style, is refused.
        return style >= juce::Slider::LinearHorizontal && style <= juce::Slider::IncDecButtons;
    }
}

PanelKnobEditor::PanelKnobEditor (PanelKnob& k)
    : PanelValueEditor (k, true),
      knob (k)
{
    // The control goes in before the label, which has to lie over it.
    installControl (makeDrawnKnob());
    addLabel();
    finishCreation (128, 128, "KnobColour", [this] (juce::Colour colour)
    {
        // Stored in the block as well as set on the control, because makeDrawnKnob reads it from
        // there when the face is next drawn.
        knob.knobColour = colour;
        if (control != nullptr)
            control->setColour (juce::Slider::trackColourId, colour);
    });
    resized();
}

PanelKnobEditor::~PanelKnobEditor() = default;

std::unique_ptr<juce::Slider> PanelKnobEditor::makeDrawnKnob()
{
    auto drawn = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // The slider does not own its look-and-feel; the shared instance has to outlive it.
    drawn->setLookAndFeel (KnobLookAndFeel::getInstance());
    drawn->setWantsKeyboardFocus (false);
    drawn->setColour (juce::Slider::trackColourId, knob.knobColour);
    return drawn;
}

ImageKnob* PanelKnobEditor::getImageFace() const noexcept
{
    // Gives null both for the plain drawn slider and when there is no control at all.
    return dynamic_cast<ImageKnob*> (control.get());
}

juce::File PanelKnobEditor::imageFileFor (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    // The slashes after "~" must go, because getChildFile takes a path with a leading slash as
    // absolute and would drop the home folder. "~/faces/a.png" becomes "faces/a.png" below the
    // home folder.
    if (path.startsWithChar ('~'))
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (path.substring (1).trimCharactersAtStart ("/"));
    if (path.startsWithChar ('/'))
        return juce::File (path);
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile (path);
}

// Builds the control that the face text calls for, then brings it in line with the block. A text
// that matches no branch still reaches the common steps at the end, which merely reapply the
// settings to the old control; a failed file read returns before them.
void PanelKnobEditor::applyFace (const juce::String& face)
{
    if (PanelBlock::isFace (face, PanelBlock::defaultFace()))
    {
        installControl (makeDrawnKnob());
    }
    else if (PanelBlock::isFace (face, PanelKnob::fromFileFace))
    {
        // A regular file of bounded size only: a pipe a project names would hold the window
        // for ever, a device never end, a picture stating a huge size eat the memory.
        const auto file = imageFileFor (getProperty ("CustomImagePath").toString());
        auto outcome = juce::Result::ok();
        auto picture = PictureFiles::read (file, outcome);
        if (outcome.failed())
            return;   // nothing, a folder, a pipe, a device or too large: the face stays as it was

        auto image = std::make_unique<ImageKnob> (file.getFileName());
        image->sourceImage = std::move (picture);
        image->frameOrientation = (int) getProperty ("CustomImageOrientation", 0);
        // Frame count and orientation come from the user's properties here, since a plain picture
        // file does not state how its frames are laid out.
        image->frameCount = (int) getProperty ("CustomImageFramesNumber", 128);
        image->applyOpacity ((float) (double) getProperty ("ImageOpacity", 1.0));
        installControl (std::move (image));
    }
    else if (auto* store = AssetsStore::getInstance())
    {
        if (auto* asset = store->findImage (face))
        {
            auto image = std::make_unique<ImageKnob> (asset->name);
            image->sourceImage = AssetsStore::loadImage (*asset);
            // A built-in strip brings its own orientation and frame count, so the two custom
            // properties have no effect on it.
            image->frameOrientation = (int) asset->orientation;
            image->frameCount = asset->frames;
            image->applyOpacity ((float) (double) getProperty ("ImageOpacity", 1.0));
            installControl (std::move (image));
        }
    }

    if (control == nullptr)
        return;

    // A newly added child would lie in front of the label and hide its text.
    control->toBack();
    control->setBounds (getLocalBounds());
    // A number outside the accepted styles is ignored, and the control keeps the style it already
    // has.
    if (const auto style = (int) getProperty ("DragStyle", 7); isSingleValueStyle (style))
        control->setSliderStyle ((juce::Slider::SliderStyle) style);
    control->setEnabled ((bool) getProperty ("Touchable", true));
    applyBlockRange();
    control->repaint();
}

void PanelKnobEditor::applyLook (const juce::String& name, const juce::var& value)
{
    if (name == "KnobColour")
    {
        knob.knobColour = juce::Colour::fromString (value.toString());
        if (control != nullptr)
            control->setColour (juce::Slider::trackColourId, knob.knobColour);
        refreshLabelColour();
    }
    else if (name == "MaskColour")
    {
        // The mask is the label's background, so it tints the whole face beneath the text.
        label.setColour (juce::Label::backgroundColourId, juce::Colour::fromString (value.toString()));
        repaint();
    }
    else if (name == "BackColour")
    {
        setBackdrop (juce::Colour::fromString (value.toString()));
        refreshLabelColour();
        repaint();
    }
    else if (name == "Touchable")
    {
        if (control != nullptr)
            control->setEnabled ((bool) value);
    }
    else if (name == "DragStyle")
    {
        if (const auto style = (int) value; control != nullptr && isSingleValueStyle (style))
            control->setSliderStyle ((juce::Slider::SliderStyle) style);
    }
    else if (name == "ImageOpacity")
    {
        // Does nothing while the knob is drawn. The value is not lost: applyFace reads the
        // property again when it builds the next image.
        if (auto* image = getImageFace())
            image->applyOpacity ((float) (double) value);
    }
    else if (name == "CustomImagePath" || name == "CustomImageOrientation" || name == "CustomImageFramesNumber")
    {
        // While another face is shown these values only stay stored, to be read once "FaceStyle"
        // selects the file. With the file face active, each change reads the picture again.
        if (PanelBlock::isFace (getProperty ("FaceStyle").toString(), PanelKnob::fromFileFace))
            applyFace (PanelKnob::fromFileFace);
    }
    else if (name == "FaceStyle")
    {
        applyFace (value.toString());
        // Must follow applyFace, because the label colour depends on whether the face is now an
        // image.
        refreshLabelColour();
    }
}

void PanelKnobEditor::refreshLabelColour()
{
    // The text lies on the drawn knob's disc, and round it on what lies behind the knob.
    const auto behind = CustomLookAndFeel::backdropOf (*this);
    // An image's pixels are not examined: only the backdrop counts for it, while a drawn knob adds
    // its dimmed colour over that backdrop.
    const auto face = getImageFace() == nullptr ? behind.overlaidWith (KnobLookAndFeel::dimColourOf (knob.knobColour)) : behind;
    label.setColour (juce::Label::textColourId, readableLabelColour (knob.knobColour, true, face, behind));
}

void PanelKnobEditor::paint (juce::Graphics& g)
{
    fillBackground (g, getProperty ("BackColour").toString());
}

void PanelKnobEditor::resized()
{
    label.setBounds (getLocalBounds());
    if (control == nullptr)
        return;

    control->setBounds (getLocalBounds());
    const auto style = control->getSliderStyle();
    // Only the bar styles turn with the shape: 200 by 50 gives a horizontal bar, 128 by 128 a
    // vertical one. Rotary and plain linear styles stay as chosen.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
        control->setSliderStyle (getWidth() > getHeight() ? juce::Slider::LinearBar : juce::Slider::LinearBarVertical);
}

} // namespace deduvave
