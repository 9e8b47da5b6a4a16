// The block browser's list: grouping, order, search, titles, drag descriptions, thumbnails
// and the row menu.
#include "ui/workspace/PluginListBoxModel.h"
#include "ui/workspace/ThumbnailCapture.h"
#include "ui/workspace/ThumbnailFiles.h"
#include "catalogue/InternalPluginFormat.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/SpecialFiles.h"
#include "support/UserInput.h"
#include "formats/FileLimits.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

namespace
{
    juce::PluginDescription type (const juce::String& name, const juce::String& format, const juce::String& category = {},
                                  const juce::String& manufacturer = {}, bool instrument = false)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.pluginFormatName = format;
        d.category = category;
        d.manufacturerName = manufacturer;
        d.isInstrument = instrument;
        d.fileOrIdentifier = format + "/" + name;
        d.uniqueId = name.hashCode();
        return d;
    }

    /** A block list over a known-plug-in list, with a thumbnails folder of its own. */
    struct ListRig
    {
        explicit ListRig (const juce::Array<juce::PluginDescription>& types, bool withThumbnails = false)
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-thumbs-" + juce::Uuid().toString());
            if (withThumbnails)
                folder.createDirectory();
            formats.addFormat (new InternalPluginFormat (nullptr));
            for (auto& t : types)
                known.addType (t);
            model = std::make_unique<PluginListBoxModel> (list, known, formats, folder);
            list.setModel (model.get());
            list.setRowHeight (128);
            list.setSize (236, 600);
        }

        ~ListRig()
        {
            list.setModel (nullptr);
            model.reset();
            folder.deleteRecursively();
        }

        void rebuild()   { model->changeListenerCallback (&known); }

        juce::StringArray rowNames() const
        {
            juce::StringArray names;
            for (auto& d : model->getRows())
                names.add (d.name);
            return names;
        }

        juce::File folder;
        juce::AudioPluginFormatManager formats;
        juce::KnownPluginList known;
        ListBoxVarHeight list;
        std::unique_ptr<PluginListBoxModel> model;
    };

    const juce::Array<juce::PluginDescription>& mixedTypes()
    {
        static const juce::Array<juce::PluginDescription> types {
            type ("Reverb", "VST3", "Fx", "zeta"),
            type ("MIDI Transposer", "Internal", "MIDI Transformer"),
            type ("Piano", "VST3", "Instrument", "Acme", true),
            type ("Keys (in)", "I/O", "MIDI Input"),
            type ("Delay", "VST3", "Fx", "Acme"),
            type ("Gain", "Internal", "Audio"),
            type ("bass", "VST3", "Instrument", "Acme", true),
            type ("Organ", "VST3", "Instrument", "Acme", true),
            type ("MIDI Clock", "Internal", "MIDI Generator"),
            type ("Chorus", "VST3", "Fx", ""),
        };
        return types;
    }
}

/** Internal and device types first (by category, then name), then instruments, then effects
    (each by manufacturer, then name); capitals sort before small letters. */
