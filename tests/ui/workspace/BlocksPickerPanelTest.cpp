// The right side panel: block browser search and filters, "Add" preset, and the properties
// page following the selection; and the "Settings" panel enabling a MIDI port.
#include "ui/workspace/BlocksPickerPanel.h"
#include "ui/workspace/PropertiesComp.h"
#include "ui/workspace/SettingsSidePanel.h"
#include "catalogue/IOPluginFormat.h"
#include "devices/FakeAudioDevices.h"
#include "document/DocumentFixture.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

namespace
{
    /** Something selectable that shows two rows, one with a long name. */
    struct Selectable : juce::Component, PropertyComponentsExposer, juce::ChangeBroadcaster
    {
        Selectable() : PropertyComponentsExposer ("Item") {}

        void createPropertyEditors (PropertyListBuilder& builder, WithProperties*) override
        {
            ++builds;
            builder.add (new juce::TextPropertyComponent (name, "Name", 40, false));
            builder.add (new juce::BooleanPropertyComponent (flag, "A rather long name for a switch that needs two lines", "on"));
        }

        juce::Value name { juce::var ("x") }, flag { juce::var (true) };
        int builds = 0;
    };

    struct PanelRig
    {
        PanelRig()
        {
            InternalPluginFormat internal (nullptr);
            juce::Array<juce::PluginDescription> types;
            internal.getAllTypes (types);
            for (auto& t : types)
                known.addType (t);

            window.addAndMakeVisible (panel);
            window.setSize (256, 700);
            panel.setBounds (0, 0, 256, 700);
        }

        ~PanelRig()   { window.removeAllChildren(); }

        void show()
        {
            window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            window.setTopLeftPosition (80, 40);
            window.setVisible (true);
            deliverPendingMessages();
        }

        juce::StringArray rowNames() const
        {
            juce::StringArray names;
            for (auto& d : panel.blockListModel->getRows())
                names.add (d.name);
            return names;
        }

        DocumentFixture f;
        juce::KnownPluginList known;
        PresetRecall recall { *f.doc };
        juce::ApplicationCommandManager commands;
        struct Window : juce::Component, juce::DragAndDropContainer {} window;
        BlocksPickerPanel panel { known, f.formats, f.folder.getChildFile ("thumbs"), recall, commands };
    };
}

/** A panel made hidden (as the side panel starts) still opens on the blocks page, and its page
    button is left at rest: a button flashed while nobody paints it keeps a timer running for
    good, waking the idle program ten times a second. */
TEST (BlocksPickerPanel, OpensOnTheBlocksPageWithoutLeavingAButtonFlashing)
{
    PanelRig rig;
    pumpMessages (300);   // a flash left running would show by now
    EXPECT_EQ (rig.panel.getPanelMode(), PanelMode::blocks);
    EXPECT_TRUE (rig.panel.blocksModeButton.getToggleState());
    EXPECT_EQ (rig.panel.blocksModeButton.getState(), juce::Button::buttonNormal);
}

/** The panel opens on the blocks page; typing filters the full list; the category buttons
    form a group with at most one on, and switching the last off shows everything. */
