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

} // namespace deduvave
