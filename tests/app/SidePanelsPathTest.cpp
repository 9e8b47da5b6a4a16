// The side panels on the real main window: the right one's "Properties" page shows what the
// user clicks on the canvas, block or wire, and edits it; no panel hides the tab bar.
#include "MainWindowRig.h"
#include "document/DocumentFixture.h"
#include "support/ScreenPixels.h"
#include "inspector/ChoicePropertyComponent.h"
#include "inspector/SliderPropertyComponent.h"
#include "inspector/TextPropertyComponent.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/PinComponent.h"
#include "ui/windows/PluginWindows.h"
#include "ui/workspace/PropertiesComp.h"
#include "ui/workspace/UIRoot.h"

namespace deduvave::test::side_panels_path_test
{

namespace
{
    juce::String rowNames (PropertiesComp* page)
    {
        juce::StringArray names;
        if (page != nullptr)
            for (auto* r : page->group.getRows())
                names.add (r->getName());
        return names.joinIntoString (", ");
    }

    struct PropertiesRig : MainWindowRig
    {
        UIRoot& root()                  { return *window->getWorkspace(); }
        BlocksPickerPanel& panel()      { return root().getBlocksPicker(); }

        /** The title bar's "Blocks" button opens the right side panel; it comes to rest. */
        bool openSidePanel()
        {
            UserInput::clickCentre (root().getTitleBar().blocksButton);
            return pumpUntil ([this] { return root().getRightSidePanel().isPanelShowing()
                                              && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000);
        }

        PropertiesComp* page()   { return dynamic_cast<PropertiesComp*> (panel().getEditorComponent()); }

        /** The row of that name on the page, once the page shows it. */
        juce::PropertyComponent* row (const juce::String& name)
        {
            juce::PropertyComponent* found = nullptr;
            pumpUntil ([&]
            {
                found = nullptr;
                if (auto* p = page(); p != nullptr && p->isShowing())
                    for (auto* r : p->group.getRows())
                        if (r->getName() == name && found == nullptr)
                            found = r;
                return found != nullptr;
            }, 3000);
            return found;
        }

        /** The text a text row shows. */
        juce::String textOf (const juce::String& name)
        {
            auto* r = dynamic_cast<TextPropertyComponent*> (row (name));
            return r != nullptr ? r->getLabel()->getText() : juce::String ("<no row " + name + ">");
        }

        /** A press on the block's title row takes the block. */
        void clickBlock (NodeID id)
        {
            auto* block = canvas().findBlock (id);
            ASSERT_NE (block, nullptr);
            canvas().getViewport().setViewPosition (0, 0);
            UserInput::click (canvas(), block->getBounds().getCentre().withY (block->getY() + 7));
        }

        /** A point halfway along the wire where nothing else lies on top. */
        juce::Point<int> pointOn (ConnectorComponent& wire)
        {
            const auto& path = wire.getWirePath();
            const auto length = path.getLength();
            for (float at = 0.5f; at > 0.05f; at -= 0.05f)
            {
                const auto p = path.getPointAlongPath (length * at).roundToInt();
                if (canvas().getComponentAt (p) == &wire)
                    return p;
            }
            ADD_FAILURE() << "no free point on the wire";
            return {};
        }

        NodeID nodeNamed (const juce::String& type)
        {
            for (auto* node : document().getGraph().getNodes())
                if (node->getProcessor()->getName() == type)
                    return node->nodeID;
            ADD_FAILURE() << "no " << type;
            return {};
        }

        /** Scrolls the page, as the user does with its scroll bar, until the row shows whole. */
        void scrollTo (juce::PropertyComponent& r)
        {
            auto* viewport = r.findParentComponentOfClass<juce::Viewport>();
            ASSERT_NE (viewport, nullptr);
            const auto top = viewport->getViewedComponent()->getLocalPoint (&r, juce::Point<int>()).y;
            viewport->setViewPosition (0, juce::jmax (0, top - viewport->getViewHeight() / 2));
            deliverPendingMessages();
            ASSERT_TRUE (viewport->getLocalBounds().contains (viewport->getLocalArea (&r, r.getLocalBounds())))
                << "the row does not come into view";
        }

        /** Types into the text box that has the keyboard, key by key, Return last. */
        static void typeInto (juce::Component& box, const juce::String& text)
        {
            for (auto c : text)
                UserInput::key (box, juce::KeyPress (0, {}, c));
            UserInput::key (box, juce::KeyPress (juce::KeyPress::returnKey));
        }
    };
}

TEST (DesktopPropertiesPage, ShowsTheBlockOrWireClickedOnTheCanvasAndItsEditsChangeIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PropertiesRig rig;
    ASSERT_TRUE (rig.openProject());
    ASSERT_TRUE (rig.openSidePanel());
    UserInput::clickCentre (rig.panel().propertiesModeButton);
    ASSERT_EQ (rig.panel().getPanelMode(), PanelMode::properties);
    EXPECT_EQ (rig.page(), nullptr) << "nothing is selected yet";

    // A block clicked: its rows; its label edited on the page: the block on the canvas is renamed.
    const auto splitter = rig.nodeNamed ("MIDI Splitter 1x2");
    rig.clickBlock (splitter);
    ASSERT_NE (rig.row ("Label"), nullptr) << "the page does not show the clicked block";
    EXPECT_TRUE (rig.textOf ("Name | ID").startsWith ("MIDI Splitter 1x2")) << rig.textOf ("Name | ID");
    EXPECT_NE (rig.row ("Colour"), nullptr);
    EXPECT_NE (rig.row ("Note"), nullptr);
    rig.screenshot ("properties-block");

    auto* label = dynamic_cast<TextPropertyComponent*> (rig.row ("Label"))->getLabel();
    UserInput::clickCentre (*label);
    ASSERT_NE (label->getCurrentTextEditor(), nullptr) << "a click does not edit the label";
    label->getCurrentTextEditor()->selectAll();
    PropertiesRig::typeInto (*label->getCurrentTextEditor(), "Two ways");
    EXPECT_TRUE (pumpUntil ([&] { return rig.canvas().findBlock (splitter)->getDisplayName() == "Two ways"; }))
        << rig.canvas().findBlock (splitter)->getDisplayName();
    EXPECT_EQ (rig.document().getGraph().getNodeForId (splitter)->getProperty ("displayName", {}).toString(), "Two ways");

    // Another block clicked: the page follows.
    const auto transposer = rig.nodeNamed ("MIDI Transposer Up");
    rig.clickBlock (transposer);
    EXPECT_TRUE (pumpUntil ([&] { return rig.textOf ("Name | ID").startsWith ("MIDI Transposer Up"); })) << rig.textOf ("Name | ID");

    // A wire clicked: its colour and tension; the tension dragged: the wire hangs otherwise.
    ConnectorComponent* wire = nullptr;
    for (auto* w : rig.canvas().getWires())
        if (w->isVisible() && w->getConnection().source.nodeID == splitter)
            wire = w;
    ASSERT_NE (wire, nullptr);
    const auto tensionBefore = wire->getConnection().tension;
    UserInput::click (rig.canvas(), rig.pointOn (*wire));
    ASSERT_TRUE (wire->isSelected());
    auto* tension = dynamic_cast<SliderPropertyComponent*> (rig.row ("Tension"));
    ASSERT_NE (tension, nullptr) << "the page does not show the clicked wire";
    EXPECT_NE (rig.row ("Colour"), nullptr);
    EXPECT_EQ (rig.row ("Label"), nullptr) << "a block's rows stayed";
    rig.screenshot ("properties-wire");

    auto& slider = tension->getSlider();
    const auto centre = slider.getLocalBounds().getCentre();
    UserInput::drag (slider, centre, centre + juce::Point<int> (slider.getWidth() / 3, 0));
    const auto hangsOtherwise = [&]
    {
        for (auto& c : rig.document().getGraph().getConnections())
            if (c.source.nodeID == wire->getConnection().source.nodeID && c.source.channelIndex == wire->getConnection().source.channelIndex
                && c.destination.nodeID == wire->getConnection().destination.nodeID)
                return c.tension != tensionBefore && c.tension == wire->getConnection().tension;
        return false;
    };
    EXPECT_TRUE (pumpUntil (hangsOtherwise)) << "the wire's tension did not change";

    // The empty canvas clicked: the page empties.
    UserInput::click (rig.canvas(), { 8, rig.canvas().getViewport().getViewHeight() - 8 });
    EXPECT_TRUE (pumpUntil ([&] { return rig.page() == nullptr; })) << "the page kept the wire";
}

/** Settings only the inspector offers: a Distributor's and a Gate's pin kind, reached by a
    click on the block in a project written by hand. */
TEST (DesktopPropertiesPage, ReachesSettingsOnlyTheInspectorHas)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PropertiesRig rig;
    const auto file = rig.folder.getChildFile ("Kinds.ndg");
    ASSERT_TRUE (file.replaceWithText ("<FILTERGRAPH>"
                                       + DocumentFixture::blockFilter (1, "d1", "Distributor", "Value").replace ("<FILTER ", "<FILTER xAsInt=\"64\" yAsInt=\"64\" ")
                                       + DocumentFixture::blockFilter (2, "g2", "Conditional Gate", "Value").replace ("<FILTER ", "<FILTER xAsInt=\"320\" yAsInt=\"64\" ")
                                       + "</FILTERGRAPH>"));
    ASSERT_TRUE (rig.window->openProject (file, false).wasOk());
    rig.canvas().updateComponents (-1);
    ASSERT_TRUE (rig.openSidePanel());
    UserInput::clickCentre (rig.panel().propertiesModeButton);

