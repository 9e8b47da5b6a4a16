// The Knob's panel editor: built as a panel editor with a random first colour that sticks,
// the faces (drawn, a built-in strip, an image file), the look properties, the label, the keys
// and the control's path back to the block, the rows, and a picture under build/look/.
#include "blocks/panel/ImageKnob.h"
#include "blocks/panel/KnobLookAndFeel.h"
#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelKnobEditor.h"
#include "look/AssetsStore.h"
#include "look/ColourContrast.h"
#include "look/LookTestSupport.h"
#include "support/Display.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "support/PictureHeaders.h"
#include "support/UserInput.h"
#include "inspector/PropertyListBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace deduvave::test
{
namespace
{

// These tests create a Knob through the plugin format, open its editor, change its properties with
// setAsARowWould and check what arrives at the editor's control, label and image face. In the
// other direction, they press keys on the editor and read the value back from the block. Property
// changes are mostly read back at once, while a value set on the block is read from the editor
// only after deliverPendingMessages has run. Each test declares the knob before its editor, so the
// editor is destroyed first.
std::unique_ptr<PanelKnob> newKnob()
{
    FamilyRig rig;
    auto instance = rig.format.createInstance ("Knob", {}, 48000.0, 256);
    return std::unique_ptr<PanelKnob> (dynamic_cast<PanelKnob*> (instance.release()));
}

// The caller owns the editor and must let it go before the knob. The result is null when the block
// makes an editor of another type, which the first test asserts against before it uses the
// pointer.
std::unique_ptr<PanelKnobEditor> editorOf (PanelKnob& knob)
{
    return std::unique_ptr<PanelKnobEditor> (dynamic_cast<PanelKnobEditor*> (knob.createEditor()));
}

// The FaceStyle property names a built-in face by its uuid, so the tests look the uuid up by asset
// name rather than spell it out. The first asset with that name wins, and an unknown name gives an
// empty string.
juce::String uuidOf (const juce::String& assetName)
{
    for (auto* asset : AssetsStore::getInstance()->getAssets())
        if (asset->name == assetName)
            return AssetsStore::uuidText (asset->uuid);
    return {};
}

TEST (PanelKnobEditor, ANewEditorIsAPanelEditorWithARandomColourThatSticks)
{
    auto knob = newKnob();
    auto editor = editorOf (*knob);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isPanelEditor());
    EXPECT_EQ (editor->getWidth(), 128);
    EXPECT_EQ (editor->getHeight(), 128);
    EXPECT_TRUE (editor->isResizable());
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 10);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 32000);

    // The text is alpha, red, green and blue as two hex digits each. A random colour can be
    // checked only by its form: "ff" in front means it is opaque, and that leading "ff" is also
    // what keeps the text at eight digits, as leading zeros would be dropped.
    const auto colourText = knob->getProperty ("KnobColour").toString();
    EXPECT_EQ (colourText.length(), 8);
    EXPECT_TRUE (colourText.startsWith ("ff"));
    EXPECT_EQ (colourText, colourText.toLowerCase());
    EXPECT_EQ (knob->knobColour, juce::Colour::fromString (colourText));
    ASSERT_NE (editor->getControl(), nullptr);
    EXPECT_EQ (editor->getImageFace(), nullptr) << "the drawn knob";
    // The addresses are compared, so the control must use the one shared instance and not merely
    // an equal look.
    EXPECT_EQ (&editor->getControl()->getLookAndFeel(), KnobLookAndFeel::getInstance());
    EXPECT_EQ (editor->getControl()->findColour (juce::Slider::trackColourId), knob->knobColour);
    EXPECT_FALSE (editor->getControl()->getWantsKeyboardFocus());
    EXPECT_EQ (editor->getLabel().getText(), "Knob") << "the display name only";
    // Both flags start as true, so the check below passes only if the call really writes false.
    bool labelClicks = true, labelChildClicks = true;
    editor->getLabel().getInterceptsMouseClicks (labelClicks, labelChildClicks);
    EXPECT_FALSE (labelClicks) << "clicks reach the control below";

    // The first editor is gone before the second opens, so the colour can only have been kept by
    // the block.
    editor.reset();
    auto again = editorOf (*knob);
    EXPECT_EQ (knob->getProperty ("KnobColour").toString(), colourText) << "the second editor keeps the colour";
    EXPECT_EQ (again->getControl()->findColour (juce::Slider::trackColourId).toString(), colourText);
}

