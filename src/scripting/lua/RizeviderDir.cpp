/*
 * Settles the Lua folder on the first Instance() call and judges paths by what stat reports,
 * without opening them. setFolder updates the folder and folderFound together; the two static
 * checks use neither.
 */
#include "scripting/lua/RizeviderDir.h"

#include <sys/stat.h>

namespace deduvave
{

RizeviderDir& RizeviderDir::Instance()
{
    static RizeviderDir instance;
    return instance;
}

RizeviderDir::RizeviderDir()
{
    const auto executableFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // For /app/bin/tool this tries /app/Resources/LUA, then /app/bin/Resources/LUA; the second is
    // kept even when missing, with folderFound false.
    auto candidate = executableFolder.getSiblingFile ("Resources").getChildFile ("LUA");
    if (! candidate.isDirectory())
        candidate = executableFolder.getChildFile ("Resources").getChildFile ("LUA");
    setFolder (candidate);
}

void RizeviderDir::setFolder (const juce::File& newFolder)
{
    folder = newFolder;
    folderFound = folder != juce::File() && folder.isDirectory();
}

bool RizeviderDir::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::String RizeviderDir::whyNotRegular (const juce::File& file)
{
    struct stat info {};
    // An empty File, a missing path and a dangling link all end here, since stat follows links.
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "\"" + file.getFullPathName() + "\" cannot be found";
    if (S_ISREG (info.st_mode))
        return {};
    // A socket matches none of these tests and gets the last wording.
    const auto* what = S_ISDIR (info.st_mode) ? "a folder" : S_ISFIFO (info.st_mode) ? "a pipe"
                     : (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode)) ? "a device" : "no ordinary file";
    return "\"" + file.getFullPathName() + "\" is " + what + ", not a file that can be read";
}

} // namespace deduvave
