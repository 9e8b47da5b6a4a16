// The block editors and the devices dialog drawn as the running system draws them: the
// shared look made, themed and set as the default look at start. Each theme's pictures
// are saved as build/look/editors_<Theme>.png for people to judge.
#include <gtest/gtest.h>

#include "blocks/midi/MIDIChFilter.h"
#include "blocks/midi/MIDIChModifier.h"
#include "blocks/midi/MIDIGate.h"
#include "blocks/midi/MIDIPatchbay.h"
#include "blocks/midi/MidiSwitch.h"
#include "blocks/midi/SimpleToggleButton.h"
#include "blocks/midi/MIDINotesFilter.h"
#include "blocks/midi/MIDITypeFilter.h"
#include "blocks/midi/MIDIVelocityAmp.h"
#include "blocks/midi/MIDIZones.h"
#include "blocks/midi/VerticalToggleButton.h"
#include "blocks/timing/MIDIClock.h"
#include "blocks/timing/MIDIDelay.h"
#include "blocks/timing/MIDIKeyboard.h"
#include "blocks/timing/MIDINRPN.h"
#include "blocks/timing/MIDIPlayer.h"
#include "blocks/timing/MIDIProgram.h"
#include "blocks/timing/MIDISendMessage.h"
#include "blocks/timing/MIDISysEx.h"
#include "blocks/timing/MIDITransport.h"
#include "blocks/timing/TimeDisplay.h"
#include "blocks/value/Clock.h"
#include "blocks/value/Iterator.h"
#include "blocks/value/MonitorDebugger.h"
#include "devices/DeviceDialogTestHelpers.h"
#include "inspector/PropertyListBuilder.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"

namespace deduvave
{

namespace
{
    using Scheme = juce::LookAndFeel_V4::ColourScheme;

    /** The start-up sequence of the shell: shared looks made and themed, the system look the default.
        Whatever shared looks other tests made are put aside and brought back afterwards. */
    struct SharedLooks
    {
        // Each exchange reads the old static and clears it in one step, so create() below starts
        // from a null instance and a count of zero. Members initialise in declaration order, so
        // settings exists before the statics are touched, and it is destroyed last, after the
        // destructor body has deleted the looks that were themed from it.
        explicit SharedLooks (int themeId)
            : previous (std::exchange (CustomLookAndFeel::instance, nullptr)),
              previousUsages (std::exchange (CustomLookAndFeel::usages, 0))
        {
            VerticalToggleButton::deleteInstance();
            SimpleToggleButton::deleteInstance();
            // setTheme() is handed these settings, so the custom theme's entries must be there
            // before the first call.
            ColourTheme::writeDefaultCustomThemeIfAbsent (settings.settings);

            CustomLookAndFeel::create();
            VerticalToggleButton::create();
            CustomLookAndFeel::instance->setTheme (themeId, settings.settings);
            VerticalToggleButton::instance->setTheme (themeId, settings.settings);
            SimpleToggleButton::create();
            SimpleToggleButton::instance->setTheme (themeId, settings.settings);
            // From here a component with no look of its own, nor one from a parent, resolves to
            // the shared look; this is what expectSystemLookEverywhere() relies on.
            juce::LookAndFeel::setDefaultLookAndFeel (CustomLookAndFeel::instance);
        }

        ~SharedLooks()
        {
            // Null puts JUCE's own default back. It has to come before the delete, or components
            // would go on resolving to a destroyed look.
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            // Queued callbacks run now, while the looks still exist.
            test::deliverPendingMessages();
            VerticalToggleButton::deleteInstance();
            SimpleToggleButton::deleteInstance();
            // exchange() puts the earlier pointer back and returns this fixture's look for
            // deletion, so the static never refers to a deleted object.
            delete std::exchange (CustomLookAndFeel::instance, previous);
            CustomLookAndFeel::usages = previousUsages;
        }

        CustomLookAndFeel& look() { return *CustomLookAndFeel::instance; }

        test::TempSettings settings;
        CustomLookAndFeel* const previous;
        const int previousUsages;
    };

    juce::Image snapshot (juce::Component& c)
    {
        // At scale 1.0 one picture pixel is one component unit, so getPixelAt() takes component
        // coordinates directly. JUCE snapshots an opaque component as RGB; converting gives every
        // picture the same format.
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    }

    using test::allOf;

