/*
 * Tests a plug-in file in a child process and turns the way that child ended into plug-in
 * descriptions or a recorded refusal. findPluginTypesFor copies its settings under the lock, waits
 * without it, then sorts the outcome: still running, crashed, failed exit code, unreadable result,
 * success. Refusals pass through refuse(), whose return value depends on the calling thread. The
 * records gathered on the way share one lock and stay until a take method empties them.
 */
#include "app/OutOfProcessScanner.h"
#include "app/PluginScanChild.h"
#include "app/Snapshots.h"
#include "app/SpawnedProcess.h"
#include "engine/threads/ThreadChecks.h"

#include <csignal>
#include <cstring>

namespace deduvave
{

namespace
{
    /** The dynamic loader's words without the folders it repeats: "<library>.so: undefined
        symbol: __powf_finite" rather than two full paths around it. */
    juce::String shortenLoaderLine (const juce::String& line)
    {
        // The last ".so: " is the one next to the message: "/a/x.so: /a/x.so: undefined symbol: f"
        // gives "x" from before it and ".so: undefined symbol: f" from it on.
        const auto at = line.lastIndexOf (".so: ");
        if (at < 0)
            return line;

        const auto library = line.substring (0, at).fromLastOccurrenceOf ("/", false, false);
        return library + line.substring (at).trimCharactersAtEnd (")");
    }

    /** What a child wrote: its stage lines and, among the rest, what the plug-in's loader said. */
    struct ChildOutput
    {
        static ChildOutput read (const juce::File& file)
        {
            ChildOutput output;

            // Only the end matters, and a chatty plug-in must not fill the memory.
            constexpr juce::int64 tail = 64 * 1024;
            juce::FileInputStream in (file);
            if (! in.openedOk())
                return output;
            // A log of 100 KB is read from 36 KB on, so the first line may be a fragment; a
            // shorter log is read from its start.
            in.setPosition (juce::jmax ((juce::int64) 0, in.getTotalLength() - tail));

            juce::StringArray lines;
            lines.addLines (in.readString());

            for (auto& line : lines)
            {
                // Each stage line replaces the one before, so after a crash or a hang the stage
                // left is the last one the child announced.
                if (line.startsWith (PluginScanChild::stagePrefix))
                    output.stage = line.substring ((int) std::strlen (PluginScanChild::stagePrefix)).trim();
                else if (line.containsIgnoreCase ("error") || line.contains ("undefined symbol")
                         || line.contains ("cannot open shared object"))
                    output.loaderLines.addIfNotAlreadyThere (shortenLoaderLine (line.trim()));
            }

            return output;
        }

        juce::String whileStage() const   { return stage.isNotEmpty() ? " while " + stage : juce::String(); }
        juce::String loaderText() const    { return loaderLines.joinIntoString ("; ").substring (0, 400); }
        juce::String loaderMessage() const { return loaderLines.isEmpty() ? juce::String() : " (" + loaderText() + ")"; }

        juce::String stage;
        juce::StringArray loaderLines;
    };
}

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
    return takeUnderLock (abandoned);
}

juce::StringArray OutOfProcessScanner::takeThumbnailSkips()
{
    return takeUnderLock (thumbnailSkips);
}

