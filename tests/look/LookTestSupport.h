#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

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
        options.folderName = folder.getFullPathName();
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 3000;
        settings.setStorageParameters (options);
    }

    ~TempSettings()
    {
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
   #ifdef DEDUVAVE_BINARY_DIR
    auto dir = juce::File (DEDUVAVE_BINARY_DIR).getChildFile ("look");
   #else
    auto dir = juce::File::getCurrentWorkingDirectory().getChildFile ("look");
   #endif
    dir.createDirectory();
    return dir;
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace deduvave::test
