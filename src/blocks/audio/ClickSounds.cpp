#include "blocks/audio/ClickSounds.h"
#include "blocks/audio/SoundFiles.h"

namespace deduvave
{

const juce::Array<ClickSounds::Entry>& ClickSounds::entries()
{
    static const Entry table[] {
        { "Click 1", "D19D5212-145F-4101-A2D6-BB77E3091929", "Click1.wav" },
        { "Click 2", "50091AB7-E314-47C6-8FD8-D5853CC9B2FD", "Click2.wav" },
        { "Click 3", "ED269E15-1B30-4A8C-8F51-AD40284FB660", "Click3.wav" },
        { "Click 4", "1547DA58-5F46-4532-9F51-6EC7263127B3", "Click4.wav" },
        { "Click 5", "1CB838C9-A28E-4E23-9F81-E7D31EED837B", "Click5.wav" },
        { "Click 6", "778F17D7-7435-44B3-BF37-933759E43806", "Click6.wav" },
    };
    static const juce::Array<Entry> list (table, (int) std::size (table));
    return list;
}

juce::String ClickSounds::customChoice()
{
    return juce::Uuid::null().toString();
}

juce::String ClickSounds::choiceOf (const Entry& entry)
{
    return juce::Uuid (entry.uuid).toString();
}

juce::File ClickSounds::getAssetsFolder()
{
    const auto exeFolder = SoundFiles::getApplicationFolder();
    auto resources = exeFolder.getSiblingFile ("Resources");
    if (! resources.isDirectory())
        resources = exeFolder.getChildFile ("Resources");
    return resources.getChildFile ("Assets").getChildFile ("Audio");
}

juce::File ClickSounds::fileFor (const juce::String& choice)
{
    const juce::Uuid wanted (choice);
    for (const auto& e : entries())
        if (juce::Uuid (e.uuid) == wanted && ! wanted.isNull())
            return getAssetsFolder().getChildFile (e.file);
    return {};
}

} // namespace deduvave
