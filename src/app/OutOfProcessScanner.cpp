#include "app/OutOfProcessScanner.h"
#include "app/PluginScanChild.h"
#include "app/Snapshots.h"
#include "app/SpawnedProcess.h"

namespace deduvave
{

OutOfProcessScanner::OutOfProcessScanner (Snapshots& thumbnailMaker)
    : snapshots (thumbnailMaker), childCommand (defaultChildCommand())
{
}

juce::StringArray OutOfProcessScanner::defaultChildCommand()
{
    return { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() };
}

void OutOfProcessScanner::setSearchPath (const juce::String& formatName, const juce::FileSearchPath& path)
{
    const juce::ScopedLock sl (lock);
    searchPaths.set (formatName, path.toString());
}

juce::StringArray OutOfProcessScanner::takeAbandonedFiles()
{
    const juce::ScopedLock sl (lock);
    auto files = abandoned;
    abandoned.clear();
    return files;
}

juce::StringArray OutOfProcessScanner::takeThumbnailSkips()
{
    const juce::ScopedLock sl (lock);
    auto lines = thumbnailSkips;
    thumbnailSkips.clear();
    return lines;
}

bool OutOfProcessScanner::findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                                              const juce::String& fileOrIdentifier)
{
    if (! PluginScanChild::canScan (format.getName()))
    {
        format.findAllTypesForFile (result, fileOrIdentifier);
        return true;
    }

    juce::StringArray command;
    juce::String searchPath;
    {
        const juce::ScopedLock sl (lock);
        command = childCommand;
        searchPath = searchPaths[format.getName()];
    }

    const juce::TemporaryFile resultFile (".xml");
    const auto thumbnails = snapshots.getThumbnailFlag() ? snapshots.getThumbnailsFolder() : juce::File();
    command.addArray (PluginScanChild::makeArguments (format.getName(), fileOrIdentifier, resultFile.getFile(),
                                                      searchPath, thumbnails));

    SpawnedProcess child;
    if (! child.start (command))
        return false;

    const auto state = child.waitFor (timeoutMs, [this] { return shouldExit(); });

    if (state == SpawnedProcess::State::running)
    {
        child.kill();

        if (shouldExit())
        {
            // Cancelled, not broken: no blacklisting, and nothing to report.
            const juce::ScopedLock sl (lock);
            abandoned.add (fileOrIdentifier);
            return true;
        }

        return false;   // hung
    }

    if (state != SpawnedProcess::State::exited || child.getExitCode() != 0)
        return false;   // crashed, or brought its process down otherwise

    juce::StringArray skips;
    const bool read = PluginScanChild::readResults (resultFile.getFile(), result, skips);

    const juce::ScopedLock sl (lock);
    thumbnailSkips.addArray (skips);
    return read;
}

} // namespace deduvave
