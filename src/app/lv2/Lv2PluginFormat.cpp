/*
 * Answers JUCE's questions about LV2 plug-ins from lilv's world and Lv2PluginInstance, with a
 * plug-in's URI where other formats have a file name. A scan gets its identifiers from
 * searchPathsForPlugins, and findAllTypesForFile turns one that the world knows into a
 * description. Lookups that go on to read the plug-in they found hold the world lock until they
 * are done. Creation is synchronous: the callback runs before createPluginInstance returns.
 */
#include "app/lv2/Lv2PluginFormat.h"
#include "app/lv2/Lv2PluginInstance.h"
#include "app/lv2/Lv2World.h"

namespace deduvave
{

void Lv2PluginFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& identifier)
{
    if (! fileMightContainThisPluginType (identifier))
        return;

    auto& world = Lv2World::get();
    const Lv2World::Lock l (world.lock());

    if (const auto* plugin = world.findPlugin (identifier))
        results.add (std::make_unique<juce::PluginDescription> (Lv2PluginInstance::describe (plugin)));
}

bool Lv2PluginFormat::fileMightContainThisPluginType (const juce::String& identifier)
{
    // A URI: a letter, then letters, digits, '+', '-' or '.', then ':'.
    const auto colon = identifier.indexOfChar (':');

    // Both 0 (nothing before the colon) and -1 (no colon) fail here, so a path such as
    // /usr/lib/x.lv2 is refused, while urn:x:amp passes with its colon at 3.
    if (colon <= 0 || ! juce::CharacterFunctions::isLetter (identifier[0]))
        return false;

    for (int i = 1; i < colon; ++i)
        if (! juce::CharacterFunctions::isLetterOrDigit (identifier[i]) && juce::String ("+-.").indexOfChar (identifier[i]) < 0)
            return false;

    return true;
}

juce::String Lv2PluginFormat::getNameOfPluginFromIdentifier (const juce::String& identifier)
{
    auto& world = Lv2World::get();
    const Lv2World::Lock l (world.lock());

    if (const auto* plugin = world.findPlugin (identifier))
        return Lv2PluginInstance::describe (plugin).name;

    return identifier;
}

bool Lv2PluginFormat::doesPluginStillExist (const juce::PluginDescription& description)
{
    return Lv2World::get().findPlugin (description.fileOrIdentifier) != nullptr;
}

juce::StringArray Lv2PluginFormat::searchPathsForPlugins (const juce::FileSearchPath& folders, bool, bool)
{
    return Lv2World::get().loadFolders (folders);
}

juce::FileSearchPath Lv2PluginFormat::getDefaultLocationsToSearch()
{
    return Lv2World::getLv2Path();
}

void Lv2PluginFormat::createPluginInstance (const juce::PluginDescription& description, double sampleRate, int blockSize,
                                            PluginCreationCallback callback)
{
    juce::String error;
    auto instance = Lv2PluginInstance::create (description, sampleRate, blockSize, error);
    // On failure the instance is null and error holds the reason.
    callback (std::move (instance), error);
}

} // namespace deduvave
