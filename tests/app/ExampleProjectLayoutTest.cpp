#include "MainWindowRig.h"
#include "ui/structure/CanvasRig.h"

namespace deduvave::test::example_layout_test
{

/** Whether a drawn wire outline enters the area: a vertex of its flattened outline inside it
    (dashes included), or one of its segments crossing an edge. */
static bool exampleWireEnters (const juce::Path& outline, juce::Rectangle<float> area)
{
    const juce::Line<float> edges[] = { { area.getTopLeft(), area.getTopRight() },
                                        { area.getTopRight(), area.getBottomRight() },
                                        { area.getBottomRight(), area.getBottomLeft() },
                                        { area.getBottomLeft(), area.getTopLeft() } };
    for (juce::PathFlatteningIterator it (outline, {}, 0.5f); it.next();)
    {
        const juce::Line<float> segment (it.x1, it.y1, it.x2, it.y2);
        if (area.contains (segment.getStart()) || area.contains (segment.getEnd()))
            return true;
        for (auto& edge : edges)
            if (segment.intersects (edge))
                return true;
    }
    return false;
}

/** The example project opened on the real canvas reads at a glance in both orientations:
    no wire's drawn path passes over or behind a block other than its two ends. */
TEST (ExampleProjectLayout, NoWireRunsBehindABlockItDoesNotJoin)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    for (int orientation : { 0, 1 })
    {
        SCOPED_TRACE (orientation == 0 ? "vertical" : "horizontal");
        TempSettings settings;
        settings.user().setValue ("orientation", orientation);
        auto window = showExampleProject (settings, { 1280, 800 });
        ASSERT_NE (window, nullptr);

        auto* canvas = window->getCanvas();
        ASSERT_NE (canvas, nullptr);
        ASSERT_EQ (canvas->getOrientation(), orientation);
        ASSERT_GE (canvas->getBlocks().size(), 9);

        int checkedWires = 0;
        for (auto* wire : canvas->getWires())
        {
            if (! wire->isVisible())
                continue;
            const auto& outline = wire->getWirePath();
            ASSERT_FALSE (outline.isEmpty());
            ++checkedWires;
            for (auto* block : canvas->getBlocks())
            {
                if (wire->touches (block->getNodeId()))
                    continue;
                // A pixel in from the edge: a wire may graze a neighbour's outline, not its face.
                const auto area = wire->getLocalArea (block->getParentComponent(), block->getBounds()).toFloat().reduced (1.0f);
                EXPECT_FALSE (exampleWireEnters (outline, area))
                    << "a wire from " << wire->getConnection().source.nodeID.uid << " to "
                    << wire->getConnection().destination.nodeID.uid << " runs behind block " << block->getNodeId().uid;
            }
        }
        EXPECT_EQ (checkedWires, 7);

        auto shot = window->createComponentSnapshot (window->getLocalBounds());
        EXPECT_TRUE (writePng (shot, getPictureFolder().getChildFile (juce::String ("example-layout-") + (orientation == 0 ? "vertical" : "horizontal") + ".png")));

        window.reset();
        deliverPendingMessages();
    }
}

} // namespace deduvave::test::example_layout_test
