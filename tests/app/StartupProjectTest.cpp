/*
 * Checks which project is opened at start, where the settings are kept and what the main window's
 * title says. The project is chosen from three sources in order: the template setting, the command
 * line, then the recent list. Real files in a temporary folder stand behind the cases, because the
 * choice depends on whether a path exists and is a file.
 */
#include "app/AppSettings.h"
#include "app/MainWindowTitle.h"
#include "app/StartupProject.h"

#include <gtest/gtest.h>

using namespace deduvave;

namespace
{
// Holds two projects, a template and a folder that exist, and a path named missing that is
// deliberately not created.
struct Files
{
    Files()
    {
        folder.createDirectory();
        a.create();
        b.create();
        templ.create();
        sub.createDirectory();
    }
    ~Files() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-startup-" + juce::Uuid().toString());
    // These paths are built from the folder, so they must be declared after it: members are
    // initialised in order of declaration.
    juce::File a = folder.getChildFile ("a.ndg"), b = folder.getChildFile ("b.ndg"),
               templ = folder.getChildFile ("template.ndg"), sub = folder.getChildFile ("sub"),
               missing = folder.getChildFile ("missing.ndg");
};
}

TEST (StartupProject, ChoosesByTheRule)
{
    Files f;
    struct Case
    {
        const char* name;
        juce::StringArray args;
        juce::String templateFile, recent;
        juce::File expected;
        bool isTemplate;
    };

    // The recent list is one text with a path a line, the newest first, and just the first line
    // counts. With "\n" before a.ndg the first line is empty, so nothing opens although a.ndg
    // exists. A command line without a usable file moves on to that list, and so does one that is
    // empty.
    const Case cases[] = {
        { "no arguments, nothing recent", {}, {}, {}, {}, false },
        { "relative argument resolved against the working folder", { "a.ndg" }, {}, {}, f.a, false },
        { "missing first, existing second", { "missing.ndg", f.b.getFullPathName() }, {}, {}, f.b, false },
        { "existing first, missing second", { f.a.getFullPathName(), "missing.ndg" }, {}, {}, f.a, false },
        { "options and folders are skipped", { "--quit-after-ms=500", "sub", "", "b.ndg" }, {}, {}, f.b, false },
        { "the template wins over the command line", { "a.ndg" }, f.templ.getFullPathName(), {}, f.templ, true },
        { "a missing template is ignored", { "a.ndg" }, f.missing.getFullPathName(), {}, f.a, false },
        { "a folder as template is ignored", { "a.ndg" }, f.sub.getFullPathName(), {}, f.a, false },
        { "a relative template is ignored", { "a.ndg" }, "template.ndg", {}, f.a, false },
        { "the newest recent project", {}, {}, f.b.getFullPathName() + "\n" + f.a.getFullPathName(), f.b, false },
        { "a deleted newest recent project opens nothing", {}, {}, f.missing.getFullPathName() + "\n" + f.a.getFullPathName(), {}, false },
        { "a missing argument falls back to the recent list", { "missing.ndg" }, {}, f.a.getFullPathName(), f.a, false },
        { "an empty recent entry opens nothing", {}, {}, "\n" + f.a.getFullPathName(), {}, false },
    };

    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        // An empty string in a case means the setting is absent, so the key is not written at all.
        if (c.templateFile.isNotEmpty()) settings.setValue ("templateFile", c.templateFile);
        if (c.recent.isNotEmpty())       settings.setValue ("recentFilterGraphFiles", c.recent);

        // The folder stands in for the working folder, which is how "a.ndg" turns into f.a
        // whatever folder the test itself runs in.
        const auto chosen = StartupProject::choose (c.args, f.folder, settings);
        EXPECT_EQ (chosen.file, c.expected) << c.name;
        EXPECT_EQ (chosen.isTemplate, c.isTemplate) << c.name;
    }
}

TEST (AppSettings, XmlSettingsUnderTheUserConfigFolderWithDelayedSaving)
{
    const auto options = AppSettings::makeOptions();
    EXPECT_EQ (options.applicationName, "Deduvave Veduroz");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (options.commonToAllUsers);

    // The application name serves twice, as the folder and as the file's base name, with the
    // suffix from the options behind it.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Deduvave Veduroz/Deduvave Veduroz.settings");
    EXPECT_EQ (AppSettings::getSettingsFile(), expected);
}

TEST (MainWindowTitle, FollowsTheProjectFile)
{
    Files f;
    EXPECT_EQ (makeMainWindowTitle (f.a, "Deduvave Veduroz"), "a.ndg - Deduvave Veduroz");
    EXPECT_EQ (makeMainWindowTitle ({}, "Deduvave Veduroz"), "Deduvave Veduroz");
    // A path that is missing, or is a folder, gives the bare application name, as no file does:
    // the title names a project just when its file exists.
    EXPECT_EQ (makeMainWindowTitle (f.missing, "Deduvave Veduroz"), "Deduvave Veduroz");
    EXPECT_EQ (makeMainWindowTitle (f.sub, "Deduvave Veduroz"), "Deduvave Veduroz");
}
