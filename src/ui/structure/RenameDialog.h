#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace deduvave
{

/** The one small window that asks the user for a line (or a few lines) of text: names and
    notes of blocks, pins, tabs and presets. One instance is shared; every caller fills it with
    its own title, label, text and callback. show() returns at once; the callback gets the text
    when the user confirms (OK or Return) and is never called on Cancel, Escape or close.

    The callback runs after the window has closed, so it may open the prompt again. Callers
    pass callbacks that hold safe references: the object they name may be gone by then.
    Until a workspace owns it, it goes when JUCE shuts down. Message thread. */
class RenameDialog : public juce::Component,
                     private juce::DeletedAtShutdown,
                     private juce::Timer
{
public:
    RenameDialog();
    ~RenameDialog() override;

    void show (const juce::String& initialText, juce::Component* centreAround,
               std::function<void (const juce::String&)> callback,
               bool multiLine, const juce::String& title, const juce::String& labelText);

    /** The window of the last show(), while it is open. */
    juce::DialogWindow* getWindow() const noexcept    { return window.getComponent(); }
    juce::TextEditor& getTextEditor() noexcept         { return textEditor; }
    juce::Label& getLabel() noexcept                   { return label; }
    juce::TextButton& getOkButton() noexcept           { return okButton; }
    juce::TextButton& getCancelButton() noexcept       { return cancelButton; }

    JUCE_DECLARE_SINGLETON (RenameDialog, false)

private:
    /** Gives the field the keyboard once the window is on screen: under a window manager that
        is some time after show(), and the window's focus event may wait unread meanwhile. */
    void timerCallback() override;

    juce::Label label;
    juce::TextEditor textEditor;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };
    juce::Component::SafePointer<juce::DialogWindow> window;
    int focusTriesLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenameDialog)
};

} // namespace deduvave
