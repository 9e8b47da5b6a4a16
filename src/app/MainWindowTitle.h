#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** The main window's title for the project file: "song.ndg - Deduvave Veduroz" when
    the file exists (and is not a folder), the application name alone otherwise. A project
    with unsaved changes shows "* " in front, so the user sees that quitting would lose them. */
juce::String makeMainWindowTitle (const juce::File& projectFile, const juce::String& applicationName,
                                  bool hasUnsavedChanges = false);

} // namespace deduvave