    /** Every component below the root draws with the system's look (or a look derived from it). */
    void expectSystemLookEverywhere (juce::Component& root, const juce::String& what)
    {
        // getLookAndFeel() searches up the parents and ends at the default look, so a failure
        // means a component or one of its parents was given another look. EXPECT lets the loop go
        // on and name each of them.
        for (auto* c : allOf<juce::Component> (root))
            EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&c->getLookAndFeel()), nullptr)
                << what << ": " << c->getName() << " (" << typeid (*c).name() << ")";
    }

    /** A text button at rest is one flat fill of its button colour: corners included, no outline. */
    void expectFlatTextButtons (juce::Component& root, const juce::Image& image, const juce::String& what)
    {
        for (auto* b : allOf<juce::TextButton> (root))
        {
            // Toggled, pressed and hovered buttons are passed over because their fill may differ
            // from buttonColourId, and so are buttons under 4 pixels a side.
            if (! b->isShowing() || b->getWidth() < 4 || b->getHeight() < 4 || b->getToggleState() || b->isDown() || b->isOver())
                continue;

            const auto area = root.getLocalArea (b, b->getLocalBounds());
            const auto fill = b->findColour (juce::TextButton::buttonColourId);

            // getRight() and getBottom() lie one past the last pixel: a button at x 10, 80 wide,
            // has right 90 and its last column at 89. Rounded corners or an outline would show at
            // these four points.
            for (auto [x, y] : { std::pair { area.getX(), area.getY() }, { area.getRight() - 1, area.getY() },
                                 { area.getX(), area.getBottom() - 1 }, { area.getRight() - 1, area.getBottom() - 1 } })
                EXPECT_EQ (image.getPixelAt (x, y), fill) << what << ": button \"" << b->getButtonText() << "\" at " << x << "," << y;
        }
    }

    struct Shot
    {
        juce::String name;
        juce::Image image;
    };

    /** Lays the pictures out in rows on one sheet, each under its name. */
    juce::Image makeSheet (const std::vector<Shot>& shots, juce::Colour background)
    {
        const int gap = 12, caption = 18, maxRowWidth = 1400;
        int x = gap, y = gap, rowHeight = 0, width = 0;
        // Positions are worked out first and drawn in a second pass, because the sheet's size is
        // known only after the last picture is placed.
        std::vector<juce::Point<int>> places;

        for (auto& s : shots)
        {
            // Three pictures 600 wide start at x 12 and 624, then 1236 + 600 passes 1400, so the
            // third opens a new row at x 12. The x > gap test keeps a picture wider than the limit
            // in the row it opens, without leaving an empty row above it.
            if (x + s.image.getWidth() > maxRowWidth && x > gap)
            {
                x = gap;
                y += rowHeight + caption + gap;
                rowHeight = 0;
            }

            places.push_back ({ x, y });
            x += s.image.getWidth() + gap;
            width = juce::jmax (width, x);
            rowHeight = juce::jmax (rowHeight, s.image.getHeight());
        }

        // The loop adds a row's height only when it wraps, so the last row's is added here.
        juce::Image sheet (juce::Image::ARGB, width, y + rowHeight + caption + gap, true);
        juce::Graphics g (sheet);
        g.fillAll (background);
        g.setFont (13.0f);

        for (size_t i = 0; i < shots.size(); ++i)
        {
            g.setColour (juce::Colours::white);
            g.drawText (shots[i].name, places[i].x, places[i].y, shots[i].image.getWidth(), caption,
                        juce::Justification::centredLeft, true);
            g.drawImageAt (shots[i].image, places[i].x, places[i].y + caption);
        }

        return sheet;
    }

    /** An editor of a new block, painted once its first refresh (at most 200 ms) has run. */
    template <typename Block>
    Shot editorShot (const juce::String& name, CustomLookAndFeel& look, int settleMs = 20)
    {
        // Declared before the editor so that it is destroyed after it: an editor refers to its
        // processor.
        Block block;
        std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
        EXPECT_NE (editor, nullptr) << name;

        // The failure is already recorded; the empty picture measures 0 x 0, so makeSheet() can
        // still lay out the rest.
        if (editor == nullptr)
            return { name, {} };

        test::pumpMessages (settleMs);   // editors that animate settle on their timers: no condition says they have
        EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&editor->getLookAndFeel()), nullptr) << name;
        expectSystemLookEverywhere (*editor, name);

        auto image = snapshot (*editor);

        // The background is the window colour of the theme, darker by 0.4.
        EXPECT_EQ (image.getPixelAt (editor->getWidth() - 1, 0),
                   look.findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f)) << name;
        expectFlatTextButtons (*editor, image, name);

        return { name, image };
    }
}

