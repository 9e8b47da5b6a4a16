#include "blocks/curve_monitor/ZidAudioProcessor.h"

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

bool ZidAudioProcessor::loadDefaultFxb()
{
    const auto file = getDefaultBankFile();
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    // A bank file: a fixed 160-byte header, then the block's own state.
    constexpr size_t headerBytes = 160;
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto size = bytes.getSize() > headerBytes ? bytes.getSize() - headerBytes : 0;
    setStateInformation (size > 0 ? static_cast<const char*> (bytes.getData()) + headerBytes : bytes.getData(), (int) size);
    return true;
}

} // namespace deduvave
