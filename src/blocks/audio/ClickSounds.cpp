/*
 * Lists the audio assets of the assets store as click sounds and turns a choice text back into a
 * sound file.
 */
#include "blocks/audio/ClickSounds.h"
#include "look/AssetsStore.h"

namespace deduvave
{

const juce::Array<ClickSounds::Entry>& ClickSounds::entries()
{
    // Built on the first call and then kept, so the store must exist and be filled by then. Assets
    // without a file are left out.
    static const juce::Array<Entry> list = []
    {
        juce::Array<Entry> sounds;
        if (auto* store = AssetsStore::getInstance())
            for (auto* asset : store->getAssets())
                if (auto* sound = dynamic_cast<const AssetsStore::AudioAsset*> (asset); sound != nullptr && sound->getFile() != nullptr)
                    sounds.add ({ sound->name, AssetsStore::uuidText (sound->uuid), sound->getFile()->file.getFileName() });
        return sounds;
    }();
    return list;
}

juce::String ClickSounds::customChoice()
{
    return juce::Uuid::null().toString();
}

juce::String ClickSounds::choiceOf (const Entry& entry)
{
    // Passing the text through juce::Uuid gives it the same form as customChoice, so choices can
    // be compared as plain strings.
    return juce::Uuid (entry.uuid).toString();
}

juce::File ClickSounds::getAssetsFolder()
{
    return AssetsStore::getAssetsFolder ("Audio");
}

juce::File ClickSounds::fileFor (const juce::String& choice)
{
    if (auto* store = AssetsStore::getInstance())
        if (auto* sound = dynamic_cast<const AssetsStore::AudioAsset*> (store->find (choice)); sound != nullptr && sound->getFile() != nullptr)
            return sound->getFile()->file;
    // An empty File means no match, which Click::load tests for.
    return {};
}

} // namespace deduvave
