#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace deduvave::test
{

/** An ApplicationProperties whose user settings live in a fresh temporary folder. */
struct TempSettings
{
    TempSettings()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("deduvave-look-test", "", false);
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

/** True when windows can go on a desktop. On Linux it also quietens X errors: JUCE installs
    its own X error handler only in a standalone application, and a bare X server (Xvfb, no
    window manager) rejects some window-manager properties, which Xlib's default handler
    turns into an exit of the whole test run. */
inline bool hasDisplay()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

   #if JUCE_LINUX
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });

        dlclose (x11);
    }
   #endif

    return true;
}

} // namespace deduvave::test
