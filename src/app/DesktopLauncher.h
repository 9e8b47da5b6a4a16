#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Opens web pages and folders with the desktop's handler (xdg-open), started from an
    argument vector: no shell ever reads a URL or a path, so quotes, "$(...)" or backticks in
    them stay plain text. Any thread. */
class DesktopLauncher
{
public:
    /** An http or https URL with a host, made only of letters, digits and - . _ ~ : / ? # [ ] @
        ! & + , ; = and %-escapes, at most 2048 characters. */
    static bool isSafeWebAddress (const juce::String& url);

    /** Opens a safe web address; false (nothing started) for any other text. */
    static bool openWebAddress (const juce::String& url);

    /** Opens an existing folder (an absolute path); false when there is none. */
    static bool openFolder (const juce::File& folder);

    /** The opener program ("xdg-open"); tests put a recorder in its place. */
    static void setOpener (const juce::String& program);
    static juce::String getOpener();

private:
    static bool launch (const juce::String& argument);
};

} // namespace deduvave