TEST (DesktopBlocksPickerPanel, SearchAndCategoryFilters)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    PanelRig rig;
    rig.show();
    auto& panel = rig.panel;
    panel.blockListModel->changeListenerCallback (&rig.known);
    EXPECT_EQ (panel.getPanelMode(), PanelMode::blocks);
    EXPECT_TRUE (panel.blockList.isVisible());
    EXPECT_EQ (panel.blocksModeButton.getWidth(), 77);
    EXPECT_EQ (panel.presetsModeButton.getWidth(), 77);
    EXPECT_EQ (panel.propertiesModeButton.getWidth(), 236 - 2 * 77);
    EXPECT_EQ (panel.blockList.getY(), 39 + 24 + 16);
    const auto all = panel.blockListModel->getRows().size();
    EXPECT_EQ (all, rig.known.getNumTypes());

    UserInput::clickCentre (panel.searchBox);
    for (auto c : juce::String ("cLoCk"))
        UserInput::key (panel.searchBox, juce::KeyPress (c, {}, c));
    EXPECT_TRUE (rig.rowNames().contains ("MIDI Clock")) << rig.rowNames().joinIntoString ("|");
    for (auto& name : rig.rowNames())
        EXPECT_TRUE (name.containsIgnoreCase ("clock") || panel.blockListModel->getRows()[rig.rowNames().indexOf (name)].category.containsIgnoreCase ("clock")) << name;

    panel.searchBox.setText ({}, true);
    UserInput::clickCentre (panel.internalFilterButton);
    EXPECT_EQ (panel.blockListModel->categoryFilter, PluginListBoxModel::internalTypes);
    UserInput::clickCentre (panel.synthsFilterButton);
    EXPECT_FALSE (panel.internalFilterButton.getToggleState());
    EXPECT_EQ (panel.blockListModel->categoryFilter, PluginListBoxModel::synthTypes);
    EXPECT_EQ (panel.blockListModel->getRows().size(), 0) << "no instruments are known";
    UserInput::clickCentre (panel.synthsFilterButton);
    EXPECT_EQ (panel.blockListModel->categoryFilter, PluginListBoxModel::anyCategory);
    EXPECT_EQ (panel.blockListModel->getRows().size(), all);

    UserInput::clickCentre (panel.blocksModeButton);
    EXPECT_EQ (panel.getPanelMode(), PanelMode::blocks);
}

/** "Add" names an unnamed preset after the count and selects it; with a row selected it
    inserts there. */
TEST (DesktopBlocksPickerPanel, AddPresetNamesAndSelects)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    PanelRig rig;
    rig.show();
    auto& panel = rig.panel;
    UserInput::clickCentre (panel.presetsModeButton);
    ASSERT_EQ (panel.getPanelMode(), PanelMode::presets);
    ASSERT_TRUE (panel.presetsList.isVisible());

    for (int i = 0; i < 3; ++i)
        UserInput::clickCentre (panel.addPresetButton);
    ASSERT_TRUE (pumpUntil ([&] { return rig.f.doc->presets.elements.size() == 3; }));

    panel.presetsList.deselectAllRows();
    UserInput::clickCentre (panel.addPresetButton);
    deliverPendingMessages();
    auto& presets = rig.f.doc->presets.elements;
    EXPECT_EQ (presets[3]->name, "Preset 4");
    EXPECT_EQ (panel.presetsList.getSelectedRow(), 3);

    panel.presetsList.selectRow (1);
    panel.newPresetNameBox.setText ("Verse", true);
    UserInput::clickCentre (panel.addPresetButton);
    deliverPendingMessages();
    EXPECT_EQ (presets[1]->name, "Verse");
    EXPECT_EQ (panel.presetsList.getSelectedRow(), 1);
    EXPECT_TRUE (panel.newPresetNameBox.isEmpty());

    // A name typed into the box and Return adds it as "Add" does.
    panel.presetsList.deselectAllRows();
    UserInput::clickCentre (panel.newPresetNameBox);
    for (auto c : juce::String ("Chorus"))
        UserInput::key (panel.newPresetNameBox, juce::KeyPress (0, {}, c));
    UserInput::key (panel.newPresetNameBox, juce::KeyPress (juce::KeyPress::returnKey));
    deliverPendingMessages();
    ASSERT_EQ (presets.size(), 6);
    EXPECT_EQ (presets[5]->name, "Chorus");
    EXPECT_EQ (panel.presetsList.getSelectedRow(), 5);
    EXPECT_TRUE (panel.newPresetNameBox.isEmpty());
}

/** A selection made on another page is only recorded; the properties page shows it at once;
    the same item again does not rebuild, the tab area always does; an empty selection clears. */
