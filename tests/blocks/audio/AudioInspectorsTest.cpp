// The inspector rows of the audio blocks drawn in the system's look (the blocks of this family
// have no editor windows of their own). The picture is saved as build/look/audio_inspectors.png.
#include "AudioGraph.h"

#include "inspector/PropertyComponentsExposer.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/TextPropertyComponent.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"

namespace deduvave::test
{
namespace
{

// What is kept of a block's rows after the block, its graph and the property panel are gone; the
// sheet is put together from these later.
struct Panel
{
    juce::String name;
    juce::Image image;
    int rows = 0;
};

// Every component of the panel draws with the system's look.
void expectSystemLook (juce::Component& c, const juce::String& what)
{
    // A component without a look of its own takes its parent's or the default one, so this finds
    // any child that was given a different look.
    EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&c.getLookAndFeel()), nullptr) << what << ": " << c.getName();
    for (auto* child : c.getChildren())
        expectSystemLook (*child, what);
}

Panel drawRows (InternalPlugin& block)
{
    PropertyListBuilder rows;
    PropertyComponentsExposer::addRowsOf (block, rows, nullptr);
    // Counted before the rows are handed over to the panel, which owns them from then on.
    const int count = rows.size();
    juce::PropertyPanel panel;
    panel.addProperties (rows.releaseAll());
    // The minimum of 20 gives a block without rows a panel of real size to take a picture of.
    panel.setSize (280, juce::jmax (20, panel.getTotalContentHeight()));
    deliverPendingMessages();
    expectSystemLook (panel, block.getName());
    return { block.getName(), panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f), count };
}

TEST (AudioInspectors, RowsOfEveryBlockWithSettingsDrawInTheSystemLook)
{
    // The shared look has to exist and have its theme before it becomes the default, and the
    // default before any row is created. The end of the test undoes this in reverse.
    CustomLookAndFeel::create();
    TempSettings settings;
    CustomLookAndFeel::instance->setTheme (cyanTheme, settings.settings);
    juce::LookAndFeel::setDefaultLookAndFeel (CustomLookAndFeel::instance);

    std::vector<Panel> panels;
    {
        AudioGraph g;
        struct Expected { const char* type; int rows; };
        for (auto [type, rowCount] : { Expected { "Gain", 1 }, { "Wave Gen", 4 }, { "Sampler", 9 }, { "Playback", 4 }, { "Click", 3 },
                                       { "Noise", 0 }, { "ADSR", 0 }, { "Auto Mixer 8s->1s", 0 } })
        {
            auto& block = g.make (type);
            auto panel = drawRows (block);
            // Blocks that expect 0 rows are checked here too, but add no picture to the sheet.
            EXPECT_EQ (panel.rows, rowCount) << type;
            if (panel.rows > 0)
                panels.push_back (panel);
        }

        // rows that write: the Gain's level typed, the Wave Gen's choice picked
        auto& gain = g.make ("Gain");
        PropertyListBuilder rows;
        PropertyComponentsExposer::addRowsOf (gain, rows, nullptr);
        auto* text = dynamic_cast<TextPropertyComponent*> (rows[0]);
        ASSERT_NE (text, nullptr);
        auto* label = text->getLabel();
        label->showEditor();
        ASSERT_NE (label->getCurrentTextEditor(), nullptr);
        label->getCurrentTextEditor()->setText ("12");
        // False means the typed text is kept rather than discarded, so this acts like finishing
        // the edit by hand.
        label->hideEditor (false);
        deliverPendingMessages();
        // 12 was typed, and the level is limited to its maximum of 10.
        EXPECT_EQ ((double) gain.getProperty ("Level"), 10.0);
    }

    // one sheet: each panel under its name
    int width = 0, height = 10;
    for (auto& p : panels)
    {
        width = std::max (width, p.image.getWidth() + 20);
        // The 30 must equal the step of the drawing loop below: 20 for the name above the picture
        // and 10 of space after it. A panel 280 wide makes a sheet 300 wide.
        height += p.image.getHeight() + 30;
    }
    juce::Image sheet (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff101010));
        int y = 10;
        for (auto& p : panels)
        {
            g.setColour (juce::Colours::white);
            g.drawText (p.name, 10, y, width - 20, 18, juce::Justification::centredLeft);
            g.drawImageAt (p.image, 10, y + 20);
            y += p.image.getHeight() + 30;
        }
    }

    // a row's label sits on the theme's colours, not on black
    const auto& gainShot = panels.front().image;
    EXPECT_NE (gainShot.getPixelAt (2, gainShot.getHeight() / 2), juce::Colours::black);

    const auto file = getPictureFolder().getChildFile ("audio_inspectors.png");
    ASSERT_TRUE (writePng (sheet, file));
    std::cout << "[ audio inspectors ] " << file.getFullPathName() << std::endl;

    // The default look is cleared before the shared instance is released, so that JUCE keeps no
    // pointer to a deleted look.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    deliverPendingMessages();
    CustomLookAndFeel::releaseSharedInstance();
}

} // namespace
} // namespace deduvave::test