    struct Case { int uid; const char* type; };
    for (const auto& c : { Case { 1, "Distributor" }, Case { 2, "Conditional Gate" } })
    {
        SCOPED_TRACE (c.type);
        const NodeID id ((juce::uint32) c.uid);
        rig.clickBlock (id);
        auto* kind = dynamic_cast<ChoicePropertyComponent*> (rig.row ("SignalType"));
        ASSERT_NE (kind, nullptr) << "the page does not show the block's pin kind " << rowNames (rig.page());
        EXPECT_TRUE (rig.textOf ("Name | ID").startsWith (c.type)) << rig.textOf ("Name | ID");

        // MIDI picked from the row's list: the block's pins become MIDI pins.
        auto& combo = kind->getComboBox();
        UserInput::clickCentre (combo);
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << "no list opened";
        juce::Component::getCurrentlyModalComponent()->exitModalState (combo.getItemId (1));
        EXPECT_TRUE (pumpUntil ([&] { return (int) rig.document().getGraph().getNodeForId (id)->getProperty ("SignalType", {}) == (int) midiSignal; }))
            << rig.document().getGraph().getNodeForId (id)->getProperty ("SignalType", {}).toString();
        EXPECT_TRUE (pumpUntil ([&]
        {
            auto* block = rig.canvas().findBlock (id);
            if (block == nullptr)
                return false;
            for (auto* pin : block->getPins())
                if (pin->isInput && (pin->pin.channelIndex & ~0xfff) == (int) midiSignal)
                    return true;
            return false;
        })) << "the block shows no MIDI input";
        rig.screenshot (juce::String ("properties-") + c.type);
    }
}

/** The panel blocks' looks, with the pictures of the assets store, chosen on the page for a
    block clicked on the canvas: the block's open editor window draws the new look. */
TEST (DesktopPropertiesPage, APanelBlocksLookChosenThereIsDrawnByItsEditor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PropertiesRig rig;
    rig.joinPluginWindows();
    const auto file = rig.folder.getChildFile ("Panel.ndg");
    ASSERT_TRUE (file.replaceWithText ("<FILTERGRAPH>"
                                       + DocumentFixture::blockFilter (1, "k1", "Knob", "Panel").replace ("<FILTER ", "<FILTER xAsInt=\"64\" yAsInt=\"64\" ")
                                       + DocumentFixture::blockFilter (2, "d2", "Display", "Panel").replace ("<FILTER ", "<FILTER xAsInt=\"250\" yAsInt=\"64\" ")
                                       + DocumentFixture::blockFilter (3, "g3", "Grid", "Panel").replace ("<FILTER ", "<FILTER xAsInt=\"430\" yAsInt=\"64\" ")
                                       + "</FILTERGRAPH>"));
    ASSERT_TRUE (rig.window->openProject (file, false).wasOk());
    rig.canvas().updateComponents (-1);
    ASSERT_TRUE (rig.openSidePanel());
    UserInput::clickCentre (rig.panel().propertiesModeButton);

    // A choice row takes the entry of that text from the list it opens; a toggle row is clicked.
    const auto choose = [] (juce::PropertyComponent& r, const juce::String& entry)
    {
        auto* choice = dynamic_cast<ChoicePropertyComponent*> (&r);
        ASSERT_NE (choice, nullptr);
        auto& combo = choice->getComboBox();
        int id = 0;
        for (int i = 0; i < combo.getNumItems(); ++i)
            if (combo.getItemText (i) == entry)
                id = combo.getItemId (i);
        ASSERT_NE (id, 0) << "the row offers no " << entry;
        UserInput::clickCentre (combo);
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << "no list opened";
        juce::Component::getCurrentlyModalComponent()->exitModalState (id);
    };
    const auto toggle = [] (juce::PropertyComponent& r)
    {
        auto buttons = allOf<juce::ToggleButton> (r);
        ASSERT_EQ (buttons.size(), 1u);
        UserInput::clickCentre (*buttons.front());
    };

    struct Case
    {
        int uid;
        const char* type;
        const char* row;
        const char* entry;            // empty: a toggle
        const char* property;
        juce::String expected;        // the property's text afterwards
    };
    const Case cases[] {
        { 1, "Knob",    "Face style",    "Std red", "FaceStyle",    "592b11a8cd67409fa7a7c9f34de20374" },
        { 2, "Display", "Image",         "Metal 1", "Image",        "e99c4a20c3ce4f30a74b53a7c4167b37" },
        { 3, "Grid",    "Mixed colours", "",        "MixedColours", "1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const NodeID id ((juce::uint32) c.uid);
        auto* node = rig.document().getGraph().getNodeForId (id);
        ASSERT_NE (node, nullptr);

        // The block's editor opened by a double click, moved clear of the side panel.
        auto* block = rig.canvas().findBlock (id);
        ASSERT_NE (block, nullptr);
        UserInput::doubleClick (rig.canvas(), block->getBounds().getCentre().withY (block->getY() + 7));
        PluginWindow* editorWindow = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { editorWindow = rig.pluginWindows->findWindow (id, PluginGUIType::Normal);
                                      return editorWindow != nullptr && editorWindow->isShowing(); })) << "no editor window";
        editorWindow->setTopLeftPosition (80, 430);
        ASSERT_TRUE (pumpUntil ([&] { return editorWindow->getScreenPosition() == juce::Point<int> (80, 430); }));
        pumpMessages (200);   // the editor's first paint
        const auto area = editorWindow->getScreenBounds();
        const auto before = grabScreen (area);
        ASSERT_TRUE (before.isValid());

        // Clicked on the canvas: the page offers the look; chosen there, the block keeps it.
        rig.clickBlock (id);
        EXPECT_TRUE (pumpUntil ([&] { return rig.textOf ("Name | ID").startsWith (c.type); })) << rig.textOf ("Name | ID");
        auto* r = rig.row (c.row);
        ASSERT_NE (r, nullptr) << "the page does not show " << c.row << ": " << rowNames (rig.page());
        rig.scrollTo (*r);
        if (juce::String (c.entry).isNotEmpty())
            choose (*r, c.entry);
        else
            toggle (*r);
        EXPECT_TRUE (pumpUntil ([&] { return node->getProcessor()->getName() == c.type
                                              && dynamic_cast<WithProperties*> (node->getProcessor())->getProperty (c.property).toString() == c.expected; }))
            << dynamic_cast<WithProperties*> (node->getProcessor())->getProperty (c.property).toString();

        // The editor window, as the screen shows it, draws the new look.
        EXPECT_TRUE (pumpUntil ([&] { return differingShare (grabScreen (area), before) > 0.2f; }, 3000, 50))
            << "the editor still shows its old look (" << differingShare (grabScreen (area), before) << " differs)";
        rig.screenshot (juce::String ("properties-look-") + c.type);
        pumpMessages (100);   // the screen's next repaint
        EXPECT_TRUE (writePng (grabScreen (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea),
                               getPictureFolder().getChildFile (juce::String ("properties-look-screen-") + c.type + ".png")));
        editorWindow->closeButtonPressed();
        deliverPendingMessages();
    }
}

/** With a side panel open, or both, every tab button still takes a click. */
TEST (DesktopSidePanels, TheTabButtonsStayInReach)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PropertiesRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& root = rig.root();
    auto& tabs = root.getTabs();
    root.addCustomTab();
    root.addCustomTab();
    ASSERT_EQ (tabs.getNumTabs(), 3);

    struct Case { const char* what; ShapeButton* opens; };
    const Case cases[] = {
        { "Settings", &root.getTitleBar().settingsButton },
        { "Settings and Blocks", &root.getTitleBar().blocksButton },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UserInput::clickCentre (*c.opens);
        ASSERT_TRUE (pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000));
        ASSERT_TRUE (root.getSettingsPanel().isPanelShowing());

        for (int i : { 0, 2, 1 })
        {
            auto* button = tabs.getTabbedButtonBar().getTabButton (i);
            ASSERT_NE (button, nullptr);
            UserInput::clickCentre (*button);
            EXPECT_EQ (tabs.getCurrentTabIndex(), i) << "a click on tab " << i << " did not reach it";
        }
        rig.screenshot (juce::String ("side-panels-tabs-") + c.what);
    }
}

} // namespace deduvave::test::side_panels_path_test
