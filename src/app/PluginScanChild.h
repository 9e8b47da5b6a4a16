#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace deduvave
{

/** The scan of one plug-in file in a child process of our own executable: a plug-in that
    crashes or hangs while it is tested takes only the child down, never the application.

    The child is started with
        <executable> --deduvave-scan-plugin <format> <file or identifier> <result file> <search path> <thumbnails folder>
    ("-" for no search path or no thumbnails); it writes the types found as XML to the result
    file, with the types it made no thumbnail for and why, and exits with 0. */
namespace PluginScanChild
{
    inline constexpr const char* flag = "--deduvave-scan-plugin";
    /** <executable> --deduvave-list-plugins <format> <search path>: prints the files or
        identifiers a scan of the folders would test, one a line, and exits. */
    inline constexpr const char* listFlag = "--deduvave-list-plugins";
    inline constexpr const char* stagePrefix = "stage: ";
    inline constexpr int refusedExitCode = 4;

    /** The child's arguments after the executable. */
    juce::StringArray makeArguments (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                     const juce::File& resultFile, const juce::String& searchPath,
                                     const juce::File& thumbnailsFolder);

    /** Runs the child's scan when the command line asks for it (call first thing in main, before
        any JUCE initialisation); its exit code, or nothing for an ordinary start. */
    std::optional<int> runIfAsked (int argc, const char* const* argv);

    /** Reads a result file into the array, the lines "<name>: <reason>" of the types the
        child made no thumbnail for into `thumbnailSkips`, and the reason it refused the file
        into `refusal`; false when it is missing or not a result. */
    bool readResults (const juce::File& resultFile, juce::OwnedArray<juce::PluginDescription>& results,
                      juce::StringArray& thumbnailSkips, juce::String& refusal);

    /** The formats the child can scan. */
    bool canScan (const juce::String& formatName);
}

} // namespace deduvave
