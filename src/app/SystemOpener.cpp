#include "app/SystemOpener.h"

#include <memory>

namespace deduvave::SystemOpener
{

bool isSafeWebAddress (const juce::String& address)
{
    const auto lower = address.toLowerCase();

    if (! (lower.startsWith ("https://") || lower.startsWith ("http://")))
        return false;

    const auto afterScheme = address.fromFirstOccurrenceOf ("://", false, false);
    if (afterScheme.isEmpty() || afterScheme.startsWithChar ('/') || address.length() > 2048)
        return false;

    // Unreserved and reserved characters of an address, and percent escapes; nothing else.
    return address.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!&'()*+,;=%");
}

bool launch (const juce::String& argument)
{
    auto process = std::make_shared<juce::ChildProcess>();

    if (! process->start (juce::StringArray { program, argument }, 0))
        return false;

    // The opener returns quickly; waiting for it here keeps no finished child behind.
    juce::Thread::launch ([process] { process->waitForProcessToFinish (60000); });
    return true;
}

bool openPath (const juce::File& fileOrFolder)
{
    return fileOrFolder.exists() && launch (fileOrFolder.getFullPathName());
}

bool openWebAddress (const juce::String& address)
{
    return isSafeWebAddress (address) && launch (address);
}

} // namespace deduvave::SystemOpener