TEST (DesktopBlocksPickerPanel, PropertiesFollowTheSelection)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    PanelRig rig;
    rig.show();
    auto& panel = rig.panel;
    auto item = std::make_unique<Selectable>();
    Selectable tabs;
    panel.tabArea = &tabs;
    juce::ChangeBroadcaster canvas;

    panel.changeListenerCallback (item.get());
    EXPECT_EQ (item->builds, 0);
    EXPECT_EQ (panel.getEditorComponent(), nullptr);

    UserInput::clickCentre (panel.propertiesModeButton);
    EXPECT_EQ (item->builds, 1);
    auto* page = dynamic_cast<PropertiesComp*> (panel.getEditorComponent());
    ASSERT_NE (page, nullptr);
    deliverPendingMessages();

    // Rows: 4 pixels in, 2 apart; the long name takes two lines.
    const auto& rows = page->group.getRows();
    ASSERT_EQ (rows.size(), 2);
    page->group.updateSize (0, 0, page->getWidth());   // now the rows know their width
    EXPECT_EQ (rows[0]->getBounds().getX(), 4);
    EXPECT_EQ (rows[1]->getY(), rows[0]->getBottom() + 2);
    EXPECT_GE (rows[1]->getHeight(), rows[1]->getPreferredHeight() * 2 + 1);
    EXPECT_EQ (rows[0]->getHeight(), rows[0]->getPreferredHeight() + 1);

    panel.changeListenerCallback (item.get());
    EXPECT_EQ (item->builds, 1) << "the same item rebuilt the page";
    panel.changeListenerCallback (&tabs);
    panel.changeListenerCallback (&tabs);
    EXPECT_EQ (tabs.builds, 2) << "the tab area rebuilds every time";

    panel.changeListenerCallback (&canvas);
    EXPECT_EQ (panel.getEditorComponent(), nullptr);
    EXPECT_EQ (panel.getExposer(), nullptr);

    // A deleted item is no source any more.
    panel.changeListenerCallback (item.get());
    item.reset();
    EXPECT_EQ (panel.getExposer(), nullptr);
}

/** In the "Settings" panel the user ticks a virtual MIDI port: it is enabled, and its device
    node is offered by the device format the block browser lists. */
TEST (DesktopSettingsSidePanel, TickingAPortEnablesIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    TestDeviceManager devices ({ fakeDevice ("Card A") });
    devices.midiPorts->createInput ("Keys");
    devices.midiPorts->createOutput ("Synth");

    juce::Component workspace;
    workspace.setSize (700, 600);
    SettingsSidePanel settings (devices);
    workspace.addChildComponent (settings);
    workspace.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    workspace.setVisible (true);
    settings.showOrHide (true);
    ASSERT_TRUE (pumpUntil ([&settings] { return settings.isPanelShowing() && settings.getBounds() == juce::Rectangle<int> (0, 0, 256, 600); }, 3000))
        << settings.getBounds().toString();
    EXPECT_EQ (settings.getTitleText(), "Settings");
    EXPECT_EQ (settings.getWidth(), 256);

    auto* inputs = settings.getDeviceSelector().getMidiInputsList();
    auto* outputs = settings.getDeviceSelector().getMidiOutputsList();
    ASSERT_NE (inputs, nullptr);
    ASSERT_TRUE (inputs->isShowing());
    const auto tick = inputs->getRowHeight() / 2;
    UserInput::click (*inputs, { tick, tick });
    UserInput::click (*outputs, { tick, tick });
    EXPECT_TRUE (devices.isMidiInputEnabled ("Keys"));
    EXPECT_TRUE (devices.isMidiOutputEnabled ("Synth"));

    IOPluginFormat io (nullptr);
    io.setDevicePlugins (devices.getEnabledMidiInputs(), devices.getEnabledMidiOutputs());
    juce::Array<juce::PluginDescription> types;
    io.getAllTypes (types);
    juce::StringArray names;
    for (auto& t : types)
        names.add (t.descriptiveName);
    EXPECT_TRUE (names.contains ("Keys (in)")) << names.joinIntoString ("|");
    EXPECT_TRUE (names.contains ("Synth (out)")) << names.joinIntoString ("|");
    workspace.removeChildComponent (&settings);
}

} // namespace deduvave::test
