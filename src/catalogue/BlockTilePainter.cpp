/*
 * Draws the small picture of a block type: a grey upper part, a coloured strip below, the name and
 * an icon. Width, position, strip colour and icon key come from separate functions, and paint()
 * calls those same functions, so callers that measure a tile get the geometry that is drawn.
 * Colour and icon depend on both the name and the category, looked up through the catalogue.
 */
#include "catalogue/BlockTilePainter.h"
#include "catalogue/BlockRoles.h"
#include "catalogue/BlockCatalogue.h"
#include "engine/types/BlockCategories.h"
#include "look/IconFactory.h"

namespace deduvave
{

juce::Font BlockTilePainter::getFont()
{
    return juce::Font (13.0f);
}

int BlockTilePainter::getTileWidth (const juce::String& name)
{
    // The width is rounded up so that a fraction of a pixel does not squeeze the text, then capped
    // at maxNameWidth.
    const int w = juce::jmin (maxNameWidth, (int) std::ceil (getFont().getStringWidthFloat (name)));
    // The 32 pixels are the 28 left of the name in paint() plus 4 on its right. paint() subtracts
    // the same 32 to get the name's width back, so the numbers must change together.
    return w + 32;
}

int BlockTilePainter::getTileX (const juce::String& name, const juce::Rectangle<int>& bounds, bool centred)
{
    const int tileW = getTileWidth (name);
    // In bounds at x = 0 and 200 wide, a 100 pixel tile starts at 50 when centred and at 100
    // otherwise, flush with the right edge.
    return centred ? bounds.getX() + (bounds.getWidth() - tileW) / 2
                   : bounds.getX() + bounds.getWidth() - tileW;
}

juce::Colour BlockTilePainter::getStripColour (const juce::String& name, const juce::String& category)
{
    return juce::Colour (BlockCategories::startingArgb (category, BlockRoles::ofType (name)));
}

juce::String BlockTilePainter::getIconKey (const juce::String& name, const juce::String& category)
{
    // An icon given by the category wins over the type's own; the catalogue is asked only when the
    // category has none.
    if (const auto icon = BlockCategories::iconOf (category); icon.isNotEmpty())
        return icon;

    const auto* row = BlockCatalogue::findRow (name);
    return row != nullptr ? juce::String (row->iconKey) : juce::String();
}

void BlockTilePainter::paint (juce::Graphics& g, const juce::String& name, const juce::Rectangle<int>& bounds,
                              const juce::String& category, bool centred)
{
    const auto font = getFont();
    g.setFont (font);

    const int tileW = getTileWidth (name);
    const int nameW = tileW - 32;
    const int left = getTileX (name, bounds, centred);
    const float x = (float) left, y = (float) bounds.getY();
    // Three pixels at the bottom of the bounds stay free.
    const float h = (float) (bounds.getHeight() - 3);

    juce::Path upper;
    upper.addRoundedRectangle (x, y, (float) tileW, 2.0f * h / 3.0f, 4.0f, 4.0f, true, true, false, false);
    g.setColour (juce::Colour::fromString ("#ff999999"));
    g.fillPath (upper);

    juce::Path lower;
    // The strip starts one pixel below the upper part and is one pixel shorter than a third, so
    // both end within h. With h = 45 the upper part covers 0 to 30 and the strip 31 to 45.
    lower.addRoundedRectangle (x, y + 2.0f * h / 3.0f + 1.0f, (float) tileW, h / 3.0f - 1.0f,
                               4.0f, 4.0f, false, false, true, true);
    g.setColour (getStripColour (name, category));
    g.fillPath (lower);

    g.setColour (juce::Colours::black);
    // One line at most; a name wider than the cap has to be shortened to fit in nameW.
    g.drawFittedText (name, juce::Rectangle<int> (left + 28, (int) (y + 13.0f), nameW, 13),
                      juce::Justification::centredLeft, 1, 0.0f);

    IconFactory::init();
    const auto it = IconFactory::icons.find (getIconKey (name, category));

    // Without an icon for the key the tile is still complete apart from the picture.
    if (it != IconFactory::icons.end() && it->second != nullptr)
    {
        // The drawable is shared: put its transform back so other users see it unchanged.
        auto& icon = *it->second;
        const auto previous = icon.getTransform();
        // stretchToFit fills the square in both directions, so a drawable that is not square loses
        // its proportions. The move to the tile's corner is left to the transform passed to
        // draw().
        icon.setTransformToFit ({ 0.0f, 0.0f, (float) iconSize, (float) iconSize },
                                juce::RectanglePlacement::stretchToFit);
        icon.draw (g, 1.0f, juce::AffineTransform::translation (x + 4.0f, y + 4.0f));
        icon.setTransform (previous);
    }
}

} // namespace deduvave
