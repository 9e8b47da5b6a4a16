/*
 * Checks how thumbnails are sized, named, judged blank, written to a folder and loaded back, and
 * how a plug-in editor is captured from the screen. The first group of tests needs no display: it
 * paints a plain component or an image, writes a JPEG into a temporary folder and reads it back to
 * measure it. The DesktopSnapshots tests show a real capture window and run the capture on a
 * worker thread while the test thread pumps messages, since the capture waits for work done on the
 * message thread. In both groups the evidence is the files left in the folder, and for plug-ins
 * also the number of editors made and the result's message.
 */
#include "app/Snapshots.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/ProcessorDefaults.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>
#include <thread>

using namespace deduvave;
using namespace deduvave::test;

namespace snapshots_test
{

namespace
{
// The Uuid in the name gives each instance a folder of its own, so counting the files in it counts
// what one test wrote. Whatever is left inside goes with the object.
struct TempFolder
{
    TempFolder()  { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-thumbs-" + juce::Uuid().toString());
};

// The decoder is picked from the file's content, not its extension. A file that can't be opened
// gives a null image of width 0, so a size check on it fails rather than crashes.
juce::Image readJpeg (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file);
}

/** A component of a given size painting two colours, like a block editor. */
struct Painted : public juce::Component
{
    // The size is set before anything is painted, because the tests draw this component without
    // adding it to a window. Either side may be 0, which makes the component one with no area.
    Painted (int w, int h) { setSize (w, h); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgreen);
        g.setColour (juce::Colours::orange);
        // Half orange over green gives the picture two colours. A single flat colour would count
        // as blank, as BlankTest shows, and no file could be expected.
        g.fillRect (getLocalBounds().removeFromLeft (getWidth() / 2));
    }
};

/** A hosted plug-in stand-in whose editor paints in colours, or paints nothing at all. */
class EditorInstance : public ProcessorDefaults<juce::AudioPluginInstance>
{
public:
    // The size and the painting flag belong to the instance because the editor is built later,
    // inside createEditor(), and reads them from there. A width of 0 makes an editor with no size.
    EditorInstance (juce::String pluginName, bool paintsSomething, int w = 300, int h = 200)
        : name (std::move (pluginName)), paints (paintsSomething), width (w), height (h) {}

    const juce::String getName() const override { return name; }
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        // The name also goes into the identifier path, so a name such as In/Out puts its slash
        // into both values that a file name could be made from.
        d.name = name;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/usr/lib/vst3/" + name + ".vst3";
        d.uniqueId = 1234;
    }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override
    {
        struct Editor : public juce::AudioProcessorEditor
        {
            Editor (EditorInstance& p) : AudioProcessorEditor (p), owner (p)
            {
                // An opaque component promises to fill its whole area. The blank editor paints
                // nothing, so it must not make that promise.
                setOpaque (owner.paints);
                setSize (owner.width, owner.height);
            }
            void paint (juce::Graphics& g) override
            {
                if (! owner.paints)
                    return;
                g.fillAll (juce::Colours::navy);
                g.setColour (juce::Colours::yellow);
                // The ellipse keeps 20 pixels of navy around it, so random samples of the picture
                // can meet two colours.
                g.fillEllipse (getLocalBounds().reduced (20).toFloat());
            }
            EditorInstance& owner;
        };
        // Counted here so that a test can tell a refused capture (0) from one that built its
        // editor once and kept it through its retries (1).
        ++editorsMade;
        // Ownership passes to the caller, which has to delete the editor before the instance goes,
        // since the editor holds a reference to it.
        return new Editor (*this);
    }

    juce::String name;
    bool paints;
    int width, height;
    // Atomic because the editor may be made on another thread than the one that reads the count.
    std::atomic<int> editorsMade { 0 };
};

/** A thumbnail maker with its capture window shown, writing into a folder of its own. */
struct CaptureRig
{
    CaptureRig()
    {
        // The folder is set before the window exists, so no capture can start without a place to
        // write. The test that wants no folder clears it again afterwards.
        snapshots.setThumbnailsFolder (temp.folder);
        snapshots.createCaptureWindow();
        snapshots.showSnapshotsWindow();
    }

    // Declared before the Snapshots object, so it is destroyed after it: the folder is still there
    // while the thumbnail maker shuts down.
    TempFolder temp;
    Snapshots snapshots;
};

