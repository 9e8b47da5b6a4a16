#include "document/HostedPluginPolicy.h"

namespace deduvave
{

bool HostedPluginPolicy::isBuiltInFormat (const juce::String& formatName) noexcept
{
    return formatName == "Internal" || formatName == "I/O";
}

bool HostedPluginPolicy::isKnown (const juce::PluginDescription& description) const
{
    if (known == nullptr)
        return false;

    for (const auto& type : known->getTypes())
        if (type.pluginFormatName == description.pluginFormatName
             && type.fileOrIdentifier == description.fileOrIdentifier)
            return true;

    return false;
}

bool HostedPluginPolicy::mayCreate (const juce::PluginDescription& description, juce::AudioPluginFormat& format) const
{
    if (isBuiltInFormat (format.getName()))
        return true;

    if (isKnown (description))
        return true;

    const auto& identifier = description.fileOrIdentifier;

    if (juce::File::isAbsolutePath (identifier))
    {
        // juce::File removes "." and ".." segments, so a path cannot climb out of a folder.
        const juce::File file (identifier);
        const auto folders = format.getDefaultLocationsToSearch();

        for (int i = 0; i < folders.getNumPaths(); ++i)
            if (file.isAChildOf (folders[i]))
                return true;

        return false;
    }

    // LV2 identifiers are URIs that JUCE resolves only among the bundles of the
    // standard LV2 folders; any other kind of identifier needs the known list.
    return format.getName() == "LV2" && format.fileMightContainThisPluginType (identifier);
}

} // namespace deduvave
