// Pictures of the workspace's own components in each colour theme, written to build/look for
// people to judge: the title bar, the side panel's three pages, the "Settings" panel and the
// text prompt.
#include "ui/workspace/BlocksPickerPanel.h"
#include "ui/workspace/PropertiesComp.h"
#include "ui/workspace/SettingsSidePanel.h"
#include "ui/workspace/TitleBarComponent.h"
#include "catalogue/IOPluginFormat.h"
#include "devices/FakeAudioDevices.h"
#include "document/DocumentFixture.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/RenameDialog.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

namespace
{
    // An item for the properties page with one text, one on/off and one slider property, so that
    // the picture shows each of these kinds.
    struct Inspected : juce::Component, PropertyComponentsExposer
    {
        Inspected() : PropertyComponentsExposer ("MIDI Clock") {}

        void createPropertyEditors (PropertyListBuilder& builder, WithProperties*) override
        {
            builder.add (new juce::TextPropertyComponent (name, "Name", 40, false));
            builder.add (new juce::BooleanPropertyComponent (flag, "Send clock to all outputs while stopped", "on"));
            builder.add (new juce::SliderPropertyComponent (rate, "Swing", 0.0, 1.0, 0.01));
        }

        // The property components refer to these values, so a change made in an editor lands here.
        juce::Value name { juce::var ("Clock 1") }, flag { juce::var (true) }, rate { juce::var (0.3) };
    };

    /** The workspace's background with one component on it, as the window shows it. */
    juce::Image picture (juce::Component& c, juce::Colour background)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        // Filled first, because a component that does not paint its whole area lets the background
        // show through.
        g.fillAll (background);
        // Paints the component with its children straight into the image, so it needs no window;
        // true leaves the component's own transparency out.
        c.paintEntireComponent (g, true);
        return image;
    }
}