TEST (PluginListBoxModel, GroupsAndCaseSensitiveOrder)
{
    ListRig rig (mixedTypes());
    rig.rebuild();

    EXPECT_EQ (rig.rowNames().joinIntoString ("|"),
               "Gain|MIDI Clock|Keys (in)|MIDI Transposer"      // Audio < MIDI Generator < MIDI Input < MIDI Transformer
               "|Organ|Piano|bass"                               // instruments: Acme; capitals first
               "|Chorus|Delay|Reverb");                          // effects: "" < Acme < zeta

    struct Filter { int category; const char* search; const char* rows; };
    const Filter filters[] = {
        { PluginListBoxModel::internalTypes, "",      "Gain|MIDI Clock|Keys (in)|MIDI Transposer" },
        { PluginListBoxModel::synthTypes,    "",      "Organ|Piano|bass" },
        { PluginListBoxModel::effectTypes,   "",      "Chorus|Delay|Reverb" },
        { PluginListBoxModel::anyCategory,      "midi",  "MIDI Clock|Keys (in)|MIDI Transposer" },   // name or category
        { PluginListBoxModel::anyCategory,      "MIDI",  "MIDI Clock|Keys (in)|MIDI Transposer" },
        { PluginListBoxModel::anyCategory,      "acME",  "Organ|Piano|bass|Delay" },                  // manufacturer
        { PluginListBoxModel::anyCategory,      "i/o",   "Keys (in)" },                               // format
        { PluginListBoxModel::effectTypes,   "ACME",  "Delay" },
        { PluginListBoxModel::anyCategory,      "nothing like it", "" },
    };

    for (const auto& f : filters)
    {
        rig.model->categoryFilter = f.category;
        rig.model->searchText = f.search;
        rig.model->filtersChanged();
        EXPECT_EQ (rig.rowNames().joinIntoString ("|"), f.rows) << f.category << " " << f.search;
        EXPECT_EQ (rig.list.getNumRows(), rig.model->getRows().size()) << "the list was not updated";
    }
}

TEST (PluginListBoxModel, TitlesAndTooltips)
{
    struct Case { juce::PluginDescription d; const char* title; };
    const Case cases[] = {
        { type ("MIDI Clock", "Internal", "MIDI Generator"), "Internal \\ MIDI Generator \\ MIDI Clock" },
        { type ("Keys (in)", "I/O", "MIDI Input"),           "I/O \\ MIDI Input \\ Keys (in)" },
        { type ("Piano", "VST3", "Instrument", "Acme"),       "Acme \\ Piano (VST3)" },
        { type ("Chorus", "LV2", "Fx", ""),                   "Chorus (LV2)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PluginListBoxModel::getTitle (c.d), c.title);

    ListRig rig ({ type ("MIDI Clock", "Internal", "MIDI Generator"), type ("Piano", "VST3", "Instrument", "Acme", true) });
    rig.rebuild();
    EXPECT_EQ (rig.model->getTooltipForRow (0), InternalPluginFormat::getHelp ("MIDI Clock", "MIDI Generator"));
    EXPECT_NE (rig.model->getTooltipForRow (0), "MIDI Clock") << "the catalogue has help for the clock";
    EXPECT_EQ (rig.model->getTooltipForRow (1), "Piano");
    EXPECT_EQ (rig.model->getTooltipForRow (2), "");
}

/** The drag names the type's place in the known-plug-in list, not its row; a drag that began
    outside the selected row describes nothing. */
TEST (DesktopPluginListBoxModel, DraggedRowIsDescribedByItsKnownListIndex)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    struct Window : juce::Component, juce::DragAndDropContainer {} window;
    ListRig rig (mixedTypes());
    window.addAndMakeVisible (rig.list);
    window.setSize (236, 600);
    rig.list.setBounds (0, 0, 236, 600);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    rig.rebuild();
    deliverPendingMessages();

    // The first visible row whose place in the known list differs from its row number.
    auto knownIndexOf = [&rig] (const juce::PluginDescription& d)
    {
        for (int i = 0; i < rig.known.getNumTypes(); ++i)
            if (rig.known.getTypes()[i].isDuplicateOf (d))
                return i;
        return -1;
    };
    int row = 0;
    while (row < 4 && knownIndexOf (rig.model->getRows()[row]) == row)
        ++row;
    ASSERT_LT (row, 4);
    const auto known = knownIndexOf (rig.model->getRows()[row]);
    const juce::Point<int> row2 (100, row * 128 + 64);
    UserInput::press (rig.list, row2);
    for (int step = 1; step <= 6; ++step)
        UserInput::moveTo (rig.list, row2 + juce::Point<int> (step * 6, step * 2));
    ASSERT_TRUE (window.isDragAndDropActive());
    EXPECT_EQ (window.getCurrentDragDescription().toString(), "PLUGIN: " + juce::String (known));
    UserInput::release (rig.list, row2 + juce::Point<int> (36, 12));
    EXPECT_TRUE (pumpUntil ([&window] { return ! window.isDragAndDropActive(); }, 5000));
    // A drag dropped on nothing sends its image back to the list in a window of its own: until
    // it lands it hides the list from the pointer, and it must close while the display is open.
    EXPECT_TRUE (pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 5000));

    // The hover highlight follows the pointer.
    UserInput::moveTo (rig.list, { 100, 128 + 64 });
    EXPECT_EQ (rig.model->getHoverRow(), 1);
    UserInput::moveTo (rig.list, { 100, 10 });
    EXPECT_EQ (rig.model->getHoverRow(), 0);

    // A press that lands outside the selected row drags nothing.
    rig.list.selectRow (0);
    const juce::MouseEvent elsewhere (juce::Desktop::getInstance().getMainMouseSource(), { 100.0f, 400.0f }, {},
                                      1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &rig.list, &rig.list, juce::Time::getCurrentTime(),
                                      { 100.0f, 400.0f }, juce::Time::getCurrentTime(), 1, false);
    rig.model->mouseDown (elsewhere);
    EXPECT_TRUE (rig.model->getDragSourceDescription (rig.list.getSelectedRows()).isVoid());
    window.removeChildComponent (&rig.list);
}

