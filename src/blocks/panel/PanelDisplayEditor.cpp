/*
 * Draws the display in layers: the background colour, then the picture, then a label with the
 * text, value and note whose own background serves as the mask. Property changes arrive in
 * onPropertySet(), which updates just the layer concerned. An untiled picture is a child component
 * fitted by resized(). A tiled one goes through two images, a single tile from regenerateTile()
 * and the whole surface from regenerateTiles(), in that order, and paint() draws the second.
 */
#include "blocks/panel/PanelDisplayEditor.h"

#include "look/AssetsStore.h"
#include "look/ColourContrast.h"

namespace deduvave
{

using DisplayNames = PanelDisplay::Names;

PanelDisplayEditor::PanelDisplayEditor (PanelDisplay& d)
    : PanelEditor (d),
      display (d)
{
    addLabel();
    setWantsKeyboardFocus (false);

    // Read before finishCreation(), which deals with the same property and may replace the mark.
    const bool newBackground = getProperty (DisplayNames::colour).toString() == PanelBlock::unchosenColour;
    finishCreation (256, 64, DisplayNames::colour, [this] (juce::Colour c) { display.colour = c; });

    if (getProperty (DisplayNames::textColour).toString() == PanelBlock::unchosenColour)
    {
        // Drawn independently, the pair often does not read: the text's colour then moves
        // towards white or black until it does, and where even those cannot (a background of
        // middle lightness) a background drawn with it moves away from the text's too.
        constexpr auto wanted = ColourContrast::smallTextColourContrast;
        const auto c = ColourContrast::readableOn (PanelBlock::randomOpaqueColour(), display.colour, wanted);
        // Only a background that was still unchosen may be moved; one the user picked stays, even
        // if the contrast falls short.
        if (newBackground && ColourContrast::ratio (c, display.colour) < wanted)
        {
            display.colour = ColourContrast::backgroundFor (c, display.colour, wanted);
            setProperty (DisplayNames::colour, PanelBlock::colourText (display.colour), true);
        }
        display.textColour = c;
        // Storing a real colour removes the mark, so the pair is not drawn again while the
        // property keeps it.
        setProperty (DisplayNames::textColour, PanelBlock::colourText (c), true);
    }

    refreshLabel();
    // The editor is now drawn from a cached image, so a change to anything paint() uses shows only
    // after repaint().
    setBufferedToImage (true);
}

PanelDisplayEditor::~PanelDisplayEditor() = default;

bool PanelDisplayEditor::tiling()
{
    return (int) getProperty (DisplayNames::imageFill) == PanelDisplay::tile;
}

float PanelDisplayEditor::opacity()
{
    return (float) (double) getProperty (DisplayNames::imageOpacity, 1.0);
}

//==============================================================================
void PanelDisplayEditor::refreshLabel()
{
    // The switches are read from the properties: a bound Value may hear of a change after us.
    juce::String t;
    // The parts are joined without a separator: text "Gain ", value 0.5 and note "dB" give "Gain
    // 0.5" with "dB" on a second line. With the note alone the first line is empty.
    if ((bool) getProperty (DisplayNames::showText))
        t << display.text;
    if ((bool) getProperty (DisplayNames::showValue))
        t << PanelDisplay::valueText (display.getCurrentValue());
    if ((bool) getProperty (DisplayNames::showNote))
        t << "\n" << getProperty (DisplayNames::note).toString();

    label.setText (t, juce::dontSendNotification);
}

// The old picture goes first, so the default face, an unknown id or data that cannot be decoded
// all end with no picture.
void PanelDisplayEditor::choosePicture (const juce::String& uuidText)
{
    if (imageDrawable != nullptr)
        removeChildComponent (imageDrawable.get());
    imageDrawable.reset();

    if (PanelBlock::isFace (uuidText, PanelBlock::defaultFace()))
        return;

    const auto* store = AssetsStore::getInstance();
    const auto* asset = store != nullptr ? store->findImage (uuidText) : nullptr;
    const auto* bytes = asset != nullptr ? asset->getEmbedded() : nullptr;
    if (bytes == nullptr || bytes->data == nullptr || bytes->size <= 0)
        return;

    auto drawable = juce::Drawable::createFromImageData (bytes->data, (size_t) bytes->size);
    if (drawable == nullptr)
        return;

    // The copy is the source for tiles and stays free of the alpha and the transform put on
    // imageDrawable. It has to be made before the move, which leaves drawable null.
    tileDrawable = drawable->createCopy();
    imageDrawable = std::move (drawable);
    imageDrawable->setBufferedToImage (true);
    // Added hidden, since the fitting decides below whether the child shows; toBack() then puts it
    // under the label.
    addChildComponent (imageDrawable.get());
    imageDrawable->toBack();

    if (tiling())
    {
        imageDrawable->setVisible (false);
        regenerateTile();
    }
    else
    {
        imageDrawable->setVisible (true);
    }

    imageDrawable->setAlpha (opacity());
    // Finishes either case: it builds the tiled surface from the new tile, or fits the child to
    // the editor.
    resized();
}

void PanelDisplayEditor::regenerateTile()
{
    if (tileDrawable == nullptr)
        return;

    // In a 256 x 64 editor, a 64 x 32 picture at scale 0.5 gives a 32 x 16 tile. At scale 4 it
    // would be 256 x 128, so the image stops at 256 x 64 and holds the upper half, because the
    // drawing below still uses the full scaled size.
    const auto s = (float) (double) getProperty (DisplayNames::tileScale, 1.0);
    const auto scaledW = (float) tileDrawable->getWidth() * s;
    const auto scaledH = (float) tileDrawable->getHeight() * s;

    // Never smaller than 1 x 1, never larger than the editor (a 0-sized editor still gets 1).
    const auto w = juce::jmax (1, juce::jmin ((int) scaledW, getWidth()));
    const auto h = juce::jmax (1, juce::jmin ((int) scaledH, getHeight()));

    tileImage = juce::Image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (tileImage);
    // Drawn at full opacity, because regenerateTiles() applies the property; applying 0.5 in both
    // places would give 0.25.
    tileDrawable->drawWithin (g, { 0.0f, 0.0f, scaledW, scaledH }, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void PanelDisplayEditor::regenerateTiles()
{
    // An editor of no size gets no image: nothing would show, and a 0-sized image is invalid.
    if (getWidth() <= 0 || getHeight() <= 0)
    {
        tiledImage = {};
        return;
    }

    // Starts out transparent, so without a valid tile the background shows through unchanged.
    tiledImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    if (! tileImage.isValid())
        return;

    juce::Graphics g (tiledImage);
    g.setTiledImageFill (tileImage, 0, 0, opacity());
    g.fillAll();
}

//==============================================================================
void PanelDisplayEditor::onPropertySet (const juce::String& name, const juce::var& v)
{
    if (name == DisplayNames::maskColour)
    {
        label.setColour (juce::Label::backgroundColourId, display.maskColour);
        // The label lies over the whole editor, so its background colour tints everything beneath
        // it while its text stays on top.
        label.setColour (juce::Label::textColourId, display.textColour);
    }
    else if (name == DisplayNames::textColour)
    {
        label.setColour (juce::Label::textColourId, display.textColour);
    }
    else if (name == DisplayNames::colour)
    {
        repaint();
    }
    else if (name == DisplayNames::text)
    {
        // Hidden text needs no refresh: switching it on refreshes the label with the current text.
        if ((bool) getProperty (DisplayNames::showText))
            refreshLabel();
    }
    else if (name == DisplayNames::value)
    {
        if ((bool) getProperty (DisplayNames::showValue))
            refreshLabel();
    }
    else if (name == DisplayNames::showText || name == DisplayNames::showValue || name == DisplayNames::showNote
             || name == DisplayNames::note)
    {
        refreshLabel();
    }
    else if (name == DisplayNames::fontSize)
    {
        // Takes the block's limited size and not v, which can still be outside the allowed range
        // here.
        label.setFont (label.getFont().withHeight (display.fontSize));
    }
    else if (name == DisplayNames::image)
    {
        choosePicture (v.toString());
        repaint();
    }
    else if (name == DisplayNames::imageFill)
    {
        // Tiling does not use placement, so the previous one is left in place; any number other
        // than the three tested is handled as tile here.
        const auto mode = (int) v;
        if (mode == PanelDisplay::centred)
            placement = juce::RectanglePlacement::centred;
        else if (mode == PanelDisplay::stretch)
            placement = juce::RectanglePlacement::stretchToFit;
        else if (mode == PanelDisplay::fill)
            placement = juce::RectanglePlacement::fillDestination;
        else
            regenerateTile();

        if (imageDrawable != nullptr)
        {
            // The child is hidden while tiling, as paint() draws the tiled surface in its place.
            // resized() then builds that surface or applies the new placement.
            imageDrawable->setVisible (mode != PanelDisplay::tile);
            resized();
            repaint();
        }
    }
    else if (name == DisplayNames::imageOpacity)
    {
        // The opacity is part of the tiled surface's pixels, so that has to be rebuilt, while the
        // child only needs a new alpha.
        if (tiling())
            regenerateTiles();
        if (imageDrawable != nullptr)
            imageDrawable->setAlpha ((float) (double) v);
        repaint();
    }
    else if (name == DisplayNames::tileScale)
    {
        // In the other fittings the scale has no visible effect; switching to tile makes a new
        // tile with the scale of that moment.
        if (tileDrawable != nullptr && tiling())
        {
            regenerateTile();
            regenerateTiles();
            repaint();
        }
    }
}

void PanelDisplayEditor::paint (juce::Graphics& g)
{
    if (display.colour.getAlpha() != 0)
        g.fillAll (display.colour);

    // The tiled surface of an earlier picture may still exist after the picture was removed;
    // testing imageDrawable keeps it from being drawn.
    if (imageDrawable != nullptr && tiling() && tiledImage.isValid())
        g.drawImageAt (tiledImage, 0, 0);
}

void PanelDisplayEditor::resized()
{
    if (imageDrawable != nullptr)
    {
        if (tiling())
            regenerateTiles();
        else if (getWidth() > 0 && getHeight() > 0)
            imageDrawable->setTransformToFit (getLocalBounds().toFloat(), placement);
    }

    label.setBounds (getLocalBounds());
}

//==============================================================================
void PanelDisplayEditor::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    // Without a target the rows work through this editor and not directly on the block.
    display.createPropertyEditors (builder, target != nullptr ? target : this);
}

} // namespace deduvave