TEST (PanelKnobEditor, LookPropertiesReachTheControlAndTheLabel)
{
    auto knob = newKnob();
    auto editor = editorOf (*knob);

    // The label takes the halved colour contrasted where that reads on the disc under it and
    // round it (on black it does), and is moved until it does where not (the window's background).
    setAsARowWould (*knob, "BackColour", "ff000000");
    // Halving ffff8000 channel by channel gives 7f, 40 and 00 with the alpha left at ff, which is
    // the 0xff7f4000 expected of the label below.
    setAsARowWould (*knob, "KnobColour", "ffff8000");
    EXPECT_EQ (editor->getControl()->findColour (juce::Slider::trackColourId), juce::Colour (0xffff8000));
    EXPECT_EQ (editor->getLabel().findColour (juce::Label::textColourId), juce::Colour (0xff7f4000).contrasting (0.44f));
    // "0" parses to a fully transparent colour, so the window's background shows behind the knob
    // and becomes what the label has to be read against.
    setAsARowWould (*knob, "BackColour", "0");
    const auto window = editor->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto text = editor->getLabel().findColour (juce::Label::textColourId);
    // The disc's dim colour is laid over the window's background first, because contrast has to be
    // measured against the colour that ends up on screen.
    EXPECT_GE (ColourContrast::ratio (text, window.overlaidWith (KnobLookAndFeel::dimColourOf (juce::Colour (0xffff8000)))),
               ColourContrast::minimumTextContrast) << "on the disc";
    EXPECT_GE (ColourContrast::ratio (text, window), ColourContrast::minimumTextContrast) << "round it";

    setAsARowWould (*knob, "MaskColour", "80000000");
    EXPECT_EQ (editor->getLabel().findColour (juce::Label::backgroundColourId), juce::Colour (0x80000000));

    // DragStyle holds the number of a juce::Slider style, where 6 is RotaryVerticalDrag. The
    // refused 11 below must leave this style standing, so the order of the two settings matters.
    setAsARowWould (*knob, "DragStyle", 6);
    EXPECT_EQ (editor->getControl()->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    setAsARowWould (*knob, "DragStyle", 11);
    EXPECT_EQ (editor->getControl()->getSliderStyle(), juce::Slider::RotaryVerticalDrag) << "a two-value style is refused";

    setAsARowWould (*knob, "Touchable", false);
    EXPECT_FALSE (editor->getControl()->isEnabled());

    setAsARowWould (*knob, "Max", 200);
    setAsARowWould (*knob, "Step", 0.5);
    EXPECT_EQ (editor->getControl()->getMaximum(), 200.0);
    EXPECT_EQ (editor->getControl()->getInterval(), 0.5);

    setAsARowWould (*knob, "displayName", "Cutoff");
    setAsARowWould (*knob, "ShowValue", true);
    knob->setValue (64, false);
    // The new value reaches the editor by way of the message queue, so the label is read only
    // after delivery.
    deliverPendingMessages();
    EXPECT_EQ (editor->getLabel().getText(), "Cutoff\n64");
    setAsARowWould (*knob, "ShowLabel", false);
    EXPECT_EQ (editor->getLabel().getText(), "64");

    setAsARowWould (*knob, "BackColour", "ff000000");
    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::Graphics g (image);
    // Calling paint directly draws the editor's own background without its child components, so
    // the pixel near the corner shows BackColour alone.
    editor->paint (g);
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::black);
}