/** Thumbnails are read once, at the first rebuild; a row without one shows the tile. The menu
    offers "Remove thumbnail" on every row, greyed where there is none; removing deletes the
    file. Only a plug-in's row offers "Remove plugin": built-in blocks are no plug-ins. */
TEST (PluginListBoxModel, ThumbnailsAreReadOnceAndRemovedFromTheMenu)
{
    const auto clock = type ("MIDI Clock", "Internal", "MIDI Generator");
    const auto gain = type ("Gain", "Internal", "Audio");
    const auto piano = type ("Piano", "VST3", "Instrument", "Acme", true);
    ListRig rig ({ clock, gain, piano }, true);

    juce::Image picture (juce::Image::RGB, 160, 90, true);
    juce::Graphics (picture).fillCheckerBoard ({ 0.0f, 0.0f, 160.0f, 90.0f }, 10.0f, 10.0f, juce::Colours::orange, juce::Colours::blue);
    ASSERT_TRUE (ThumbnailCapture::writeThumbnail (picture.rescaled (800, 450), ThumbnailFiles::fileFor (rig.folder, clock)));

    rig.rebuild();
    EXPECT_TRUE (rig.model->getThumbnail (clock).isValid());
    EXPECT_FALSE (rig.model->getThumbnail (gain).isValid());

    // A thumbnail written later stays unread until recreated.
    ASSERT_TRUE (ThumbnailCapture::writeThumbnail (picture, ThumbnailFiles::internalFileFor (rig.folder, gain)));
    rig.rebuild();
    EXPECT_FALSE (rig.model->getThumbnail (gain).isValid());

    juce::Image row (juce::Image::ARGB, 236, 128, true);
    {
        juce::Graphics g (row);
        rig.model->paintListBoxItem (1, g, 236, 128, false);
    }
    EXPECT_NE (row.getPixelAt (200, 60), juce::Colour()) << "the thumbnail fills the box";

    auto menuItems = [&rig] (int r)
    {
        rig.list.selectRow (r);
        const auto menu = rig.model->createPopupMenu();
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
            if (! it.getItem().isSeparator)
                items.add (it.getItem().isEnabled ? it.getItem().text : "(" + it.getItem().text + ")");
        return items.joinIntoString ("|");
    };
    // Rows: Gain (0, tile), MIDI Clock (1, thumbnail), Piano (2, a plug-in, tile).
    EXPECT_EQ (menuItems (0), "Recreate thumbnail|(Remove thumbnail)");
    EXPECT_EQ (menuItems (1), "Recreate thumbnail|Remove thumbnail");
    EXPECT_EQ (menuItems (2), "Recreate thumbnail|(Remove thumbnail)|Remove plugin");
    // A plug-in the scan blacklisted since it was listed is never made for its picture.
    rig.known.addToBlacklist (piano.fileOrIdentifier);
    EXPECT_EQ (menuItems (2), "(Recreate thumbnail)|(Remove thumbnail)|Remove plugin");
    rig.known.removeFromBlacklist (piano.fileOrIdentifier);
    EXPECT_EQ (menuItems (2), "Recreate thumbnail|(Remove thumbnail)|Remove plugin");

    rig.model->handleMenuResult (PluginListBoxModel::removeThumbnailItem, 1);
    EXPECT_FALSE (ThumbnailFiles::fileFor (rig.folder, clock).exists());
    EXPECT_FALSE (rig.model->getThumbnail (clock).isValid());

    // A stale row number does nothing.
    rig.model->handleMenuResult (PluginListBoxModel::removeThumbnailItem, 7);
    EXPECT_TRUE (ThumbnailFiles::internalFileFor (rig.folder, gain).exists());
}

