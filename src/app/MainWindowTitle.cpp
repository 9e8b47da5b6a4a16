#include "app/MainWindowTitle.h"

namespace deduvave
{

juce::String makeMainWindowTitle (const juce::File& projectFile, const juce::String& applicationName)
{
    if (projectFile.getFullPathName().isNotEmpty() && projectFile.existsAsFile())
        return projectFile.getFileName() + " - " + applicationName;

    return applicationName;
}

} // namespace deduvave
