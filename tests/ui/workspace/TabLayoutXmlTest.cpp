// The tab layout ("TABS") kept with the project and its presets: read from a project written
// by hand, written back as it was, and carried by saves and presets.
#include "ui/workspace/WorkspaceRig.h"

namespace deduvave::test
{

namespace
{
    /** Three blocks with editors and a layout: an editor tab, a custom tab in use mode framing
        two editors, an editor tab never shown yet; and what cannot come back (a tab and a frame
        of blocks that are gone, a tab of an unknown kind). The custom tab is current. */
    juce::String handWrittenProject()
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" BPM=\"120.0\" timeSigN=\"4\" timeSigD=\"4\">"
             + DocumentFixture::blockFilter (2, "a2", "MIDI Ch Filter", "MIDI Transformer")
             + DocumentFixture::blockFilter (3, "a3", "MIDI Velocity Amplifier", "MIDI Transformer")
             + DocumentFixture::blockFilter (4, "a4", "MIDI Ch Filter", "MIDI Transformer")
             + "<TABS currentTabIndex=\"3\">"
               "<TAB tabType=\"Editor\" nodeID=\"2\" width=\"0\" height=\"0\" tabName=\"Channels\"/>"
               "<TAB tabType=\"Editor\" nodeID=\"99\" width=\"0\" height=\"0\" tabName=\"Gone\"/>"
               "<tab tabType=\"MultiEditor\" tabName=\"Live\" tabMode=\"1\">"
                 "<EDITORITEM nodeID=\"2\" x=\"32\" y=\"48\" width=\"208\" height=\"128\" zorder=\"-1\"/>"
                 "<EDITORITEM nodeID=\"77\" x=\"0\" y=\"0\" width=\"50\" height=\"50\" zorder=\"-1\"/>"
                 "<editoritem nodeID=\"3\" x=\"320\" y=\"48\" width=\"160\" height=\"96\" zorder=\"-1\"/>"
               "</tab>"
               "<TAB tabType=\"Piano\" tabName=\"Unknown\"/>"
               "<TAB tabType=\"Editor\" nodeID=\"4\" width=\"300\" height=\"200\" tabName=\"Later\"/>"
               "</TABS></FILTERGRAPH>";
    }

    /** The layout as written, without the child indices of loaded editors (they depend on
        what else the tab area holds). */
    juce::String withoutZOrder (juce::XmlElement xml)
    {
        for (auto* tab : xml.getChildIterator())
            for (auto* item : tab->getChildIterator())
                item->removeAttribute ("zorder");
        return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    void open (WorkspaceRig& rig, const juce::File& file)
    {
        rig.root->preDocumentLoadUIRefresh();
        ASSERT_TRUE (rig.f.open (*rig.f.doc, file).wasOk());
        rig.canvas().updateComponents (-1);
        rig.root->postDocumentLoadUIRefresh();
        deliverPendingMessages();
    }

    const char* const expectedLayout =
        "<TABS currentTabIndex=\"2\">"
        "<TAB tabType=\"Editor\" nodeID=\"2\" width=\"0\" height=\"0\" tabName=\"Channels\"/>"
        "<TAB tabType=\"MultiEditor\" tabName=\"Live\" tabMode=\"1\">"
          "<EDITORITEM nodeID=\"2\" x=\"32\" y=\"48\" width=\"208\" height=\"128\"/>"
          "<EDITORITEM nodeID=\"3\" x=\"320\" y=\"48\" width=\"160\" height=\"96\"/>"
        "</TAB>"
        "<TAB tabType=\"Editor\" nodeID=\"4\" width=\"300\" height=\"200\" tabName=\"Later\"/>"
        "</TABS>";
}

TEST (TabLayout, AHandWrittenLayoutComesBackAndIsWrittenAsItWas)
{
    WorkspaceRig rig;
    const auto file = rig.f.writeFile ("tabs.ndg", handWrittenProject());
    open (rig, file);

    auto& tabs = rig.tabs();
    ASSERT_EQ (tabs.getTabNames(), juce::StringArray ({ "Structure", "Channels", "Live", "Later" }));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 2) << "the saved current tab, though a tab before it could not come back";

    auto* live = tabs.getMultiEditor (2);
    ASSERT_NE (live, nullptr);
    EXPECT_EQ (live->getMode(), MultiEditor::use);
    ASSERT_EQ (live->shells.size(), 2);
    EXPECT_EQ (live->shells[0]->getBounds(), juce::Rectangle<int> (32, 48, 208, 128));
    EXPECT_EQ (live->shells[1]->getBounds(), juce::Rectangle<int> (320, 48, 160, 96));
    // The current custom tab fetched its editors and laid them over the frames.
    for (auto* shell : live->shells)
    {
        ASSERT_NE (shell->getEditor(), nullptr);
        EXPECT_EQ (shell->getStatus(), MultiEditor::Shell::loaded);
        EXPECT_EQ (shell->getEditor()->getBounds(), shell->getBounds());
        EXPECT_EQ (shell->getEditor()->getParentComponent(), &tabs);
    }
    EXPECT_EQ (live->getWidth(), 480);
    EXPECT_EQ (live->getHeight(), 176);

    // The editor tabs have not been shown: no editor of theirs exists yet, and they are
    // written all the same (they used to be dropped from the next save).
    EXPECT_EQ (tabs.getTabContentComponent (1), nullptr);
    EXPECT_EQ (tabs.getTabContentComponent (3), nullptr);
    EXPECT_EQ (rig.docked (NodeID (4)), nullptr);

