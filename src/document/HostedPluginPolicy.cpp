#include "document/HostedPluginPolicy.h"

#include <cstdlib>
#include <optional>

namespace deduvave
{

namespace
{
    /** The file's path with every link followed; the path as it is when it cannot be resolved. */
    juce::File resolved (const juce::File& file)
    {
        if (char* real = ::realpath (file.getFullPathName().toRawUTF8(), nullptr))
        {
            const auto path = juce::String::fromUTF8 (real);
            std::free (real);
            return juce::File (path);
        }

        return file;
    }

    bool isSameOrInside (const juce::File& file, const juce::File& listed)
    {
        return file == listed || file.isAChildOf (listed);
    }
}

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

juce::String HostedPluginPolicy::findBlacklisting (const juce::PluginDescription& description) const
{
    if (known == nullptr || isBuiltInFormat (description.pluginFormatName))
        return {};

    const auto& identifier = description.fileOrIdentifier;
    const auto& blacklist = known->getBlacklistedFiles();

    if (blacklist.contains (identifier))
        return identifier;

    // LV2 names plug-ins by URI, which match as text; a VST3 bundle is a path, which a file
    // may spell otherwise ("..", a link) and which holds the library that is loaded.
    if (! juce::File::isAbsolutePath (identifier))
        return {};

    const juce::File file (identifier);
    std::optional<juce::File> real;

    for (const auto& entry : blacklist)
    {
        if (! juce::File::isAbsolutePath (entry))
            continue;

        const juce::File listed (entry);

        if (isSameOrInside (file, listed))
            return entry;

        if (! real.has_value())
            real = resolved (file);

        if (isSameOrInside (*real, resolved (listed)))
            return entry;
    }

    return {};
}

bool HostedPluginPolicy::isBlacklisted (const juce::PluginDescription& description) const
{
    return findBlacklisting (description).isNotEmpty();
}

HostedPluginPolicy::Decision HostedPluginPolicy::decide (const juce::PluginDescription& description,
                                                         juce::AudioPluginFormat* format) const
{
    if (format == nullptr)
        return Decision::missing;

    if (isBuiltInFormat (format->getName()))
        return Decision::allowed;

    if (isBlacklisted (description))
        return Decision::blacklisted;

    if (isKnown (description))
        return Decision::allowed;

    const auto& identifier = description.fileOrIdentifier;

    if (juce::File::isAbsolutePath (identifier))
    {
        // juce::File removes "." and ".." segments, so a path cannot climb out of a folder.
        const juce::File file (identifier);
        const auto folders = format->getDefaultLocationsToSearch();

        for (int i = 0; i < folders.getNumPaths(); ++i)
            if (file.isAChildOf (folders[i]))
                return Decision::allowed;

        return Decision::missing;
    }

    // LV2 identifiers are URIs that JUCE resolves only among the bundles of the
    // standard LV2 folders; any other kind of identifier needs the known list.
    return format->getName() == "LV2" && format->fileMightContainThisPluginType (identifier) ? Decision::allowed
                                                                                             : Decision::missing;
}

juce::String HostedPluginPolicy::describe (Decision decision, const juce::PluginDescription& description) const
{
    const auto& identifier = description.fileOrIdentifier;
    const auto named = description.name + (identifier.isNotEmpty() ? " (" + identifier + ")" : juce::String());

    switch (decision)
    {
        case Decision::allowed:
            return {};

        case Decision::missing:
            return "Missing plug-in: " + named;

        case Decision::blacklisted:
        {
            const auto reason = blacklistReasons != nullptr ? blacklistReasons (findBlacklisting (description)) : juce::String();
            return "Refused plug-in: " + named + ": blacklisted by the plug-in scan"
                   + (reason.isNotEmpty() ? ", " + reason : juce::String())
                   + "; clear it from the blacklist in \"Available Plugins\" to try it again";
        }
    }

    return {};
}

} // namespace deduvave