TEST (PanelKnobEditor, BuiltInFacesReplaceTheDrawnKnobAndDefaultBringsItBack)
{
    auto knob = newKnob();
    auto editor = editorOf (*knob);
    knob->setValue (50, false);
    deliverPendingMessages();
    // The value and the enablement are both set while the drawn knob is showing, so the image face
    // made next has to pick them up from the block instead of being told of a change.
    setAsARowWould (*knob, "Touchable", false);

    setAsARowWould (*knob, "FaceStyle", uuidOf ("Std red"));
    // The editor owns the face. This pointer is good only while the same face stays in place,
    // which ends when the default face is set at the bottom of the test.
    auto* face = editor->getImageFace();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "Std red");
    EXPECT_EQ (face->frameCount, 128);
    EXPECT_EQ (face->frameOrientation, 0);
    EXPECT_EQ (face->sourceImage.getWidth(), 89);
    // The strip stacks its frames from top to bottom: 128 square frames of 89 pixels make a height
    // of 11392.
    EXPECT_EQ (face->sourceImage.getHeight(), 11392);
    EXPECT_EQ (face->getValue(), 50.0) << "the new face takes the value";
    EXPECT_FALSE (face->isEnabled()) << "and the enablement";
    EXPECT_EQ (face->getBounds(), editor->getLocalBounds());

    setAsARowWould (*knob, "ImageOpacity", 0.5);
    // Pixel 44, 44 is the middle of the first 89-pixel frame. Opacity changes shownImage and
    // leaves sourceImage as loaded, so the two can be compared. The tolerance of 1 covers
    // rounding, as half of an alpha of 255 may come out as 127 or 128.
    EXPECT_NEAR (face->shownImage.getPixelAt (44, 44).getAlpha(), face->sourceImage.getPixelAt (44, 44).getAlpha() / 2, 1);

    setAsARowWould (*knob, "FaceStyle", "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (editor->getImageFace(), face) << "a uuid that names no asset leaves the face";

    setAsARowWould (*knob, "FaceStyle", PanelBlock::defaultFace());
    EXPECT_EQ (editor->getImageFace(), nullptr);
    EXPECT_EQ (editor->getControl()->findColour (juce::Slider::trackColourId), knob->knobColour);
}

