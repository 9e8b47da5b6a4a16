#include "support/BuildFolders.h"

// Written by the build: the one file that names this clone's folders, so that every other
// file and compile line is the same in every clone and a fresh clone hits the compile cache.
#include "BuildFolderNames.h"

namespace deduvave::test
{

juce::File sourceFolder()   { return juce::File (DEDUVAVE_SOURCE_DIR); }
juce::File buildFolder()    { return juce::File (DEDUVAVE_BINARY_DIR); }

} // namespace deduvave::test
