#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** The main window's title for the project file: "song.ndg - Deduvave Veduroz" when
    the file exists (and is not a folder), the application name alone otherwise. */
juce::String makeMainWindowTitle (const juce::File& projectFile, const juce::String& applicationName);

} // namespace deduvave