TEST (DesktopWorkspaceLook, ComponentsInEachTheme)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TempSettings settings;
    // Has to precede the loop, whose last round sets the custom theme from these settings.
    ColourTheme::writeDefaultCustomThemeIfAbsent (settings.settings);
    const auto folder = getPictureFolder();

    for (int themeId : { (int) cyanTheme, (int) violetTheme, (int) greyTheme, (int) customTheme })
    {
        // One shared object is changed in each round, so colours have to be read after setTheme;
        // the background below is.
        auto& look = CustomLookAndFeel::getSharedInstance();
        look.setTheme (themeId, settings.settings);
        juce::LookAndFeel::setDefaultLookAndFeel (&look);   // icon buttons read their greys at construction
        const auto themeName = ColourTheme::getShortName (themeId);
        const auto background = look.findColour (juce::ResizableWindow::backgroundColourId);
        auto write = [&] (const juce::Image& image, const juce::String& what)
        {
            EXPECT_TRUE (writePng (image, folder.getChildFile ("workspace-" + what + "-" + themeName + ".png")));
        };

        // Document and components are built anew in each round, after the theme is set.
        DocumentFixture f;
        f.doc->properties.set ("bpm", 128.0);

        // Title bar, on a multi-editor tab with its editor list open.
        TitleBarComponent bar (*f.doc);
        bar.setBounds (0, 0, 900, 30);
        bar.setMode (TabContentType::multiEditor);
        bar.lockButton.setToggleState (true, juce::sendNotificationSync);
        // Called directly to make the bar show the 128 stored above.
        bar.changeListenerCallback (nullptr);
        const auto barImage = picture (bar, background);
        // A free spot of the bar: the transport ends at x = 450 and the panic button starts at
        // 802, so the pixel shows the bar's own background colour.
        EXPECT_EQ (barImage.getPixelAt (600, 2), look.findColour (juce::Toolbar::backgroundColourId)) << themeName;
        write (barImage, "titlebar");

        // The side panel's pages.
        juce::KnownPluginList known;
        {
            InternalPluginFormat internal (nullptr);
            IOPluginFormat io (nullptr);
            // The device names come first, so that getAllTypes can list a block for each of them.
            io.setDevicePlugins ({ "Keys" }, { "Synth" });
            juce::Array<juce::PluginDescription> types;
            io.getAllTypes (types);
            internal.getAllTypes (types);
            for (auto& t : types)
                known.addType (t);
            // A description filled in by hand; adding it to the list does not load the file it
            // names. It gives the list an entry that is neither internal nor a device, which the
            // filter below has to hide.
            juce::PluginDescription synth;
            synth.name = "Pad Synth";
            synth.manufacturerName = "Acme";
            synth.pluginFormatName = "VST3";
            synth.isInstrument = true;
            synth.fileOrIdentifier = "/usr/lib/vst3/Pad.vst3";
            known.addType (synth);
        }

        PresetRecall recall (*f.doc);
        juce::ApplicationCommandManager commands;
        BlocksPickerPanel panel (known, f.formats, f.folder.getChildFile ("thumbs"), recall, commands);
        panel.setBounds (0, 0, 256, 700);
        panel.setPanelMode (PanelMode::blocks);
        // Passes the filled list to the model at once instead of waiting for a change message, so
        // that the rows exist when the picture is taken.
        panel.blockListModel->changeListenerCallback (&known);
        // Only the button's look is set here; the mode was chosen two lines above.
        panel.blocksModeButton.setToggleState (true, juce::dontSendNotification);
        panel.blockList.updateContent();
        const auto blocksImage = picture (panel, background);
        write (blocksImage, "blocks");

        // The empty search box shows its hint: some of its left half differs from the box.
        {
            const auto box = panel.searchBox.getBounds();
            // Taken 3 pixels from the right edge at mid-height, beyond the hint, as the colour of
            // the plain box.
            const auto boxColour = blocksImage.getPixelAt (box.getRight() - 3, box.getCentreY());
            int hintPixels = 0;
            // The outermost pixels are left out, so that the box's border is not counted as text.
            for (int x = box.getX() + 4; x < box.getCentreX(); ++x)
                for (int y = box.getY() + 2; y < box.getBottom() - 2; ++y)
                    hintPixels += ConnectorComponent::distanceBetween (blocksImage.getPixelAt (x, y), boxColour) > 0.02f ? 1 : 0;
            // A hint in nearly the box's colour stays within the 0.02 distance and leaves the
            // count near 0.
            EXPECT_GT (hintPixels, 20) << "\"Search...\" cannot be seen in the " << themeName << " theme";
        }

        panel.searchBox.setText ("midi c", true);
        deliverPendingMessages();   // the box tells its listeners by a posted message
        // Search and filter now work together: a row has to pass both.
        panel.internalFilterButton.setToggleState (true, juce::sendNotificationSync);
        write (picture (panel, background), "blocks-search");
        // The loop below would pass on an empty list, so this makes sure that there are rows to
        // check.
        EXPECT_GT (panel.blockListModel->getRows().size(), 0);
        for (auto& row : panel.blockListModel->getRows())
            EXPECT_TRUE (PluginListBoxModel::isInternalOrDevice (row) && (row.name + row.category).containsIgnoreCase ("midi c")) << row.name;

        for (auto name : { "Intro", "Verse", "Chorus" })
            recall.savePreset (name, -1, false);
        // This time the notification is sent, so the button itself switches the page, as a click
        // would.
        panel.presetsModeButton.setToggleState (true, juce::sendNotificationSync);
        panel.presetsList.updateContent();
        panel.presetsList.selectRow (1);
        write (picture (panel, background), "presets");

        Inspected item;
        panel.propertiesModeButton.setToggleState (true, juce::sendNotificationSync);
        panel.setEditorComponent (new PropertiesComp (item));
        // The panel keeps its size, so the new content is laid out by an explicit call.
        panel.resized();
        write (picture (panel, background), "properties");

        // The "Settings" panel.
        TestDeviceManager devices ({ fakeDevice ("Card A") });
        // The ports have to exist before one is enabled by name, and the panel is built after that
        // so that it can show them.
        devices.midiPorts->createInput ("Keys");
        devices.midiPorts->createOutput ("Synth");
        devices.setMidiInputEnabled ("Keys", true);
        SettingsSidePanel settingsPanel (devices);
        settingsPanel.setBounds (0, 0, 256, 600);
        write (picture (settingsPanel, background), "settings");

        // The text prompt, multi-line.
        auto* prompt = RenameDialog::getInstance();
        prompt->show ("A note\non two lines", nullptr, [] (const juce::String&) {}, true, "Add/edit a note", "Note");
        // The window is opened through the message loop, so the test waits for it; the assertion
        // protects the lines below, which use its pointer.
        ASSERT_TRUE (pumpUntil ([prompt] { return prompt->getWindow() != nullptr && prompt->getWindow()->isShowing(); }));
        write (prompt->getWindow()->createComponentSnapshot (prompt->getWindow()->getLocalBounds()), "prompt");
        // triggerClick only posts the click, so messages must run before the prompt closes.
        prompt->getCancelButton().triggerClick();
        // The prompt is a single shared object: it has to be closed before the next theme shows it
        // again.
        pumpUntil ([prompt] { return prompt->getWindow() == nullptr; });
    }

    // The look and JUCE's default outlive this test; without these two lines the tests after it in
    // the same process would run in the custom theme.
    CustomLookAndFeel::getSharedInstance().setTheme (cyanTheme, settings.settings);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace deduvave::test
