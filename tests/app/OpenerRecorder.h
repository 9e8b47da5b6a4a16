#pragma once

#include "app/DesktopLauncher.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave::test
{

/** Replaces xdg-open with a script that writes each argument on a line of a file. */
struct OpenerRecorder
{
    OpenerRecorder()
    {
        folder.createDirectory();
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.getFullPathName() + "'; done\n", false, false, "\n");
        script.setExecutePermission (true);
        DesktopLauncher::setOpener (script.getFullPathName());
    }

    ~OpenerRecorder()
    {
        DesktopLauncher::setOpener ("xdg-open");
        folder.deleteRecursively();
    }

    juce::StringArray opened (int waitMs = 0) const
    {
        if (waitMs > 0)
            pumpUntil ([this] { return log.existsAsFile(); }, waitMs);
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-opener-" + juce::Uuid().toString());
    juce::File script = folder.getChildFile ("opener.sh");
    juce::File log = folder.getChildFile ("opened.txt");
};

/** The alert in front (the topmost modal component), or null. */
inline juce::AlertWindow* currentAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

inline juce::TextButton* buttonNamed (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

/** The alert's message (JUCE keeps it as "title. message" in the accessible description). */
inline juce::String alertMessage (const juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

} // namespace deduvave::test
