/*
 * Starts an external opener program with a single argument. openWebAddress and openFolder each
 * check their input and go on to launch only if it passes; launch reads the opener's name under a
 * lock, so setOpener affects the launches that follow, from whichever thread.
 */
#include "app/DesktopLauncher.h"
#include "app/SpawnedProcess.h"

namespace deduvave
{

namespace
{
    juce::CriticalSection openerLock;
    juce::String opener { "xdg-open" };
}

void DesktopLauncher::setOpener (const juce::String& program)
{
    const juce::ScopedLock sl (openerLock);
    opener = program;
}

juce::String DesktopLauncher::getOpener()
{
    const juce::ScopedLock sl (openerLock);
    return opener;
}

bool DesktopLauncher::isSafeWebAddress (const juce::String& url)
{
    if (url.length() > 2048)
        return false;

    juce::String rest;
    if (url.startsWith ("https://"))
        rest = url.substring (8);
    else if (url.startsWith ("http://"))
        rest = url.substring (7);
    else
        return false;

    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);
    if (host.isEmpty() || host.startsWithChar ('@') || host.startsWithChar (':'))
        return false;

    const juce::String allowed ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!&+,;=");

    for (int i = 0; i < rest.length(); ++i)
    {
        const auto c = rest[i];

        if (c == '%')
        {
            // Both digits must exist: in "a%2" the % is at index 1, and 1 + 2 reaches the length
            // 3, so it fails. After a full escape i skips its digits.
            if (i + 2 >= rest.length() || juce::CharacterFunctions::getHexDigitValue (rest[i + 1]) < 0
                 || juce::CharacterFunctions::getHexDigitValue (rest[i + 2]) < 0)
                return false;
            i += 2;
            continue;
        }

        if (! allowed.containsChar (c))
            return false;
    }

    return true;
}

bool DesktopLauncher::openWebAddress (const juce::String& url)
{
    return isSafeWebAddress (url) && launch (url);
}

bool DesktopLauncher::openFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    return juce::File::isAbsolutePath (path) && folder.isDirectory() && launch (path);
}

bool DesktopLauncher::launch (const juce::String& argument)
{
    return SpawnedProcess::launchDetached ({ getOpener(), argument });
}

} // namespace deduvave
