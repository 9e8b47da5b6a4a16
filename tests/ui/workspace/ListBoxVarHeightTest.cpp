// The list box that selects on press, driven with the mouse under Xvfb.
#include "ui/workspace/ListBoxVarHeight.h"
#include "ui/structure/TouchInput.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

namespace
{
    /** Records what the list asks of its model. */
    struct RecordingModel : ListBoxModel
    {
        int getNumRows() override   { return numRows; }

        void paintListBoxItem (int row, juce::Graphics& g, int, int, bool) override
        {
            painted.add (row);
            g.fillAll (juce::Colours::red);
        }

        void listBoxItemClicked (int row, const juce::MouseEvent&) override   { clicked.add (row); }
        juce::var getDragSourceDescription (const juce::SparseSet<int>&) override { return description; }

        int numRows = 20;
        juce::var description;
        juce::Array<int> painted, clicked;
    };

    struct DragHolder : juce::Component, juce::DragAndDropContainer {};

    /** A list in a window, inside a drag container or not. */
    struct ListWindow : juce::Component
    {
        explicit ListWindow (bool container)
            : holder (container ? std::make_unique<DragHolder>() : std::make_unique<juce::Component>())
        {
            list.setRowHeight (20);
            list.setMultipleSelectionEnabled (true);
            addAndMakeVisible (*holder);
            holder->addAndMakeVisible (list);
            setSize (200, 200);
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            setTopLeftPosition (60, 60);
            setVisible (true);
        }

        ~ListWindow() override   { list.setModel (nullptr); }

        void resized() override
        {
            holder->setBounds (getLocalBounds());
            list.setBounds (getLocalBounds());
        }

        juce::Point<int> rowCentre (int row) const   { return { 100, row * 20 + 10 }; }

        juce::DragAndDropContainer* container()   { return dynamic_cast<juce::DragAndDropContainer*> (holder.get()); }

        RecordingModel model;
        std::unique_ptr<juce::Component> holder;
        ListBoxVarHeight list { "list", &model };
    };
}

/** A press selects its row at once (before the release) and tells the model; a press on a row
    already selected changes nothing and tells nothing, neither on the release. */
TEST (DesktopListBoxVarHeight, PressSelectsAtOncePressOnSelectedRowDoesNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ListWindow w (true);
    w.list.updateContent();
    deliverPendingMessages();

    UserInput::press (w.list, w.rowCentre (3));
    EXPECT_TRUE (w.list.isRowSelected (3)) << "selected on the press";
    EXPECT_EQ (w.model.clicked, juce::Array<int> ({ 3 }));
    UserInput::release (w.list, w.rowCentre (3));

    // Shift extends, then a press on one of the selected rows keeps all of them.
    UserInput::press (w.list, w.rowCentre (5), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    UserInput::release (w.list, w.rowCentre (5));
    EXPECT_EQ (w.list.getNumSelectedRows(), 3);
    w.model.clicked.clear();

    UserInput::click (w.list, w.rowCentre (4));
    EXPECT_EQ (w.list.getNumSelectedRows(), 3) << "the press on a selected row changed the selection";
    EXPECT_TRUE (w.model.clicked.isEmpty());
}

/** A drag starts only inside a drag container and only with a description that is neither
    void nor empty; the image is the model's own painting of row -(row + 1). */
TEST (DesktopListBoxVarHeight, DragNeedsContainerAndDescriptionImageIsPaintedByTheModel)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case { bool container; juce::var description; bool drags; };
    const Case cases[] = {
        { true,  juce::var(),               false },
        { true,  juce::var (juce::String()), false },
        { true,  juce::var ("PLUGIN: 4"),    true },
        { false, juce::var ("PLUGIN: 4"),    false },
    };

    for (const auto& c : cases)
    {
        ListWindow w (c.container);
        w.model.description = c.description;
        w.list.updateContent();
        deliverPendingMessages();
        w.model.painted.clear();

        auto* container = w.container();
        UserInput::press (w.list, w.rowCentre (4));
        for (int step = 1; step <= 6; ++step)
            UserInput::moveTo (w.list, w.rowCentre (4) + juce::Point<int> (step * 5, 0));

        const auto dragging = container != nullptr && container->isDragAndDropActive();
        EXPECT_EQ (dragging, c.drags) << c.description.toString() << " container " << c.container;
        if (c.drags)
        {
            EXPECT_EQ (container->getCurrentDragDescription().toString(), "PLUGIN: 4");
            EXPECT_TRUE (w.model.painted.contains (-5)) << "row 4 is painted as -5 for the image";
        }
        UserInput::release (w.list, w.rowCentre (4) + juce::Point<int> (30, 0));
        // The drag image goes back home and is deleted before its window may go.
        if (container != nullptr)
        {
            EXPECT_TRUE (pumpUntil ([container] { return ! container->isDragAndDropActive(); }, 5000));
        }
    }
}

/** The image of one row is that row at 60 % opacity; a list of zero width gives none. */
TEST (DesktopListBoxVarHeight, SnapshotOfRowsIsTranslucentAndEmptyWithoutWidth)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ListWindow w (true);
    w.list.updateContent();
    w.list.selectRow (2);
    deliverPendingMessages();

    int x = -1, y = -1;
    auto image = w.list.createSnapshotOfRows (w.list.getSelectedRows(), x, y);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (x, 0);
    EXPECT_EQ (image.getHeight(), 20);
    EXPECT_NEAR (image.getPixelAt (10, 10).getFloatAlpha(), 0.6f, 0.02f);

    w.list.setSize (0, 200);
    EXPECT_FALSE (w.list.createSnapshotOfRows (w.list.getSelectedRows(), x, y).isValid());
}

/** On a touch screen, with the content taller than the list, a press under a second finger
    selects nothing and a drag under two fingers starts nothing; one finger selects at once. */
TEST (DesktopListBoxVarHeight, SecondFingerNeitherSelectsNorDrags)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ListWindow w (true);
    w.model.description = "PLUGIN: 1";
    w.list.updateContent();
    deliverPendingMessages();

    int fingers = 2;
    TouchInput::override = [] { return true; };
    TouchInput::pressedSources = [&fingers] { return fingers; };

    UserInput::press (w.list, w.rowCentre (1));
    EXPECT_EQ (w.list.getNumSelectedRows(), 0);
    UserInput::moveTo (w.list, w.rowCentre (1) + juce::Point<int> (30, 0));
    EXPECT_FALSE (w.container()->isDragAndDropActive());
    UserInput::release (w.list, w.rowCentre (1));

    fingers = 1;
    UserInput::press (w.list, w.rowCentre (1));
    EXPECT_TRUE (w.list.isRowSelected (1));
    UserInput::release (w.list, w.rowCentre (1));

    TouchInput::override = nullptr;
    TouchInput::pressedSources = nullptr;
}

} // namespace deduvave::test
