/*
 * Keeps a list in the settings that pairs a project's full path with a hash of its bytes, and
 * tells whether given content still matches its entry. Trusting a file hashes it and stores the
 * pair; a later check looks the path up and compares hashes, so edited or moved projects no longer
 * match. An empty hash stands for failure or no entry throughout, and neither storing nor checking
 * accepts it.
 */
#include "document/ProjectTrust.h"

#include "engine/trust/ContentHash.h"
#include "formats/FileLimits.h"

namespace deduvave
{

juce::String ProjectTrust::contentHash (const juce::File& file)
{
    // Read as a project is read: a pipe or a device put in the file's place is never waited
    // on or read without end. Each piece is hashed as it comes, while it is in the cache.
    juce::MemoryBlock bytes;
    ContentHash hash;
    size_t hashed = 0;

    const auto read = FileLimits::read (file, FileLimits::Kind::project, bytes, [&hash, &hashed] (const char* text, size_t numRead)
    {
        // The callback gets the whole text so far with its total length, so only the new tail is
        // added: totals of 4096 then 10000 hash bytes 0 to 4095, then 4096 to 9999.
        hash.add (text + hashed, numRead - hashed);
        hashed = numRead;
    });

    return read.wasOk() ? hash.finish() : juce::String();
}

juce::String ProjectTrust::contentHash (const juce::MemoryBlock& content)
{
    return ContentHash::of (content.getData(), content.getSize());
}

juce::String ProjectTrust::trustedHash (const juce::File& file) const
{
    if (settings == nullptr)
        return {};

    const auto list = settings->getXmlValue (settingsKey);
    if (list == nullptr)
        return {};

    const auto path = file.getFullPathName();
    for (auto* entry : list->getChildWithTagNameIterator ("PROJECT"))
        if (entry->getStringAttribute ("path") == path)
            return entry->getStringAttribute ("hash");

    return {};
}

bool ProjectTrust::isTrusted (const juce::File& file, const juce::MemoryBlock& content) const
{
    const auto trusted = trustedHash (file);
    return trusted.isNotEmpty() && contentHash (content) == trusted;   // hashed only for a file listed
}

bool ProjectTrust::trust (const juce::File& file)
{
    return trust (file, contentHash (file));
}

bool ProjectTrust::trust (const juce::File& file, const juce::String& hash)
{
    if (settings == nullptr || hash.isEmpty())
        return false;

    auto list = settings->getXmlValue (settingsKey);
    if (list == nullptr || ! list->hasTagName ("TRUSTEDPROJECTS"))
        list = std::make_unique<juce::XmlElement> ("TRUSTEDPROJECTS");

    // Dropping the path's old entry first keeps one per path and moves a project trusted again to
    // the end, away from the eviction below.
    const auto path = file.getFullPathName();
    for (auto* entry = list->getFirstChildElement(); entry != nullptr;)
    {
        // Fetched before the removal, which deletes the entry.
        auto* next = entry->getNextElement();
        if (entry->getStringAttribute ("path") == path)
            list->removeChildElement (entry, true);
        entry = next;
    }
    // New entries are appended, so the first is the one stored longest ago; stopping below
    // maxEntries leaves room for the one added next.
    while (list->getNumChildElements() >= maxEntries)
        list->removeChildElement (list->getFirstChildElement(), true);

    auto* entry = list->createNewChildElement ("PROJECT");
    entry->setAttribute ("path", path);
    entry->setAttribute ("hash", hash);
    settings->setValue (settingsKey, list.get());
    return true;
}

} // namespace deduvave
