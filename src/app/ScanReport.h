#pragma once

#include "app/ScanVerdicts.h"

namespace deduvave
{

/** What one plug-in scan found, refused and why: the summary the plug-in manager shows at
    the end of every scan that tested anything. */
struct ScanReport
{
    juce::String formatName;
    bool started = false;     // false: it ended before testing anything (the folder chooser's "Cancel")
    bool cancelled = false;   // the user stopped it: what was found so far stays
    int filesListed = 0;      // plug-in files (or identifiers) the folders held
    int typesBefore = 0, typesAfter = 0;   // types of the format in the list

    juce::StringArray failed;                  // files in which no plug-in could be found
    juce::StringPairArray loaderMessages { false };   // of failed files, when their loader said something
    juce::Array<ScanVerdicts::Verdict> refused;       // now blacklisted
    juce::StringArray withoutThumbnail;        // "<name>: <reason>"

    /** The summary's text; files are named by their last path component. */
    juce::String describe() const;
};

} // namespace deduvave
