#include "catalogue/BlockTilePainter.h"
#include "catalogue/BlockRoles.h"
#include "catalogue/BlockCatalogue.h"
#include "look/IconFactory.h"

namespace deduvave
{

namespace
{
    const juce::Colour inputColour  = juce::Colour::fromString ("#ff4D6A75");
    const juce::Colour outputColour = juce::Colour::fromString ("#ffC65A3C");

    bool isDeviceCategory (const juce::String& category)
    {
        return category == "MIDI Input" || category == "MIDI Output"
            || category == "Audio Input" || category == "Audio Output" || category == "Parameters";
    }
}

juce::Font BlockTilePainter::getFont()
{
    return juce::Font (13.0f);
}

int BlockTilePainter::getTileWidth (const juce::String& name)
{
    const int w = juce::jmin (maxNameWidth, (int) std::ceil (getFont().getStringWidthFloat (name)));
    return w + 32;
}

int BlockTilePainter::getTileX (const juce::String& name, const juce::Rectangle<int>& bounds, bool centred)
{
    const int tileW = getTileWidth (name);
    return centred ? bounds.getX() + (bounds.getWidth() - tileW) / 2
                   : bounds.getX() + bounds.getWidth() - tileW;
}

juce::Colour BlockTilePainter::getStripColour (const juce::String& name, const juce::String& category)
{
    if (category == "MIDI Input")       return inputColour;
    if (category == "MIDI Output")      return outputColour;
    if (category == "Audio Input")      return inputColour;
    if (category == "Audio Output")     return outputColour;
    if (category == "MIDI Transformer") return juce::Colour::fromString ("#ff1C5741");
    if (category == "MIDI Generator")   return juce::Colour::fromString ("#ffDEAF3A");
    if (category == "MIDI Monitor")     return juce::Colour::fromString ("#ffF2E1AB");
    if (category == "External")         return juce::Colours::darkgrey;

    // Macro ports and teleports are coloured as inputs or outputs by their roles.
    const auto role = BlockRoles::ofType (name);
    if (takesFromElsewhere (role))
        return inputColour;
    if (givesToElsewhere (role))
        return outputColour;

    if (category == "Macro")      return juce::Colour::fromString ("#ff957dad");
    if (category == "MIDI Logic") return juce::Colour::fromString ("#ff723e19");
    if (category == "Audio")      return juce::Colour::fromString ("#ffAA1111");

    return juce::Colours::lightgrey;
}

juce::String BlockTilePainter::getIconKey (const juce::String& name, const juce::String& category)
{
    if (isDeviceCategory (category))
        return category;

    if (category == "External")
        return "External";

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
    const float h = (float) (bounds.getHeight() - 3);

    juce::Path upper;
    upper.addRoundedRectangle (x, y, (float) tileW, 2.0f * h / 3.0f, 4.0f, 4.0f, true, true, false, false);
    g.setColour (juce::Colour::fromString ("#ff999999"));
    g.fillPath (upper);

    juce::Path lower;
    lower.addRoundedRectangle (x, y + 2.0f * h / 3.0f + 1.0f, (float) tileW, h / 3.0f - 1.0f,
                               4.0f, 4.0f, false, false, true, true);
    g.setColour (getStripColour (name, category));
    g.fillPath (lower);

    g.setColour (juce::Colours::black);
    g.drawFittedText (name, juce::Rectangle<int> (left + 28, (int) (y + 13.0f), nameW, 13),
                      juce::Justification::centredLeft, 1, 0.0f);

    IconFactory::init();
    const auto it = IconFactory::icons.find (getIconKey (name, category));

    if (it != IconFactory::icons.end() && it->second != nullptr)
    {
        // The drawable is shared: put its transform back so other users see it unchanged.
        auto& icon = *it->second;
        const auto previous = icon.getTransform();
        icon.setTransformToFit ({ 0.0f, 0.0f, (float) iconSize, (float) iconSize },
                                juce::RectanglePlacement::stretchToFit);
        icon.draw (g, 1.0f, juce::AffineTransform::translation (x + 4.0f, y + 4.0f));
        icon.setTransform (previous);
    }
}

} // namespace deduvave
