#pragma once

#include <juce_gui_extra/juce_gui_extra.h>
#include <functional>

namespace deduvave
{

/** Before the open project is closed (quit, New, opening another project): when it has
    unsaved changes, asks once whether to save them. "Save" saves (an untitled project asks
    for a file) and goes on only when the save succeeded; "Discard" goes on; "Cancel", Escape
    or closing the question leaves everything as it was. An unchanged project goes on at once.

    One question at a time: asking while one is open brings that one to the front and
    drops the new request. Message thread. */
class UnsavedChangesQuestion
{
public:
    /** Button results of the question. */
    enum Answer { cancelAnswer = 0, saveAnswer = 1, discardAnswer = 2 };

    static constexpr const char* title = "Unsaved changes";

    /** The question's text for a project name (empty: untitled) and what is about to happen
        ("quitting", "starting a new project", "opening another project"). */
    static juce::String makeMessage (const juce::String& projectFileName, const juce::String& action);

    /** Asks about the document's changes (see above) and calls proceed when it may be closed.
        The owner is the window the question is centred on; proceed never runs once the
        owner is gone. */
    void askThen (juce::FileBasedDocument& document, juce::Component& owner, const juce::String& action,
                  std::function<void()> proceed);

    /** The open question, or null. */
    juce::AlertWindow* getOpenQuestion() const noexcept     { return question.getComponent(); }

private:
    juce::Component::SafePointer<juce::AlertWindow> question;
    bool saving = false;   // a save the user chose is still under way (its file chooser is open)
};

} // namespace deduvave
