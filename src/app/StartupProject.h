#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** Which project the application opens when it starts. */
struct StartupProject
{
    juce::File file;          // none when nothing is to be opened
    bool isTemplate = false;  // opened from "templateFile": it loads untitled

    /** The rule: a "templateFile" setting naming an existing file wins; else the first
        argument (resolved against the working directory) naming an existing file;
        else the newest entry of the recent-projects list, only if it still exists.
        Arguments that are not files (options, folders, missing files) are skipped. */
    static StartupProject choose (const juce::StringArray& arguments, const juce::File& workingDirectory,
                                  const juce::PropertySet& settings);

    static inline constexpr const char* templateKey = "templateFile";
};

} // namespace deduvave
