/*
 * Keeps one verdict per file in memory and mirrors the whole set to the settings as XML. The
 * settings are read only on construction, so an existing object does not notice what another one
 * stores later.
 */
#include "app/ScanVerdicts.h"

namespace deduvave
{

ScanVerdicts::ScanVerdicts (juce::PropertiesFile* userSettings) : settings (userSettings)
{
    if (settings == nullptr)
        return;

    if (const auto xml = settings->getXmlValue (settingsKey))
        for (auto* entry : xml->getChildWithTagNameIterator ("FILE"))
            known.add ({ entry->getStringAttribute ("id"), entry->getStringAttribute ("kind"), entry->getStringAttribute ("detail") });
}

void ScanVerdicts::record (const juce::Array<Verdict>& verdicts, const juce::StringArray& blacklisted)
{
    for (const auto& verdict : verdicts)
    {
        // Removing before adding keeps files unique; if the batch names a file twice, the later
        // verdict stays.
        known.removeIf ([&verdict] (const Verdict& v) { return v.file == verdict.file; });
        known.add (verdict);
    }

    // This runs over the new verdicts too, so the blacklist passed in must already contain their
    // files, or they are dropped at once.
    known.removeIf ([&blacklisted] (const Verdict& v) { return ! blacklisted.contains (v.file); });
    store();
}

ScanVerdicts::Verdict ScanVerdicts::find (const juce::String& file) const
{
    for (const auto& verdict : known)
        if (verdict.file == file)
            return verdict;

    return {};
}

void ScanVerdicts::store()
{
    if (settings == nullptr)
        return;

    juce::XmlElement xml ("VERDICTS");
    for (const auto& verdict : known)
    {
        auto* entry = xml.createNewChildElement ("FILE");
        entry->setAttribute ("id", verdict.file);
        entry->setAttribute ("kind", verdict.kind);
        entry->setAttribute ("detail", verdict.detail);
    }

    settings->setValue (settingsKey, &xml);
}

} // namespace deduvave