/** The thumbnails folder is the user's: a thumbnail that is a pipe, a device or a picture
    beyond the limit is refused at once, with a line in the log, and the list (read at the start)
    shows its tile; the other thumbnails are read. */
TEST (PluginListBoxModel, ThumbnailsThatAreNoRegularFilesOrTooLargeAreRefusedAndTheOthersRead)
{
    const auto clock = type ("MIDI Clock", "Internal", "MIDI Generator");
    const auto gain = type ("Gain", "Internal", "Audio");
    const auto piano = type ("Piano", "VST3", "Instrument", "Acme", true);
    const auto organ = type ("Organ", "VST3", "Instrument", "Acme", true);
    ListRig rig ({ clock, gain, piano, organ }, true);

    const auto big = ThumbnailFiles::fileFor (rig.folder, organ);
    ASSERT_TRUE (big.create());
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), (off_t) FileLimits::maxBytes (FileLimits::Kind::imageFile) + 1), 0);
    ASSERT_TRUE (ThumbnailCapture::writeThumbnail (juce::Image (juce::Image::RGB, 160, 90, true), ThumbnailFiles::fileFor (rig.folder, piano)));

    struct Case { juce::PluginDescription type; juce::File file; const char* says; };
    const Case cases[] = {
        { clock, makeFifo (ThumbnailFiles::fileFor (rig.folder, clock)), "is a pipe, not a file that can be read" },
        { gain, makeLink (ThumbnailFiles::internalFileFor (rig.folder, gain), "/dev/zero"), "is a device, not a file that can be read" },
        { organ, big, "is larger than 64 MB, the most a picture file may hold" },
    };

    struct Lines : juce::Logger
    {
        void logMessage (const juce::String& m) override { lines.add (m); }
        juce::StringArray lines;
    } log;
    juce::Logger::setCurrentLogger (&log);
    rig.rebuild();
    juce::Logger::setCurrentLogger (nullptr);

    EXPECT_TRUE (rig.model->getThumbnail (piano).isValid());
    juce::StringArray expected;
    for (const auto& c : cases)
    {
        EXPECT_FALSE (rig.model->getThumbnail (c.type).isValid()) << c.type.name;
        expected.add ("Thumbnail: The picture file \"" + c.file.getFullPathName() + "\" " + c.says);
    }
    expected.sort (false);
    log.lines.sort (false);
    EXPECT_EQ (log.lines, expected);
}

/** "Remove plugin" takes the row away through the known list's change message and leaves
    the thumbnail file alone. */
