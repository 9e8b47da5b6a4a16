/*
 * Checks that the inspector's row kinds work side by side in one juce::PropertyPanel. The rows are
 * made for a shared target, collected in a builder and handed to the panel, which lays them out
 * and is painted into an image. The total height exposes a row of a different height, and one
 * pixel shows that a property's colour got as far as the picture.
 */
#include "inspector/BooleanPropertyComponent.h"
#include "inspector/ButtonPropertyComponent.h"
#include "inspector/ChoicePropertyComponent.h"
#include "inspector/ColourButtonPropertyComponent.h"
#include "inspector/NumericalPropertyComponent.h"
#include "inspector/SliderPropertyComponent.h"
#include "inspector/TextPropertyComponent.h"
#include "PropertyRowsTestSupport.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

/** All seven rows in the panel that shows them, drawn offscreen. */
TEST (InspectorRowsPanelTest, EveryRowKindIsFourteenPixelsHighAndDraws)
{
    test::RecordingTarget target;
    juce::Value flag, choice;
    target.attachVar ("flag", flag);
    target.attachVar ("choice", choice);
    target.setProperty ("colour", "ffff0000", false);
    target.setProperty ("text", "hello", false);

    PropertyListBuilder builder;
    builder.add (new BooleanPropertyComponent (flag, &target, "flag", "Flag"));
    builder.add (new NumericalPropertyComponent (&target, "number", "Number"));
    builder.add (new TextPropertyComponent (&target, "text", "Text", 64, false, true));
    builder.add (new ChoicePropertyComponent (choice, &target, "choice", "Choice", { "A", "B" }, { 1, 2 }));
    builder.add (new SliderPropertyComponent (&target, "level", "Level", 0.0, 1.0, 0.01));
    auto* colourRow = new ColourButtonPropertyComponent (&target, "colour", "Colour");
    builder.add (colourRow);
    builder.add (new ButtonPropertyComponent (&target, "Reset", "Do it"));
    target.showRows (builder);

    juce::PropertyPanel panel;
    // The panel deletes the rows it is given, so the builder has to let go of them. colourRow
    // stays usable as long as the panel lives.
    panel.addProperties (builder.releaseAll());
    panel.setSize (300, 200);
    EXPECT_EQ (panel.getTotalContentHeight(), 7 * 14);

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 300);

    // The colour button shows the property's colour (the look softens it a little).
    const auto buttonArea = colourRow->getButton().getBounds();
    // The button's bounds are in the row's coordinates, while the image is in the panel's.
    const auto centre = panel.getLocalPoint (colourRow, buttonArea.getCentre());
    const auto shown = image.getPixelAt (centre.x, centre.y);
    EXPECT_EQ (shown.getRed(), 255);
    EXPECT_LT (shown.getGreen(), 64);
    EXPECT_LT (shown.getBlue(), 64);

    // The two Values are destroyed before the target, which was declared first, so they are
    // detached while they still exist.
    target.detachVar ("flag");
    target.detachVar ("choice");
}

} // namespace
} // namespace deduvave
