/*
 * Puts the save question between a request to close the project and the callback that carries it
 * out. askThen first turns away requests that arrive while its alert or a chosen save is pending,
 * and shows the alert only when the document has changes. The answer arrives later in a callback,
 * which may start an asynchronous save with a callback of its own, so proceed travels by value
 * through both.
 */
#include "app/UnsavedChangesQuestion.h"
#include "app/AppAlert.h"

namespace deduvave
{

juce::String UnsavedChangesQuestion::makeMessage (const juce::String& projectFileName, const juce::String& action)
{
    const auto what = projectFileName.isEmpty() ? juce::String ("the untitled project")
                                                : "\"" + projectFileName + "\"";
    return "Do you want to save the changes you made to " + what + " before " + action + "?\n\n"
           "Your changes will be lost if you don't save them.";
}

void UnsavedChangesQuestion::askThen (juce::FileBasedDocument& document, juce::Component& owner,
                                      const juce::String& action, std::function<void()> proceed)
{
    if (question != nullptr)
    {
        question->toFront (true);
        return;
    }

    if (saving)
        return;   // the chosen save is still asking for its file

    if (! document.hasChangedSinceSaved())
    {
        // Runs before askThen returns, whereas after a question it runs from a later callback;
        // callers must cope with both.
        proceed();
        return;
    }

    const auto file = document.getFile();
    // A file that is no longer on disk counts as untitled in the text.
    const auto name = file.existsAsFile() ? file.getFileName() : juce::String();

    juce::Component::SafePointer<juce::Component> safeOwner (&owner);
    // The answer's callback keeps only this pointer, so the document has to live as long as the
    // owner.
    auto* documentPtr = &document;

    question = AppAlert::show (title, makeMessage (name, action), juce::MessageBoxIconType::QuestionIcon,
                               { { "Save", saveAnswer, juce::KeyPress (juce::KeyPress::returnKey) },
                                 { "Discard", discardAnswer, {} },
                                 { "Cancel", cancelAnswer, juce::KeyPress (juce::KeyPress::escapeKey) } },
                               &owner, [this, safeOwner, documentPtr, proceed] (int answer)
    {
        if (safeOwner == nullptr)
            return;

        if (answer == discardAnswer)
        {
            proceed();
            return;
        }

        if (answer != saveAnswer)
            return;

        // A save that fails, or a file chooser the user cancels, leaves everything open.
        saving = true;
        documentPtr->saveAsync (true, true, [this, safeOwner, proceed] (juce::FileBasedDocument::SaveResult result)
        {
            if (safeOwner == nullptr)
                return;

            // Cleared before proceed, which may itself lead to another askThen.
            saving = false;

            if (result == juce::FileBasedDocument::savedOk)
                proceed();
        });
    });
}

} // namespace deduvave