TEST (PanelKnobEditor, AnImageFileFaceLoadsAndReloadsWithItsSettings)
{
    // The random name keeps runs that overlap from sharing a folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("panel-knob-" + juce::Uuid().toString());
    folder.createDirectory();
    const auto file = folder.getChildFile ("strip.png");
    {
        juce::Image strip (juce::Image::ARGB, 20, 40, true);
        juce::Graphics g (strip);
        g.fillAll (juce::Colours::orange);
        ASSERT_TRUE (writePng (strip, file));
    }

    auto knob = newKnob();
    auto editor = editorOf (*knob);
    // The drawn control's address is the yardstick for the refused paths below: the same pointer
    // means the control was not replaced.
    auto* drawn = editor->getControl();
    setAsARowWould (*knob, "FaceStyle", PanelKnob::fromFileFace);
    EXPECT_EQ (editor->getControl(), drawn) << "no path: nothing changes";
    setAsARowWould (*knob, "CustomImagePath", folder.getFullPathName());
    EXPECT_EQ (editor->getControl(), drawn) << "a folder: nothing changes";

    // A pipe or a device a project names is never waited on. A face stuck on the pipe is let
    // go by a writer after a while, so the test fails rather than hangs.
    const auto pipe = folder.getChildFile ("pipe.png"), zero = folder.getChildFile ("zero.png");
    // Opening a pipe to read normally blocks until some writer opens it, so a face that simply
    // opened this path would hang the test.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // Reading /dev/zero never reaches an end. The link has a .png name, so the name alone cannot
    // tell it from a picture.
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    std::atomic<bool> faced { false };
    std::thread release ([&]
    {
        // This waits for up to about ten seconds, 100 rounds of 100 ms, and leaves early once both
        // paths have been tried.
        for (int i = 0; i < 100 && ! faced; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (! faced)
            if (const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
                ::close (writer);
    });
    setAsARowWould (*knob, "CustomImagePath", pipe.getFullPathName());
    // The result is only stored here and checked after the join. An ASSERT that returned between
    // the thread's start and its join would destroy a running std::thread, which ends the whole
    // process.
    const auto afterPipe = editor->getControl();
    setAsARowWould (*knob, "CustomImagePath", zero.getFullPathName());
    faced = true;
    release.join();
    EXPECT_EQ (afterPipe, drawn) << "a pipe: nothing changes";
    EXPECT_EQ (editor->getControl(), drawn) << "a link to a device: nothing changes";

    // A few bytes stating a picture of gigabytes are not decoded.
    const auto huge = folder.getChildFile ("huge.png");
    // The header states 900 million pixels, about 3.6 GB at four bytes each, though the file
    // itself is tiny.
    const auto header = PictureHeaders::png (30000, 30000);
    ASSERT_TRUE (huge.replaceWithData (header.getData(), header.getSize()));
    setAsARowWould (*knob, "CustomImagePath", huge.getFullPathName());
    EXPECT_EQ (editor->getControl(), drawn) << "a picture too large: nothing changes";

    setAsARowWould (*knob, "CustomImagePath", file.getFullPathName());
    auto* face = editor->getImageFace();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "strip.png");
    EXPECT_EQ (face->sourceImage.getHeight(), 40);
    // No frame count has been set yet, so this is the default. It applies even though the strip is
    // only 40 pixels high.
    EXPECT_EQ (face->frameCount, 128);

    setAsARowWould (*knob, "CustomImageFramesNumber", 2);
    // The face is asked for again after each setting, as a reload may have replaced the object the
    // earlier pointer named.
    ASSERT_NE (editor->getImageFace(), nullptr);
    EXPECT_EQ (editor->getImageFace()->frameCount, 2);
    setAsARowWould (*knob, "CustomImageOrientation", 1);
    EXPECT_EQ (editor->getImageFace()->frameOrientation, 1);
    setAsARowWould (*knob, "CustomImageFramesNumber", 0);
    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::Graphics g (image);
    EXPECT_NO_FATAL_FAILURE (editor->getImageFace()->paint (g)) << "a frame count of 0 draws one frame";

    EXPECT_EQ (PanelKnobEditor::imageFileFor ("~/x.png"), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("x.png"));
    // A relative path starts from the folder that holds the executable: two levels up from
    // faces/x.png is that folder.
    EXPECT_EQ (PanelKnobEditor::imageFileFor ("faces/x.png").getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
    editor.reset();
    folder.deleteRecursively();
}

TEST (PanelKnobEditor, TheControlAndTheKeysSetTheBlocksValue)
{
    auto knob = newKnob();
    // The value is set and delivered before there is an editor, so the control can get 64 only
    // from what the block sends when the editor opens.
    knob->setValue (64, false);
    deliverPendingMessages();
    auto editor = editorOf (*knob);
    deliverPendingMessages();
    EXPECT_EQ (editor->getControl()->getValue(), 64.0) << "the control follows the replayed value";

    knob->setValue (10, false);
    deliverPendingMessages();
    struct Case { juce::KeyPress key; double expected; };
    // The cases form a chain, each starting from the result before it: 10 goes up by 1 to 11,
    // Shift takes 10 off to give 1, Shift adds 10 to give 11, and Alt takes off 0.01. Reordering
    // them changes the expected values.
    const Case cases[] {
        { juce::KeyPress (juce::KeyPress::upKey), 11 },
        { juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0), 1 },
        { juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0), 11 },
        { juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0), 10 },   // 10.99, truncated to the step
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (editor->keyPressed (c.key));
        deliverPendingMessages();
        EXPECT_EQ (knob->getCurrentValue(), c.expected) << c.key.getTextDescription();
    }
    // A key the editor does not use returns false, which lets JUCE offer it to the parent
    // component.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a')));

    setAsARowWould (*knob, "Touchable", false);
    // Touchable disables the control for the mouse, while the keys are handled by the editor. The
    // value goes from the 10 left by the last case to 11, and the block holds it without any
    // message being delivered.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey))) << "the editor's keys still work";
    EXPECT_EQ (knob->getCurrentValue(), 11.0);

    // Command+Up from 0 with step 1: first 0 (truncated), then 0.1 itself, as "Value" already holds it.
    knob->setValue (0, false);
    deliverPendingMessages();
    editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (knob->getCurrentValue(), 0.0);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0));
    // The value has passed through a float, and 0.1f widened to double is not equal to 0.1, so the
    // expected number takes the same route.
    EXPECT_EQ (knob->getCurrentValue(), (double) 0.1f);
    deliverPendingMessages();
}

