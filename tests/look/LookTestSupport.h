/*
 * Gives the look tests temporary settings that vanish with their object, a folder for pictures and
 * a PNG writer.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "support/BuildFolders.h"
#include "support/Display.h"

namespace deduvave::test
{

/** An ApplicationProperties whose user settings live in a fresh temporary folder. */
struct TempSettings
{
    TempSettings()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("deduvave-look-test-" + juce::Uuid().toString());
        folder.createDirectory();

        juce::PropertiesFile::Options options;
        options.applicationName = "Deduvave Veduroz";
        options.filenameSuffix = "settings";
        // An absolute path, which JUCE uses as it stands instead of its usual settings folder.
        options.folderName = folder.getFullPathName();
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 3000;
        settings.setStorageParameters (options);
    }

    ~TempSettings()
    {
        // Closing first writes and lets go of the files; a save after the delete could bring the
        // folder back.
        settings.closeFiles();
        folder.deleteRecursively();
    }

    juce::PropertiesFile& user() { return *settings.getUserSettings(); }

    juce::File folder;
    juce::ApplicationProperties settings;
};

/** Where tests write pictures meant for people to look at. */
inline juce::File getPictureFolder()
{
    auto dir = test::buildFolder().getChildFile ("look");
    dir.createDirectory();
    return dir;
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace deduvave::test
