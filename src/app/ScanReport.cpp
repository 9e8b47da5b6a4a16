/*
 * Builds the scan summary as one text: a sentence with the counts, then a headed section for each
 * kind of trouble. Sections without lines leave no trace, so a scan without trouble yields the
 * counts alone.
 */
#include "app/ScanReport.h"

namespace deduvave
{

namespace
{
    juce::String shortName (const juce::String& file)
    {
        // A name without a slash, such as a plain identifier, comes back whole.
        return file.fromLastOccurrenceOf ("/", false, false);
    }

    void addSection (juce::String& message, const juce::String& heading, const juce::StringArray& lines, const char* separator)
    {
        if (lines.isEmpty())
            return;

        message << "\n\n" << heading << ":\n\n" << lines.joinIntoString (separator);
    }
}

juce::String ScanReport::describe() const
{
    juce::String message;

    if (cancelled)
        message << TRANS ("The scan was cancelled.") << " ";

    // The list may also shrink during a scan: 40 types before and 38 after count as 0 new, not -2.
    const auto added = juce::jmax (0, typesAfter - typesBefore);
    message << "Scanned " << filesListed << (filesListed == 1 ? " file" : " files") << ": the list holds "
            << typesAfter << " " << formatName << (typesAfter == 1 ? " plug-in" : " plug-ins")
            << " (" << added << " new).";

    juce::StringArray failedLines;
    for (const auto& file : failed)
    {
        const auto said = loaderMessages[file];
        failedLines.add (shortName (file) + (said.isNotEmpty() ? " (" + said + ")" : juce::String()));
    }
    // Bare names share one line, separated by commas; a bracket in any entry, normally from a
    // loader message, puts each on its own line.
    addSection (message, TRANS ("Note that the following files appeared to be plugin files, but failed to load correctly"),
                failedLines, failedLines.joinIntoString ("").contains ("(") ? "\n" : ", ");

    juce::StringArray crashed, refusedAtLoad;
    for (const auto& verdict : refused)
    {
        // Only kinds starting with "refused" go to the second list; any other, "hung" included,
        // counts as crashed.
        auto line = shortName (verdict.file) + ": " + verdict.describe();
        (verdict.kind.startsWith ("refused") ? refusedAtLoad : crashed).add (line);
    }
    addSection (message, TRANS ("The following files crashed or stopped answering while they were tested, and are now blacklisted"),
                crashed, "\n");
    addSection (message, TRANS ("The following files were refused while they were tested, and are now blacklisted"),
                refusedAtLoad, "\n");

    addSection (message, TRANS ("No thumbnail was made for these plug-ins"), withoutThumbnail, "\n");
    return message;
}

} // namespace deduvave