TEST (PanelKnobEditor, RowsComeInTheirOrderWithTheFaceChoices)
{
    auto knob = newKnob();
    auto editor = editorOf (*knob);
    PropertyListBuilder rows;
    editor->createPropertyEditors (rows, nullptr);
    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    // The order is part of the check, and the indexes 4 and 15 used below for "Face style" and
    // "Drag style" count from 0 in this list.
    EXPECT_EQ (names, juce::StringArray ({ "Value", "Min", "Max", "Step", "Face style", "Face opacity", "Image path",
                                           "Orientation", "Frames #", "Knob colour", "Mask colour", "Back colour",
                                           "Show label", "Show value", "Touchable", "Drag style" }));
    auto* faces = dynamic_cast<juce::ChoicePropertyComponent*> (rows[4]);
    ASSERT_NE (faces, nullptr);
    // The built-in strips come first, in order of name, followed by the two choices that are not
    // assets.
    EXPECT_EQ (faces->getChoices(), juce::StringArray ({ "Std black", "Std blue", "Std green", "Std lavender", "Std orange",
                                                         "Std pink", "Std red", "Std white", "Default", "From file" }));
    auto* drag = dynamic_cast<juce::ChoicePropertyComponent*> (rows[15]);
    ASSERT_NE (drag, nullptr);
    EXPECT_EQ (drag->getChoices(), juce::StringArray ({ "Horizontal", "Vertical", "Mixed", "Rotary" }));
}

TEST (PanelKnobEditor, APictureOfEachFace)
{
    auto knob = newKnob();
    // Setting a colour before the editor opens replaces the random one, so the pictures can be
    // compared from run to run.
    setAsARowWould (*knob, "KnobColour", "ff2f8fd8");
    setAsARowWould (*knob, "ShowValue", true);
    setAsARowWould (*knob, "displayName", "Cutoff");
    knob->setValue (90, false);
    deliverPendingMessages();
    auto editor = editorOf (*knob);
    // The value is sent to the newly opened editor by message, so it must be delivered before the
    // snapshot or the knob and label could show an old one.
    deliverPendingMessages();
    const auto drawn = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (writePng (drawn, getPictureFolder().getChildFile ("panel-knob-drawn.png")));

    setAsARowWould (*knob, "FaceStyle", uuidOf ("Std orange"));
    // A transparent mask takes away the label's background, so it does not cover the strip.
    setAsARowWould (*knob, "MaskColour", "0");
    deliverPendingMessages();
    const auto strip = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (writePng (strip, getPictureFolder().getChildFile ("panel-knob-strip.png")));
    // Something was drawn in the middle of both.
    EXPECT_GT (drawn.getPixelAt (64, 30).getAlpha(), 0);
    // These checks catch only an empty picture, since a snapshot is transparent where nothing was
    // drawn. How the faces look is judged by eye from the saved files.
    EXPECT_GT (strip.getPixelAt (64, 64).getAlpha(), 0);
}

} // namespace
} // namespace deduvave::test