/** Runs the capture on a worker, as a scan does, pumping the message thread meanwhile. */
juce::Result captureFromWorker (Snapshots& snapshots, juce::AudioPluginInstance& instance, bool waitForFile)
{
    // Set after the result is stored, so once the pump sees it as true the result is complete.
    std::atomic<bool> done { false };
    auto result = juce::Result::ok();
    std::thread worker ([&] { result = snapshots.createSnapshot (instance, waitForFile); done = true; });
    // Pumping is what lets the capture finish: a plain join here would block the message thread
    // the worker is waiting for. An EXPECT is used because an ASSERT can't return from a function
    // with a result, and because leaving before the join would destroy a running std::thread,
    // which ends the program.
    EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 20000)) << "the capture never ended its wait";
    worker.join();
    return result;
}
}

TEST (Snapshots, SizeRule)
{
    struct Case { int w, h, expectedW, expectedH; };
    // In 400 x 300 the shorter side becomes 160 and the width 400 * 160 / 300 = 213.3, cut to 213.
    // In 1920 x 1080 a fifth is larger than that, 384 x 216, and is what counts; 1003 / 5 = 200.6
    // is cut to 200. At 800 x 800 both ways meet at 160. A small editor is enlarged, 100 x 50 to
    // 320 x 160, and 400 x 203 shows that the shorter side may land a few pixels under 160.
    const Case cases[] = {
        { 400, 300, 213, 160 }, { 100, 50, 320, 160 }, { 1920, 1080, 384, 216 },
        { 1003, 1003, 200, 200 }, { 400, 203, 315, 157 }, { 800, 800, 160, 160 },
    };

    for (auto& c : cases)
    {
        const auto size = Snapshots::thumbnailSize (c.w, c.h);
        EXPECT_EQ (size.getWidth(), c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ (size.getHeight(), c.expectedH) << c.w << " x " << c.h;
    }

    // A side of 0 gives an empty size instead of a division by zero, and callers can take that as
    // nothing to write.
    EXPECT_TRUE (Snapshots::thumbnailSize (0, 300).isEmpty());
    EXPECT_TRUE (Snapshots::thumbnailSize (300, 0).isEmpty());
}

TEST (Snapshots, FileNamesNeverHoldSeparators)
{
    EXPECT_EQ (Snapshots::fileNameForComponent ("A/B", "Internal"), "com.deduvave.veduroz.Internal-AB.jpg");
    // The format name is stripped in the same way as the component name: Inter/nal becomes
    // Internal.
    EXPECT_EQ (Snapshots::fileNameForComponent ("C\\D", "Inter/nal"), "com.deduvave.veduroz.Internal-CD.jpg");

    for (const juce::String pluginName : { "In/Out", "../../evil", "a\\b", "x:y*z?" })
    {
        juce::PluginDescription d;
        d.name = pluginName;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/usr/lib/vst3/" + pluginName + ".vst3";
        const auto fileName = Snapshots::fileNameForPlugin (d);
        EXPECT_FALSE (fileName.containsAnyOf ("/\\")) << fileName;
        EXPECT_TRUE (fileName.startsWith ("com.deduvave.veduroz.VST3-")) << fileName;
        EXPECT_TRUE (fileName.endsWith (".jpg")) << fileName;

        const juce::File folder ("/tmp/thumbs");
        // getChildFile() resolves ".." and separators, so a name that kept them would land in
        // another folder and its parent would differ.
        EXPECT_EQ (folder.getChildFile (fileName).getParentDirectory(), folder) << fileName;
    }
}

TEST (Snapshots, BlankTest)
{
    juce::Image transparent (juce::Image::ARGB, 300, 200, true);
    juce::Image opaque (juce::Image::ARGB, 300, 200, true);
    // One opaque colour all over counts as blank too, not just transparency.
    opaque.clear (opaque.getBounds(), juce::Colours::red);
    juce::Image twoColours (juce::Image::ARGB, 300, 200, true);
    twoColours.clear (twoColours.getBounds(), juce::Colours::red);
    for (int x = 0; x < 300; x += 2)
        twoColours.clear ({ x, 0, 1, 200 }, juce::Colours::blue);   // stripes: consecutive samples soon differ
    juce::Image whiteTransparent (juce::Image::ARGB, 300, 200, true);
    // White with alpha 0: the colour channels alone must not make an invisible picture count as
    // painted.
    whiteTransparent.clear (whiteTransparent.getBounds(), juce::Colour (0x00ffffffu));

    for (int round = 0; round < 20; ++round)   // the samples are random: look many times
    {
        EXPECT_TRUE (isImageEmpty (juce::Image()));
        EXPECT_TRUE (isImageEmpty (transparent));
        EXPECT_TRUE (isImageEmpty (whiteTransparent));
        EXPECT_TRUE (isImageEmpty (opaque));
        EXPECT_FALSE (isImageEmpty (twoColours));
    }
}

TEST (Snapshots, PaintedEditorWritesAThumbnailByTheSizeRuleAndOverwritesIt)
{
    TempFolder temp;
    Snapshots snapshots;
    snapshots.setThumbnailsFolder (temp.folder);

    Painted editor (400, 300);
    snapshots.createSnapshot (editor, "A/B", "Internal");

    const auto file = temp.folder.getChildFile ("com.deduvave.veduroz.Internal-AB.jpg");
    ASSERT_TRUE (file.existsAsFile());
    const auto image = readJpeg (file);
    EXPECT_EQ (image.getWidth(), 213);
    EXPECT_EQ (image.getHeight(), 160);

    // Made again at another size, it replaces the file.
    editor.setSize (1920, 1080);
    // The same name leads to the same file. A juce::FileOutputStream starts at the end of a file
    // that exists, so writing without emptying it first would leave the old picture in front and
    // the width read below would still be 213.
    snapshots.createSnapshot (editor, "A/B", "Internal");
    const auto again = readJpeg (file);
    EXPECT_EQ (again.getWidth(), 384);
    EXPECT_EQ (again.getHeight(), 216);

    // loadPluginImage finds a block's file through the name without separators.
    juce::PluginDescription block;
    block.name = "A/B";
    block.pluginFormatName = "Internal";
    EXPECT_EQ (snapshots.loadPluginImage (block).getWidth(), 384);
}

TEST (Snapshots, EditorWithNoAreaWritesNothing)
{
    TempFolder temp;
    Snapshots snapshots;
    snapshots.setThumbnailsFolder (temp.folder);

    // No area at all, no width, and no height: one side of 0 is enough to have nothing to draw.
    for (auto size : { juce::Point<int> (0, 0), { 0, 100 }, { 100, 0 } })
    {
        Painted editor (size.x, size.y);
        snapshots.createSnapshot (editor, "Empty", "Internal");
    }

    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (Snapshots, LoadPrefersTheIdentifierFile)
{
    TempFolder temp;
    Snapshots snapshots;
    snapshots.setThumbnailsFolder (temp.folder);

    juce::PluginDescription d;
    d.name = "Comp";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/usr/lib/vst3/Comp.vst3";

    EXPECT_FALSE (snapshots.loadPluginImage (d).isValid());

    // The two sizes give different widths, 320 and 384, so the width loaded tells which of the two
    // files was found.
    Painted small (100, 50), big (1920, 1080);
    snapshots.createSnapshot (small, "Comp", "Internal");
    // No file exists under the VST3 name yet, so the one written for the same name as "Internal"
    // is used instead.
    EXPECT_EQ (snapshots.loadPluginImage (d).getWidth(), 320);

    juce::Image picture (juce::Image::RGB, 1920, 1080, true);
    ASSERT_TRUE (Snapshots::writeThumbnail (picture, temp.folder.getChildFile (Snapshots::fileNameForPlugin (d))));
    // Both files exist now, and the one named from the plug-in's own description comes first.
    EXPECT_EQ (snapshots.loadPluginImage (d).getWidth(), 384);

    // One that is a pipe would hold the message thread for ever: refused at once.
    ASSERT_TRUE (temp.folder.getChildFile (Snapshots::fileNameForPlugin (d)).deleteFile());
    makeFifo (temp.folder.getChildFile (Snapshots::fileNameForPlugin (d)));
    // The "Internal" file of the same name is still in the folder, so an invalid image also shows
    // that a pipe in the first place ends the search and does not fall through to the second.
    EXPECT_FALSE (snapshots.loadPluginImage (d).isValid());
}

TEST (Snapshots, CaptureIsNeverMadeOnTheMessageThread)
{
    TempFolder temp;
    Snapshots snapshots;
    snapshots.setThumbnailsFolder (temp.folder);
    EditorInstance instance ("Synth", true);

   #if JUCE_DEBUG
    GTEST_SKIP() << "asserts in debug builds";
   #else
    // The test runs on the message thread. A capture that waited here for that same thread would
    // not return, so it has to turn back before it makes an editor.
    snapshots.createSnapshot (instance, true);   // returns at once instead of waiting for itself
    EXPECT_EQ (instance.editorsMade.load(), 0);
   #endif
}

//==============================================================================
TEST (DesktopSnapshots, CapturesAPluginEditorFromTheScreen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    CaptureRig rig;
    // The names refer to the members of the rig itself, not to copies, so the rig must outlive
    // their use.
    auto& [temp, snapshots] = rig;

    EditorInstance instance ("In/Out", true, 400, 300);
    captureFromWorker (snapshots, instance, true);

    juce::PluginDescription d;
    instance.fillInPluginDescription (d);
    const auto file = temp.folder.getChildFile (Snapshots::fileNameForPlugin (d));
    ASSERT_TRUE (file.existsAsFile()) << "a plug-in named In/Out still gets its thumbnail in the folder";
    // The size rule applies to the window as the screen shows it (within a pixel or two of
    // the editor): the shorter side comes out at 160, or a few pixels short of it.
    const auto image = readJpeg (file);
    EXPECT_GE (image.getHeight(), 156);
    EXPECT_LE (image.getHeight(), 160);
    // The tolerance allows for a window a pixel or two off the editor's size: at a height of 160
    // it accepts widths from 209 to 218 around the ideal 213.
    EXPECT_NEAR ((double) image.getWidth() / image.getHeight(), 400.0 / 300.0, 0.03);
    EXPECT_FALSE (isImageEmpty (image));

    // The editor is gone and the window back at 1 x 1.
    EXPECT_EQ (instance.getActiveEditor(), nullptr);
    EXPECT_EQ (snapshots.getCaptureWindow()->getWidth(), 1);
}

TEST (DesktopSnapshots, ABlankEditorGivesNoFileAndStillEndsTheWait)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    CaptureRig rig;
    auto& [temp, snapshots] = rig;
    snapshots.setCaptureRetries (8);

    // Both ways of calling must come back though no file will ever appear; captureFromWorker()
    // fails the test if one is still waiting after 20 seconds.
    for (bool waitForFile : { true, false })
    {
        EditorInstance instance ("Blank", false);
        captureFromWorker (snapshots, instance, waitForFile);
        // The retries look again at the same editor; they don't build a new one each time.
        EXPECT_EQ (instance.editorsMade.load(), 1);
        EXPECT_EQ (instance.getActiveEditor(), nullptr);
    }

    pumpMessages (100);   // time for a late file, which must not come
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (DesktopSnapshots, ACaptureThatMakesNoThumbnailSaysWhy)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case
    {
        const char* name;
        bool paints;
        int width;
        bool withFolder;
        const char* says;   // null: a thumbnail is written
    };
    const Case cases[] {
        { "paints",         true,  300, true,  nullptr },
        { "paints nothing", false, 300, true,  "its editor showed nothing but a blank picture" },
        { "has no size",    true,  0,   true,  "its editor has no size" },
        { "no folder",      true,  300, false, "no thumbnails folder is set" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each case, so that neither the file of the first case nor the folder
        // removed in the last one reaches another.
        CaptureRig rig;
        rig.snapshots.setCaptureRetries (8);
        // Done after the rig's constructor, which sets the folder. An empty File stands for no
        // folder.
        if (! c.withFolder)
            rig.snapshots.setThumbnailsFolder ({});

        EditorInstance instance (c.name, c.paints, c.width, 200);
        const auto result = captureFromWorker (rig.snapshots, instance, true);
        // Failure is expected exactly when the case has a reason to report, so a capture that
        // wrote its thumbnail must return ok.
        EXPECT_EQ (result.failed(), c.says != nullptr) << result.getErrorMessage();
        if (c.says != nullptr)
        {
            EXPECT_EQ (result.getErrorMessage(), c.says);
        }
        // Counts the rig's own folder even where the setting was cleared, so a file still written
        // there would be noticed.
        EXPECT_EQ (rig.temp.folder.getNumberOfChildFiles (juce::File::findFiles), c.says == nullptr ? 1 : 0);
        EXPECT_EQ (instance.getActiveEditor(), nullptr);
    }
}

} // namespace snapshots_test
