/*
 * Picks the start-up project from the arguments, the template setting and the recent list. The
 * template is checked after the arguments but overrides them, and the recent list is read only
 * when both gave nothing.
 */
#include "app/StartupProject.h"
#include "document/RecentProjects.h"

namespace deduvave
{

namespace
{
    // A relative or empty path becomes an empty File, which fails the existsAsFile() tests below.
    juce::File absoluteFile (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }
}

StartupProject StartupProject::choose (const juce::StringArray& arguments, const juce::File& workingDirectory,
                                       const juce::PropertySet& settings)
{
    StartupProject result;

    for (auto& argument : arguments)
    {
        if (argument.isEmpty())
            continue;

        // An absolute argument replaces the working directory: in /home/a, "b" gives /home/a/b
        // while "/tmp/c" stays.
        const auto candidate = workingDirectory.getChildFile (argument);

        if (candidate.existsAsFile())
        {
            result.file = candidate;
            break;
        }
    }

    const auto templateFile = absoluteFile (settings.getValue (templateKey));

    if (templateFile.existsAsFile())
    {
        result.file = templateFile;
        result.isTemplate = true;
        return result;
    }

    if (result.file == juce::File())
    {
        const auto recent = RecentProjects::read (settings);

        if (! recent.isEmpty())
        {
            // Older entries are not tried when this one is gone.
            const auto newest = absoluteFile (recent[0]);

            if (newest.existsAsFile())
                result.file = newest;
        }
    }

    return result;
}

} // namespace deduvave