TEST (PluginListBoxModel, RemovePluginLeavesTheThumbnail)
{
    const auto piano = type ("Piano", "VST3", "Instrument", "Acme", true);
    ListRig rig ({ piano, type ("Gain", "Internal", "Audio") }, true);
    juce::Image picture (juce::Image::RGB, 200, 200, true);
    picture.clear ({ 0, 0, 100, 200 }, juce::Colours::green);
    ASSERT_TRUE (ThumbnailCapture::writeThumbnail (picture, ThumbnailFiles::fileFor (rig.folder, piano)));

    rig.known.addChangeListener (rig.model.get());
    rig.rebuild();
    ASSERT_EQ (rig.rowNames().joinIntoString ("|"), "Gain|Piano");

    rig.model->handleMenuResult (PluginListBoxModel::removePluginItem, 1);
    EXPECT_TRUE (pumpUntil ([&rig] { return rig.model->getRows().size() == 1; }));
    EXPECT_EQ (rig.rowNames().joinIntoString ("|"), "Gain");
    EXPECT_TRUE (ThumbnailFiles::fileFor (rig.folder, piano).existsAsFile());
    rig.known.removeChangeListener (rig.model.get());
}

/** Names that plug-ins report never lead a thumbnail out of its folder. */
TEST (ThumbnailFiles, NamesStayInsideTheFolder)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-names");

    for (auto name : { "A/B", "..\\..\\evil", "../../x", "..", "plain" })
    {
        auto d = type (name, "VST3", "Fx", "Maker/Inc");
        d.fileOrIdentifier = juce::String ("/usr/lib/vst3/") + name + ".vst3";
        for (auto file : { ThumbnailFiles::fileFor (folder, d), ThumbnailFiles::internalFileFor (folder, d) })
        {
            EXPECT_EQ (file.getParentDirectory(), folder) << name;
            EXPECT_TRUE (file.getFileName().endsWith (".jpg")) << name;
        }
    }

    EXPECT_EQ (ThumbnailFiles::internalFileFor (folder, type ("MIDI Clock", "Internal")).getFileName(),
               "com.deduvave.veduroz.Internal-MIDI Clock.jpg");

    struct Size { int w, h, sw, sh; };
    for (auto s : { Size { 1000, 900, 200, 180 }, Size { 400, 200, 320, 160 }, Size { 160, 320, 160, 320 } })
        EXPECT_EQ (ThumbnailFiles::scaledSize (s.w, s.h), juce::Rectangle<int> (0, 0, s.sw, s.sh)) << s.w << "x" << s.h;
}

/** "Recreate thumbnail" returns at once; the block's editor is drawn by later jobs and
    written where the list finds it, and the row then shows it. */
TEST (PluginListBoxModel, RecreateThumbnailRunsInTheBackground)
{
    InternalPluginFormat probe (nullptr);
    juce::Array<juce::PluginDescription> all;
    probe.getAllTypes (all);

    // A block type with an editor of its own.
    juce::PluginDescription withEditor;
    for (auto& d : all)
        if (auto instance = probe.createInstance (d.name, d.category, 44100.0, 512); instance != nullptr && instance->hasEditor())
        {
            withEditor = d;
            break;
        }
    ASSERT_TRUE (withEditor.name.isNotEmpty());

    ListRig rig ({ withEditor }, true);
    rig.rebuild();
    ASSERT_FALSE (rig.model->getThumbnail (withEditor).isValid());

    // The capture runs on the message thread's timer: one still running when the menu action
    // returns was not waited for, however long the action took on a loaded machine.
    rig.model->handleMenuResult (PluginListBoxModel::recreateThumbnailItem, 0);
    EXPECT_TRUE (rig.model->isCapturing()) << "the menu action waited for the capture";

    ASSERT_TRUE (pumpUntil ([&rig] { return ! rig.model->isCapturing(); }, 15000));
    EXPECT_TRUE (ThumbnailFiles::fileFor (rig.folder, withEditor).existsAsFile()) << withEditor.name;
    EXPECT_TRUE (rig.model->getThumbnail (withEditor).isValid());
}

} // namespace deduvave::test