// Each round sets up one theme, checks and photographs the editors, the inspector rows and the
// devices dialog, then writes the sheet. An EXPECT failure still yields the sheet; a failed ASSERT
// in this body returns from the test, so the later themes are not drawn.
TEST (EditorsInTheLook, BlockEditorsAndDevicesDialogInEachTheme)
{
    for (int themeId : { (int) cyanTheme, (int) violetTheme, (int) greyTheme, (int) customTheme })
    {
        const auto themeName = ColourTheme::getShortName (themeId);
        // Lives outside the inner block: the pictures hold their own pixels and outlast the looks,
        // which are gone before the sheet is made.
        std::vector<Shot> shots;
        {
            // First in its block, so the dialog and panel made below are destroyed before the
            // looks they draw with.
            SharedLooks looks (themeId);
            auto& look = looks.look();

            // 250 ms outlasts the 200 ms a first refresh may take; calls without a number wait 20
            // ms.
            shots.push_back (editorShot<MIDIChFilter> ("MIDI Ch Filter", look, 250));
            shots.push_back (editorShot<MIDIChModifier> ("MIDI Ch Modifier", look));
            shots.push_back (editorShot<MIDINotesFilter> ("MIDI Notes Filter", look));
            shots.push_back (editorShot<MIDITypeFilter> ("MIDI Type Filter", look));
            shots.push_back (editorShot<MIDIVelocityAmp> ("MIDI Velocity Amplifier", look));
            shots.push_back (editorShot<MIDIZones> ("MIDI Zones", look));
            shots.push_back (editorShot<MIDIGate> ("Gate", look, 250));
            shots.push_back (editorShot<Switch1_2> ("Switch 1->2", look, 250));
            shots.push_back (editorShot<Switch2_1> ("Switch 2->1", look, 250));
            shots.push_back (editorShot<MIDIPatchbay4> ("MIDI Patchbay 4x4", look, 250));
            shots.push_back (editorShot<MIDIPatchbay8> ("MIDI Patchbay 8x8", look, 250));
            shots.push_back (editorShot<Clock> ("Clock", look));
            shots.push_back (editorShot<MonitorDebugger> ("Monitor\\Debugger", look));
            shots.push_back (editorShot<MIDIProgram> ("MIDI Program", look));
            shots.push_back (editorShot<MIDISendMessage> ("MIDI Send Message", look));
            shots.push_back (editorShot<MIDINRPN> ("MIDI (N)RPN", look));
            shots.push_back (editorShot<MIDIClock> ("MIDI Clock", look));
            shots.push_back (editorShot<MIDITransport> ("MIDI Transport", look));
            shots.push_back (editorShot<MIDIDelay> ("MIDI Delay", look));
            shots.push_back (editorShot<TimeDisplay> ("Time Display", look));
            shots.push_back (editorShot<MIDIPlayer> ("MIDI Player", look));
            shots.push_back (editorShot<MIDIKeyboard> ("MIDI Keyboard", look));
            shots.push_back (editorShot<MIDISysEx> ("MIDI SysEx Operator", look));

            // A value block's inspector rows in a panel of the default look.
            {
                // Outlives the panel below, which owns the row components made from it.
                Iterator iterator;
                PropertyListBuilder rows;
                iterator.createPropertyEditors (rows, nullptr);
                // Without rows the loops below would check nothing and pass.
                ASSERT_FALSE (rows.isEmpty());
                juce::PropertyPanel panel;
                panel.addProperties (rows.releaseAll());
                // Full content height, so every row is inside the snapshot. At 260 wide, min (130,
                // 64) puts each row's content at x 64.
                panel.setSize (260, panel.getTotalContentHeight());
                expectSystemLookEverywhere (panel, "inspector rows");

                for (auto* row : allOf<juce::PropertyComponent> (panel))
                    for (auto* content : row->getChildren())
                        EXPECT_EQ (content->getX(), 64) << row->getName();   // the label takes min (w / 2, 64)

                shots.push_back ({ "Iterator inspector rows", snapshot (panel) });
            }

            // The devices dialog takes the default look, as the main window shows it.
            test::TestDeviceManager dm ({ test::fakeDevice ("Card A") });
            dm.midiPorts->createInput ("Keys");
            dm.midiPorts->createInput ("Pads");
            dm.midiPorts->createOutput ("Synth");
            dm.setMidiInputEnabled ("Pads", true);
            auto dialog = test::makeDialog (dm);
            test::deliverPendingMessages();
            expectSystemLookEverywhere (*dialog, "devices dialog");

            const auto image = snapshot (*dialog);
            expectFlatTextButtons (*dialog, image, "devices dialog");

            // Combo boxes and lists take the theme's derived backgrounds.
            const auto widget = look.getCurrentColourScheme().getUIColour (Scheme::widgetBackground);

            for (auto* box : allOf<juce::ComboBox> (*dialog))
                if (box->isShowing())
                {
                    EXPECT_EQ (box->findColour (juce::ComboBox::backgroundColourId), widget.contrasting (0.1f)) << themeName;
                }

            auto* inputs = dialog->getMidiInputsList();
            ASSERT_NE (inputs, nullptr);
            const auto listArea = dialog->getLocalArea (inputs, inputs->getLocalBounds());
            // With the list ending at right 300 and bottom 200 this reads pixel (288, 198). The
            // spot has to be bare background: a row or an outline reaching it would change the
            // colour.
            EXPECT_EQ (image.getPixelAt (listArea.getRight() - 12, listArea.getBottom() - 2),
                       widget.contrasting (0.1f)) << themeName;

            shots.push_back ({ "Devices dialog", image });
        }

        const auto file = test::getPictureFolder().getChildFile ("editors_" + themeName + ".png");
        ASSERT_TRUE (test::writePng (makeSheet (shots, juce::Colour (0xff101010)), file));
        std::cout << "[ editors in the look ] " << file.getFullPathName() << std::endl;
    }
}

} // namespace deduvave
