#pragma once

#include "app/DesktopLauncher.h"
#include <algorithm>
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave::test
{

/** Replaces xdg-open with a script that records its arguments, one a line. Each call writes
    its own file and renames it into place, so a reader never sees a call half written (a loaded
    machine can otherwise show the file between its creation and its first line). */
struct OpenerRecorder
{
    OpenerRecorder()
    {
        folder.createDirectory();
        const auto dir = folder.getFullPathName();
        script.replaceWithText ("#!/bin/sh\n"
                                "part='" + dir + "/call-'$$.part\n"
                                "printf '%s\\n' \"$@\" > \"$part\"\n"
                                "mv \"$part\" '" + dir + "/call-'$$.txt\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        DesktopLauncher::setOpener (script.getFullPathName());
    }

    ~OpenerRecorder()
    {
        DesktopLauncher::setOpener ("xdg-open");
        folder.deleteRecursively();
    }

    /** The arguments of every finished call, oldest call first; waits up to waitMs for one. */
    juce::StringArray opened (int waitMs = 0) const
    {
        if (waitMs > 0)
            pumpUntil ([this] { return ! calls().isEmpty(); }, waitMs);
        juce::StringArray lines;
        for (auto& call : calls())
            lines.addLines (call.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** Forgets the calls recorded so far. */
    void forget() const
    {
        for (auto& call : calls())
            call.deleteFile();
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-opener-" + juce::Uuid().toString());
    juce::File script = folder.getChildFile ("opener.sh");

private:
    juce::Array<juce::File> calls() const
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "call-*.txt");
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getLastModificationTime() < b.getLastModificationTime(); });
        return files;
    }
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

/** The alert's message: JUCE's own boxes keep it as "title. message" in the accessible
    description, the application's (AppAlert) as the description itself. */
inline juce::String alertMessage (const juce::AlertWindow& alert)
{
    const auto description = alert.getDescription();
    const auto prefix = alert.getName() + ". ";
    return description.startsWith (prefix) ? description.substring (prefix.length()) : description;
}

} // namespace deduvave::test