bool OutOfProcessScanner::findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                                              const juce::String& fileOrIdentifier)
{
    // A format scanned here gets no time-out, and finding nothing in the file is not a refusal.
    if (! PluginScanChild::canScan (format.getName()))
    {
        format.findAllTypesForFile (result, fileOrIdentifier);
        return true;
    }

    juce::StringArray command;
    juce::String searchPath;
    {
        // Held for the copies only: the wait below can last the whole time-out, and the take
        // methods need this lock meanwhile.
        const juce::ScopedLock sl (lock);
        command = childCommand;
        searchPath = searchPaths[format.getName()];
    }

    // Both files are deleted when this function returns, so whatever is wanted from them must be
    // read before that.
    const juce::TemporaryFile resultFile (".xml"), outputFile (".log");
    const auto thumbnails = snapshots.getThumbnailFlag() ? snapshots.getThumbnailsFolder() : juce::File();
    command.addArray (PluginScanChild::makeArguments (format.getName(), fileOrIdentifier, resultFile.getFile(),
                                                      searchPath, thumbnails));

    SpawnedProcess child;
    if (! child.start (command, outputFile.getFile()))
        return refuse ({ fileOrIdentifier, "not tested", "its test could not be started" });

    // Read once, so that the "hung" message names the limit this child really had, even if
    // setTimeoutMs is called during the wait.
    const auto limit = timeoutMs.load();
    const auto state = child.waitFor (limit, [this] { return shouldExit(); });
    const auto output = ChildOutput::read (outputFile.getFile());

    // Still running means either the time ran out or the scan was cancelled; shouldExit() tells
    // them apart after the kill.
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

        // 1500 ms reads "1.5 s"; whole seconds ask for no decimals.
        return refuse ({ fileOrIdentifier, "hung", "no answer within " + juce::String (limit / 1000.0, limit % 1000 == 0 ? 0 : 1)
                                                       + " s" + output.whileStage() });
    }

    // Decided before the result file is opened, so nothing a crashed child wrote there reaches the
    // list.
    if (state == SpawnedProcess::State::crashed)
        return refuse ({ fileOrIdentifier, "crashed (" + signalName (child.getSignal()) + ")", output.whileStage().trimStart() });

    juce::StringArray skips;
    juce::String refusal;
    // Read before the exit code is judged, because the refusal text comes from the same file.
    const bool read = PluginScanChild::readResults (resultFile.getFile(), result, skips, refusal);

    if (state != SpawnedProcess::State::exited || child.getExitCode() != 0)
    {
        // Types read from a child that failed are dropped, so a refused file adds none.
        result.clear();

        // Both the code and a text are needed; otherwise the verdict gives the bare exit code and
        // the last stage.
        if (child.getExitCode() == PluginScanChild::refusedExitCode && refusal.isNotEmpty())
            return refuse ({ fileOrIdentifier, "refused at load", refusal + output.loaderMessage() });

        return refuse ({ fileOrIdentifier, "ended with code " + juce::String (child.getExitCode()), output.whileStage().trimStart() });
    }

    if (! read)
        return refuse ({ fileOrIdentifier, "not tested", "its test left no readable result" });

    // Held to the end of the function, so it covers loadFailures below as well.
    const juce::ScopedLock sl (lock);
    thumbnailSkips.addArray (skips);

    if (result.isEmpty())
    {
        // Nothing found in it: reported at the end as a file that failed to load, not blacklisted.
        if (! output.loaderLines.isEmpty())
            loadFailures.set (fileOrIdentifier, output.loaderText());
    }

    return true;
}

bool OutOfProcessScanner::refuse (const ScanVerdicts::Verdict& verdict)
{
    // The verdict is recorded on either kind of thread; only the blacklisting differs.
    const juce::ScopedLock sl (lock);
    refusals.add (verdict);

    // False makes the list blacklist the file here and now, safe only on the message thread.
    if (ThreadChecks::isMessageThread())
        return false;

    // A file refused twice before the next take waits here once, while refusals keeps both
    // verdicts.
    toBlacklist.addIfNotAlreadyThere (verdict.file);
    return true;
}

bool OutOfProcessScanner::awaitsBlacklisting (const juce::String& file) const
{
    const juce::ScopedLock sl (lock);
    // Turns false once takeBlacklistings() has emptied the queue, whether or not the caller has
    // blacklisted the files yet.
    return toBlacklist.contains (file);
}

juce::StringArray OutOfProcessScanner::takeBlacklistings()
{
    return takeUnderLock (toBlacklist);
}

juce::Array<ScanVerdicts::Verdict> OutOfProcessScanner::takeRefusals()
{
    return takeUnderLock (refusals);
}

juce::StringPairArray OutOfProcessScanner::takeLoadFailures()
{
    // One entry per path: a later failure of the same file replaces the earlier text.
    return takeUnderLock (loadFailures);
}

juce::String OutOfProcessScanner::signalName (int signal)
{
    switch (signal)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGBUS:  return "SIGBUS";
        case SIGFPE:  return "SIGFPE";
        case SIGILL:  return "SIGILL";
        case SIGKILL: return "SIGKILL";
        case SIGTRAP: return "SIGTRAP";
        // A signal without a case keeps its number: 15 gives "signal 15".
        default:      return "signal " + juce::String (signal);
    }
}

} // namespace deduvave
