#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Hands a folder, a file or a web address to the desktop ("Show folder", a download page):
    `xdg-open` started with the target as its one argument, never through a shell, so no
    character of a path or an address can become a command. Any thread. */
namespace SystemOpener
{
    /** The program started; tests put another in its place. */
    inline juce::String program = "xdg-open";

    /** Opens an existing file or folder; false when it does not exist or nothing started. */
    bool openPath (const juce::File& fileOrFolder);

    /** Opens an http or https address made only of the characters addresses use; false for
        any other text, or when nothing started. */
    bool openWebAddress (const juce::String& address);

    /** Whether openWebAddress accepts the text. */
    bool isSafeWebAddress (const juce::String& address);

    /** Starts program + the one argument and reaps it when it ends (on a thread of its own). */
    bool launch (const juce::String& argument);
}

} // namespace deduvave
