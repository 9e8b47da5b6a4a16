#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Paints the block browser's tile for a block type that has no editor thumbnail:
    a rounded two-part box with the type's icon and name, its lower strip coloured by
    category. Stateless; message thread (it reads the icon table). */
class BlockTilePainter
{
public:
    /** Paints one tile into the bounds: centred horizontally when `centred`, else
        ending at the bounds' right edge. Pass "External" as the category for a hosted plug-in. */
    static void paint (juce::Graphics&, const juce::String& name, const juce::Rectangle<int>& bounds,
                       const juce::String& category, bool centred);

    /** Tile width for a name: its width in the 13-high font, rounded up and at most 160, plus 32. */
    static int getTileWidth (const juce::String& name);

    /** The tile's left edge within the bounds. */
    static int getTileX (const juce::String& name, const juce::Rectangle<int>& bounds, bool centred);

    /** The lower strip's colour: the category's, or an input's or output's for the macro's
        ports, Send and Receive (BlockCategories::startingArgb). */
    static juce::Colour getStripColour (const juce::String& name, const juce::String& category);

    /** The icon key of a tile: its category's (the device categories, "External"), else the
        block type's own (empty for a type without a drawing). */
    static juce::String getIconKey (const juce::String& name, const juce::String& category);

    static juce::Font getFont();

    static constexpr int maxNameWidth = 160;
    static constexpr int iconSize = 20;

private:
    BlockTilePainter() = delete;
};

} // namespace deduvave
