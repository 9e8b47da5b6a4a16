/*
 * Joins the unsaved mark, the project's file name and the application name into one title, asking
 * the disk anew on each call whether the file exists.
 */
#include "app/MainWindowTitle.h"

namespace deduvave
{

juce::String makeMainWindowTitle (const juce::File& projectFile, const juce::String& applicationName,
                                  bool hasUnsavedChanges)
{
    const juce::String changedMark (hasUnsavedChanges ? "* " : "");

    if (projectFile.getFullPathName().isNotEmpty() && projectFile.existsAsFile())
        return changedMark + projectFile.getFileName() + " - " + applicationName;

    return changedMark + applicationName;
}

} // namespace deduvave
