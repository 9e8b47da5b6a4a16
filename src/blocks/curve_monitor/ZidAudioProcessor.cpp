#include "blocks/curve_monitor/ZidAudioProcessor.h"

#include "formats/FileLimits.h"

namespace deduvave
{

namespace
{
    juce::File runningExecutable()
    {
        const auto link = juce::File ("/proc/self/exe").getLinkedTarget();
        return link.existsAsFile() ? link : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    }
}

juce::String& ZidAudioProcessor::folderOverride()
{
    static juce::String folder;
    return folder;
}

ZidAudioProcessor::ScopedDefaultFolder::ScopedDefaultFolder (const juce::File& folder)
    : previous (folderOverride())
{
    folderOverride() = folder.getFullPathName();
}

ZidAudioProcessor::ScopedDefaultFolder::~ScopedDefaultFolder()
{
    folderOverride() = previous;
}

ZidAudioProcessor::ZidAudioProcessor (const juce::String& name, int midiIns, int midiOuts,
                                      juce::StringArray inputNames, juce::StringArray outputNames,
                                      juce::StringArray inputLabels, juce::StringArray outputLabels)
    : InternalPlugin (name, midiIns, midiOuts, std::move (inputNames), std::move (outputNames),
                      std::move (inputLabels), std::move (outputLabels), BusesProperties()),
      defaultFileFolder (folderOverride().isNotEmpty() ? folderOverride()
                                                       : runningExecutable().getParentDirectory().getFullPathName())
{
}

juce::File ZidAudioProcessor::getDefaultBankFile() const
{
    if (defaultFileFolder.isEmpty())
        return {};
    return juce::File (defaultFileFolder).getChildFile (runningExecutable().getFileNameWithoutExtension() + ".fxb");
}

juce::File ZidAudioProcessor::getDefaultProgramFile() const
{
    return getDefaultBankFile().withFileExtension (".fxp");
}

namespace
{
    /** The file's bytes after its fixed header (none when it is no longer than the header). */
    juce::MemoryBlock bodyOf (const juce::File& file, size_t headerBytes)
    {
        // Regular files of a state's size only: a pipe or a device named here must not hang
        // or fill the memory.
        juce::MemoryBlock bytes;
        if (FileLimits::read (file, FileLimits::Kind::state, bytes).failed() || bytes.getSize() <= headerBytes)
            return {};
        return juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + headerBytes, bytes.getSize() - headerBytes);
    }
}

bool ZidAudioProcessor::loadDefaultFxb()
{
    const auto file = getDefaultBankFile();
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    // A bank file: a fixed 160-byte header, then the block's own state.
    const auto body = bodyOf (file, 160);
    setStateInformation (body.getData(), (int) body.getSize());
    return true;
}

void ZidAudioProcessor::loadDefaultProgramFile()
{
    const auto file = getDefaultProgramFile();
    if (file == juce::File() || ! file.existsAsFile())
        return;

    // A program file: a fixed 60-byte header, then the program's own state.
    const auto body = bodyOf (file, 60);
    setCurrentProgramStateInformation (body.getData(), (int) body.getSize());
}

} // namespace deduvave
