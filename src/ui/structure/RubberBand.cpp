/*
 * Turns a drag across the canvas into a selection. Each stretchTo tests the blocks against the
 * band as it is now, first dropping the selected ones outside it and then adding those inside, so
 * the result does not depend on the path the mouse took. Painting and the repaint area use the
 * same two corners.
 */
#include "ui/structure/RubberBand.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/SelectedSet.h"

#include <vector>

namespace deduvave
{

RubberBand::RubberBand (const juce::OwnedArray<ProcessingBlockComponent>& b, SelectedSet& s)
    : blocks (b), selection (s)
{
}

juce::Rectangle<int> RubberBand::getArea() const
{
    // The outline is 1.5 wide and centred on the edge, so it reaches 0.75 outside the band; the
    // margin covers that.
    return juce::Rectangle<float> (start, end).getSmallestIntegerContainer().expanded (2);
}

void RubberBand::paint (juce::Graphics& g) const
{
    if (! active)
        return;
    const auto band = juce::Rectangle<float> (start, end);
    g.setColour (juce::Colours::whitesmoke.withAlpha ((juce::uint8) 0xbf));
    g.drawRoundedRectangle (band, 4.0f, 1.5f);
    g.setColour (juce::Colours::whitesmoke.withAlpha ((juce::uint8) 0x26));
    g.fillRoundedRectangle (band, 4.0f);
}

bool RubberBand::stretchTo (juce::Point<float> point)
{
    active = true;
    end = point;

    if (blocks.isEmpty())
        return false;

    // Sorting the corners lets the drag go in any direction: from (50, 40) to (10, 70) gives x 10,
    // y 40, width 40, height 30.
    const auto s = start.toInt(), t = end.toInt();
    const juce::Rectangle<int> band (juce::jmin (s.x, t.x), juce::jmin (s.y, t.y), std::abs (s.x - t.x), std::abs (s.y - t.y));
    auto inBand = [&band] (const ProcessingBlockComponent& b)
    {
        return b.isVisible() && ! band.isEmpty() && b.getWidth() > 0 && b.getHeight() > 0 && band.intersects (b.getBounds());
    };

    bool changed = false;
    if (selection.getNumSelected() > 0)
        for (auto* block : blocks)
            if (block->isSelected() && ! inBand (*block))
            {
                selection.deselect (block);
                changed = true;
            }

    // The blocks the band reaches join as one change: a band over thousands of blocks asks
    // the side panel once, not once a block.
    std::vector<Selectable*> reached;
    for (auto* block : blocks)
    {
        if (! block->isSelected())
        {
            if (inBand (*block))
                reached.push_back (block);
        }
        else
        {
            // Deselecting a block above also took out the wires it shares with blocks that stay
            // selected; this puts them back.
            selection.addWiresOf (block);
        }
    }
    if (! reached.empty())
    {
        selection.addAllToSelection (reached);
        changed = true;
    }

    return changed;
}

} // namespace deduvave
