/*
 * Carries the saved scripts between the user settings and a list of name and text pairs, with
 * fromXml() and toXml() as the two halves of the format. store() replaces the whole stored value,
 * so a caller has to load first to keep entries saved elsewhere.
 */
#include "blocks/expression/ScriptLibrary.h"

namespace deduvave
{

bool ScriptLibrary::load (juce::ApplicationProperties* settings, juce::StringPairArray& into)
{
    auto* user = settings != nullptr ? settings->getUserSettings() : nullptr;
    if (user == nullptr)
        return false;
    const auto xml = user->getXmlValue (settingsKey);
    if (xml == nullptr)
        return false;
    fromXml (*xml, into);
    return true;
}

void ScriptLibrary::fromXml (const juce::XmlElement& xml, juce::StringPairArray& into)
{
    into.clear();
    // Without this attribute the library reads as empty, whatever pairs are there.
    const auto count = xml.getIntAttribute ("ExpressionsCount", 0);
    for (int n = 0; n < count; ++n)
    {
        const auto name = xml.getStringAttribute ("key_" + juce::String (n));
        if (! xml.hasAttribute ("key_" + juce::String (n)))
            continue;   // a damaged entry: skipped, the others kept
        into.set (name, xml.getStringAttribute ("val_" + juce::String (n)));
    }
}

std::unique_ptr<juce::XmlElement> ScriptLibrary::toXml (const juce::StringPairArray& library)
{
    auto xml = std::make_unique<juce::XmlElement> ("SavedExpressions");
    xml->setAttribute ("ExpressionsCount", library.size());
    // Numbers afresh from 0, which closes gaps left by skipped entries: key_0 and key_2 read under
    // a count of 3 are written back as key_0 and key_1 under a count of 2.
    for (int n = 0; n < library.size(); ++n)
    {
        xml->setAttribute ("key_" + juce::String (n), library.getAllKeys()[n]);
        xml->setAttribute ("val_" + juce::String (n), library.getAllValues()[n]);
    }
    return xml;
}

void ScriptLibrary::store (juce::ApplicationProperties* settings, const juce::StringPairArray& library)
{
    auto* user = settings != nullptr ? settings->getUserSettings() : nullptr;
    if (user == nullptr)
        return;
    user->setValue (settingsKey, toXml (library).get());
    settings->saveIfNeeded();
}

} // namespace deduvave
