/*
 * Tests one plug-in file in a process of its own and passes the outcome back through an XML result
 * file. makeArguments builds the command line, and in the child runIfAsked recognises the flag and
 * hands the rest to scan. There a worker thread tries the types found while the message thread
 * keeps dispatching, and each stage is announced on standard output. readResults turns the file
 * back into descriptions, thumbnail skips and a refusal.
 */
#include "app/PluginScanChild.h"
#include "app/PluginTrial.h"
#include "app/Snapshots.h"
#include "app/ThumbnailingPluginFormat.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace deduvave::PluginScanChild
{

namespace
{
    constexpr const char* resultTag = "SCANRESULT";
    constexpr const char* skipTag = "NOTHUMBNAIL";
    constexpr const char* refusedTag = "REFUSED";
    // Fills the place of an absent path, so the arguments keep their count and positions.
    const juce::String none ("-");

    void announceStage (const juce::String& stage)
    {
        std::fprintf (stdout, "%s%s\n", stagePrefix, stage.toRawUTF8());
        // Output to a pipe is buffered, so without the flush a crash would lose the very line that
        // tells where it happened.
        std::fflush (stdout);
    }

    std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name, Snapshots* snapshots)
    {
        if (name == "VST3")
            return std::make_unique<VST3PluginFormatEx> (snapshots);
        if (name == "LV2")
            return std::make_unique<LV2PluginFormatEx> (snapshots);
        // Callers treat null as an unknown format. The names accepted here must match those in
        // canScan.
        return {};
    }

    int scan (const juce::StringArray& arguments)
    {
        if (arguments.size() != 5)
            return 2;

        const auto& formatName = arguments[0];
        const auto& identifier = arguments[1];
        const juce::File resultFile (arguments[2]);
        const auto& searchPath = arguments[3];
        const auto& thumbnails = arguments[4];

        // Not a JUCE application, so JUCE's own X error handler is not installed: without
        // one, an X error from a plug-in's editor (or a server without a window manager)
        // would end the child as if the plug-in had crashed.
        XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

        juce::ScopedJuceInitialiser_GUI juce;

        Snapshots snapshots;
        // Without a display nothing can be captured, so a given folder is then ignored and the
        // format gets no Snapshots.
        const bool withThumbnails = thumbnails != none
                                     && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

        if (withThumbnails)
        {
            snapshots.setThumbnailsFolder (juce::File (thumbnails));
            snapshots.setThumbnailFlag (true);
            snapshots.createCaptureWindow();
            snapshots.showSnapshotsWindow();
        }

        auto format = makeFormat (formatName, withThumbnails ? &snapshots : nullptr);
        if (format == nullptr)
            return 2;

        // LV2 finds plug-ins by URI among the bundles of the folders it has read.
        if (searchPath != none)
            format->searchPathsForPlugins (juce::FileSearchPath (searchPath), true, true);

        // The message thread stays free: plug-ins are created there while the scan waits. Each
        // type found is then tried as the host will use it; a crash or hang ends this process
        // with the last stage announced on the output.
        juce::OwnedArray<juce::PluginDescription> found;
        juce::String refusal;
        const bool withEditor = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
        // The worker uses this function's locals by reference. Setting this flag is its last
        // access to them, so the wait below keeps them alive long enough, and found and refusal
        // can be read afterwards without a lock.
        std::atomic<bool> done { false };
        juce::Thread::launch ([&]
        {
            announceStage ("reading its description");
            format->findAllTypesForFile (found, identifier);

            for (auto* type : found)
            {
                PluginTrial trial (*format, [name = type->name] (const juce::String& stage) { announceStage (name + ": " + stage); });
                refusal = trial.run (*type, withEditor);

                if (refusal.isNotEmpty())
                {
                    refusal = type->name + ": " + refusal;
                    // The first refusal settles the whole file: if the second of three types is
                    // refused, the third is never tried.
                    break;
                }
            }

            done = true;
        });

        // Dispatches in slices of 10 ms and looks at the flag between them. Simply blocking here
        // would stall the worker, which needs this thread to create plug-ins.
        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        juce::XmlElement result (resultTag);

        // A refused file reports its reason and none of its types, not even those that passed
        // before the refusal.
        if (refusal.isNotEmpty())
            result.createNewChildElement (refusedTag)->setAttribute ("text", refusal);
        else
            for (auto* type : found)
                result.addChildElement (type->createXml().release());

        // Skips are written for refused files too, beside the refusal.
        if (auto* skips = dynamic_cast<ThumbnailSkips*> (format.get()))
            for (auto& line : skips->takeSkips())
                result.createNewChildElement (skipTag)->setAttribute ("text", line);

        const bool written = result.writeTo (resultFile);

        if (withThumbnails)
            snapshots.deleteCaptureWindow();

        format.reset();
        // A failed write (3) outranks a refusal (4), because the reason could not be read without
        // the file.
        return ! written ? 3 : refusal.isNotEmpty() ? refusedExitCode : 0;
    }
}

bool canScan (const juce::String& formatName)
{
    return formatName == "VST3" || formatName == "LV2";
}

juce::StringArray makeArguments (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                 const juce::File& resultFile, const juce::String& searchPath,
                                 const juce::File& thumbnailsFolder)
{
    return { flag, formatName, fileOrIdentifier, resultFile.getFullPathName(),
             searchPath.isNotEmpty() ? searchPath : none,
             thumbnailsFolder != juce::File() ? thumbnailsFolder.getFullPathName() : none };
}

std::optional<int> runIfAsked (int argc, const char* const* argv)
{
    if (argc == 4 && std::strcmp (argv[1], listFlag) == 0)
    {
        // What a scan of these folders would test, one per line: for scripts that test every
        // installed plug-in through this program.
        juce::ScopedJuceInitialiser_GUI juce;
        auto format = makeFormat (juce::String::fromUTF8 (argv[2]), nullptr);
        if (format == nullptr)
            return 2;

        for (auto& identifier : format->searchPathsForPlugins (juce::FileSearchPath (juce::String::fromUTF8 (argv[3])), true, true))
            std::printf ("%s\n", identifier.toRawUTF8());

        std::fflush (stdout);
        return 0;
    }

    // The count is checked first, as argv[1] is no string when there are no arguments. An empty
    // optional lets the ordinary start go on.
    if (argc < 2 || std::strcmp (argv[1], flag) != 0)
        return std::nullopt;

    juce::StringArray arguments;
    // Skips the executable and the flag: an argc of 7 leaves the five arguments scan insists on.
    for (int i = 2; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return scan (arguments);
}

bool readResults (const juce::File& resultFile, juce::OwnedArray<juce::PluginDescription>& results,
                  juce::StringArray& thumbnailSkips, juce::String& refusal)
{
    const auto xml = juce::parseXML (resultFile);
    // A missing file, broken XML and a foreign root element all end here, with the output
    // parameters untouched.
    if (xml == nullptr || ! xml->hasTagName (resultTag))
        return false;

    for (auto* child : xml->getChildIterator())
    {
        // The two special tags are sorted out first, since whatever remains is read as a plug-in
        // description.
        if (child->hasTagName (refusedTag))
        {
            refusal = child->getStringAttribute ("text");
            continue;
        }

        if (child->hasTagName (skipTag))
        {
            thumbnailSkips.add (child->getStringAttribute ("text"));
            continue;
        }

        auto type = std::make_unique<juce::PluginDescription>();
        // An element that does not load as a description is dropped and freed, and reading goes
        // on. Results are appended; the array is not cleared first.
        if (type->loadFromXml (*child))
            results.add (type.release());
    }

    return true;
}

} // namespace deduvave::PluginScanChild
