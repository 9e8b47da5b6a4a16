#include "document/ProjectTrust.h"

#include "engine/FileLimits.h"

#include <openssl/evp.h>

namespace deduvave
{

juce::String ProjectTrust::contentHash (const juce::File& file)
{
    // Read as a project is read: a pipe or a device put in the file's place is never waited
    // on or read without end.
    juce::MemoryBlock bytes;
    if (FileLimits::read (file, FileLimits::Kind::project, bytes).failed())
        return {};

    return contentHash (bytes);
}

juce::String ProjectTrust::contentHash (const juce::MemoryBlock& content)
{
    unsigned char digest[EVP_MAX_MD_SIZE] {};
    unsigned int length = 0;
    if (EVP_Digest (content.getData(), content.getSize(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};

    return juce::String::toHexString (digest, (int) length, 0);
}

bool ProjectTrust::isTrusted (const juce::File& file, const juce::MemoryBlock& content) const
{
    if (settings == nullptr)
        return false;

    const auto list = settings->getXmlValue (settingsKey);
    if (list == nullptr)
        return false;

    const auto path = file.getFullPathName();
    for (auto* entry : list->getChildWithTagNameIterator ("PROJECT"))
        if (entry->getStringAttribute ("path") == path)
        {
            const auto hash = contentHash (content);   // only for a file listed
            return hash.isNotEmpty() && entry->getStringAttribute ("hash") == hash;
        }

    return false;
}

bool ProjectTrust::trust (const juce::File& file)
{
    const auto hash = contentHash (file);
    if (settings == nullptr || hash.isEmpty())
        return false;

    auto list = settings->getXmlValue (settingsKey);
    if (list == nullptr || ! list->hasTagName ("TRUSTEDPROJECTS"))
        list = std::make_unique<juce::XmlElement> ("TRUSTEDPROJECTS");

    const auto path = file.getFullPathName();
    for (auto* entry = list->getFirstChildElement(); entry != nullptr;)
    {
        auto* next = entry->getNextElement();
        if (entry->getStringAttribute ("path") == path)
            list->removeChildElement (entry, true);
        entry = next;
    }
    while (list->getNumChildElements() >= maxEntries)
        list->removeChildElement (list->getFirstChildElement(), true);

    auto* entry = list->createNewChildElement ("PROJECT");
    entry->setAttribute ("path", path);
    entry->setAttribute ("hash", hash);
    settings->setValue (settingsKey, list.get());
    return true;
}

} // namespace deduvave
