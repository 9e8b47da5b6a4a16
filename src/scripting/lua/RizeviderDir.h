#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Where the Lua folder "LUA" is: in "Resources" beside the folder that holds the running
    executable (an installed application), else in "Resources" inside that folder (a build tree,
    where the tests run). Scripts load their library files ("include/...") from it and name media
    files relative to it.

    Built on first use on any thread; read anywhere. setFolder() is for start-up and tests. */
class RizeviderDir
{
public:
    static RizeviderDir& Instance();

    juce::File folder;
    bool folderFound = false;

    /** Points the Lua folder elsewhere (a user folder from the settings, a test's fixture). */
    void setFolder (const juce::File& newFolder);

    /** Whether a file a script names may be opened: a regular file (links followed). A FIFO
        would block the reading thread for ever and a device such as /dev/zero never ends. */
    static bool isRegularFile (const juce::File& file);

    /** Why a file that is there is not opened as a module: "" for a regular file, else
        "\"path\" is a pipe, not a file that can be read" (a folder, a device, ...). Opens nothing. */
    static juce::String whyNotRegular (const juce::File& file);

private:
    RizeviderDir();
};

} // namespace deduvave
