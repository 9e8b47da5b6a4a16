/*
 * Brackets a mouse press on a block between beginGesture() and endGesture().
 */
#include "ui/structure/BlockGestures.h"
#include "ui/structure/StructureEdits.h"

namespace deduvave
{

void BlockGestures::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        edits.beginGesture();
}

void BlockGestures::mouseUp (const juce::MouseEvent&)
{
    // Also runs after a menu click, for which mouseDown() began nothing.
    edits.endGesture();
}

} // namespace deduvave