    auto written = tabs.createXml();
    EXPECT_EQ (withoutZOrder (*written), expectedLayout);
    for (auto* item : written->getChildElement (1)->getChildIterator())
        EXPECT_GE (item->getIntAttribute ("zorder", -1), 0) << "a loaded editor is a child of the tab area";

    // Saved with the project: the file carries the same layout.
    const auto saved = rig.f.folder.getChildFile ("saved.ndg");
    ASSERT_TRUE (rig.f.doc->saveDocument (saved).wasOk());
    auto root = juce::parseXML (saved);
    ASSERT_NE (root, nullptr);
    auto* savedTabs = root->getChildByName ("TABS");
    ASSERT_NE (savedTabs, nullptr);
    EXPECT_EQ (withoutZOrder (*savedTabs), expectedLayout);

    // Showing "Later" sizes its editor as remembered; a tab that was not current writes its
    // frames with child index -1.
    tabs.setCurrentTabIndex (3);
    auto* later = dynamic_cast<juce::AudioProcessorEditor*> (tabs.getCurrentContentComponent());
    ASSERT_NE (later, nullptr);
    EXPECT_EQ (later, rig.docked (NodeID (4)));
    EXPECT_EQ (later->getWidth() > 0 && later->getHeight() > 0, true);
    written = tabs.createXml();
    EXPECT_EQ (written->getIntAttribute ("currentTabIndex"), 3);
    for (auto* item : written->getChildElement (1)->getChildIterator())
        EXPECT_EQ (item->getIntAttribute ("zorder"), -1);

    // Opened again in a fresh workspace, the saved file gives the same tabs.
    WorkspaceRig again;
    open (again, saved);
    EXPECT_EQ (again.tabs().getTabNames(), tabs.getTabNames());
    EXPECT_EQ (withoutZOrder (*again.tabs().createXml()), expectedLayout);
}

TEST (TabLayout, EdgesOfTheFormat)
{
    struct Case { const char* name; juce::String tabs; juce::StringArray expectedTabs; int expectedCurrent; };
    const Case cases[] = {
        { "no layout", "", { "Structure" }, 0 },
        { "current index beyond the tabs", "<TABS currentTabIndex=\"7\"><TAB tabType=\"Editor\" nodeID=\"2\" tabName=\"A\"/></TABS>", { "Structure", "A" }, 0 },
        { "no current index", "<TABS><TAB tabType=\"Editor\" nodeID=\"2\" tabName=\"A\"/></TABS>", { "Structure", "A" }, 0 },
        { "an empty custom tab", "<TABS currentTabIndex=\"1\"><TAB tabType=\"MultiEditor\" tabName=\"Empty\"/></TABS>", { "Structure", "Empty" }, 1 },
        { "an empty caption", "<TABS><TAB tabType=\"Editor\" nodeID=\"2\" tabName=\"\"/></TABS>", { "Structure", "" }, 0 },
        { "the element named otherwise", "<TABZ currentTabIndex=\"1\"><TAB tabType=\"Editor\" nodeID=\"2\" tabName=\"A\"/></TABZ>", { "Structure" }, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WorkspaceRig rig;
        const auto file = rig.f.writeFile ("edge.ndg", "<FILTERGRAPH>" + DocumentFixture::blockFilter (2, "e2", "MIDI Ch Filter", "MIDI Transformer")
                                                          + c.tabs + "</FILTERGRAPH>");
        open (rig, file);
        EXPECT_EQ (rig.tabs().getTabNames(), c.expectedTabs);
        EXPECT_EQ (rig.tabs().getCurrentTabIndex(), c.expectedCurrent);
    }

    // A project without a layout opened after one with tabs keeps none of them.
    WorkspaceRig rig;
    open (rig, rig.f.writeFile ("with.ndg", handWrittenProject()));
    ASSERT_EQ (rig.tabs().getNumTabs(), 4);
    open (rig, rig.f.writeFile ("without.ndg", "<FILTERGRAPH>" + DocumentFixture::blockFilter (2, "e2", "MIDI Ch Filter", "MIDI Transformer") + "</FILTERGRAPH>"));
    EXPECT_EQ (rig.tabs().getTabNames(), juce::StringArray ({ "Structure" }));

    // Restoring the same layout twice without clearing adds its tabs twice.
    open (rig, rig.f.writeFile ("with.ndg", handWrittenProject()));
    rig.tabs().restoreFromXml (rig.f.doc->tabsXml);
    EXPECT_EQ (rig.tabs().getNumTabs(), 7);
}

TEST (TabLayout, APresetCarriesTheLayoutOfItsTime)
{
    WorkspaceRig rig;
    open (rig, rig.f.writeFile ("tabs.ndg", handWrittenProject()));
    const auto before = withoutZOrder (*rig.tabs().createXml());

    // A preset is the project as XML: it takes the tabs as they are now.
    auto preset = rig.f.doc->createXml();
    auto* presetTabs = preset->getChildByName ("TABS");
    ASSERT_NE (presetTabs, nullptr);
    EXPECT_EQ (withoutZOrder (*presetTabs), before);

    // The layout changes, then the preset is recalled: its layout comes back.
    rig.root->closeTab (1, true);
    rig.root->addCustomTab();
    ASSERT_NE (withoutZOrder (*rig.tabs().createXml()), before);
    rig.f.doc->restoreFromXmlPreserving (*preset, "preset-1");
    rig.root->restoreTabsFromDocument();
    deliverPendingMessages();
    EXPECT_EQ (withoutZOrder (*rig.tabs().createXml()), before);
}

} // namespace deduvave::test
