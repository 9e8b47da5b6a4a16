#include "ui/structure/RenameDialog.h"

#include "look/CoveredAreaRepaint.h"
#include "look/CustomLookAndFeel.h"
#include "ui/structure/FilterButton.h"

namespace deduvave
{

JUCE_IMPLEMENT_SINGLETON (RenameDialog)

RenameDialog::RenameDialog()
{
    label.setText ("Name", juce::dontSendNotification);
    label.setJustificationType (juce::Justification::left);
    for (auto* child : std::initializer_list<juce::Component*> { &label, &textEditor, &okButton, &cancelButton })
        addAndMakeVisible (child);
    centreWithSize (400, 80);
    setLookAndFeel (&CustomLookAndFeel::getSharedInstance());

    // Return confirms like a click on OK, posted as the click would be; never a line break.
    textEditor.setExplicitFocusOrder (1);   // the first to take the keyboard
    textEditor.setReturnKeyStartsNewLine (false);
    textEditor.onReturnKey = [this] { okButton.triggerClick(); };
    // The field keeps Escape from the window, so it closes the window itself: no answer.
    textEditor.onEscapeKey = [this]
    {
        if (auto* w = window.getComponent())
            w->exitModalState (1);
    };
}

RenameDialog::~RenameDialog()
{
    stopTimer();
    setLookAndFeel (nullptr);
    clearSingletonInstance();
}

void RenameDialog::show (const juce::String& initialText, juce::Component* centreAround,
                         std::function<void (const juce::String&)> callback,
                         bool multiLine, const juce::String& title, const juce::String& labelText)
{
    // A prompt still open from an earlier use is dropped with its callback.
    if (auto* old = window.getComponent())
    {
        old->setContentNonOwned (nullptr, false);
        old->exitModalState (1);
        delete old;
    }

    setLookAndFeel (&CustomLookAndFeel::getSharedInstance());
    textEditor.setMultiLine (multiLine, true);
    textEditor.setText (initialText, true);
    // A name comes selected, so that typing replaces it; a note is added to at its end.
    textEditor.setSelectAllWhenFocused (! multiLine);
    if (! multiLine)
        textEditor.selectAll();
    label.setText (labelText, juce::dontSendNotification);

    const int height = multiLine ? 160 : 80;
    setSize (400, height);
    label.setBounds (10, 10, 80, 24);
    textEditor.setBounds (100, 10, 290, multiLine ? 104 : 24);
    okButton.setBounds (15, height - 36, 180, 26);
    cancelButton.setBounds (210, height - 36, 180, 26);

    juce::DialogWindow::LaunchOptions options;
    options.content.setNonOwned (this);
    options.dialogTitle = title;
    options.dialogBackgroundColour = darkenedBy (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), 0.4f);
    options.componentToCentreAround = centreAround;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    window = options.launchAsync();
    if (auto* w = window.getComponent())
    {
        w->setResizeLimits (32, 32, 10000, 10000);
        // Under a window manager the window is on screen, and gets the keyboard, only some time
        // after this: wanting no focus itself, it hands the keyboard to the field then.
        w->setWantsKeyboardFocus (false);
        CoveredAreaRepaint::watch (*w);   // closed, it leaves no picture of itself behind
    }

    auto closeWindow = [] (juce::Component::SafePointer<juce::DialogWindow> w, int result)
    {
        if (auto* open = w.getComponent())
            open->exitModalState (result);
    };

    okButton.onClick = [this, callback = std::move (callback), closeWindow]
    {
        // Copies first: the callback may show the prompt again and replace this action.
        const auto text = textEditor.getText();
        const auto confirmed = callback;
        closeWindow (window, 0);
        setLookAndFeel (nullptr);
        if (confirmed)
            confirmed (text);
    };

    cancelButton.onClick = [this, closeWindow]
    {
        closeWindow (window, 1);
        setLookAndFeel (nullptr);
    };

    textEditor.grabKeyboardFocus();
    focusTriesLeft = 100;   // two seconds
    startTimer (20);
}

void RenameDialog::timerCallback()
{
    if (window == nullptr || textEditor.hasKeyboardFocus (false) || --focusTriesLeft <= 0)
    {
        stopTimer();
        return;
    }

    textEditor.grabKeyboardFocus();   // takes only once the window is on screen
}

} // namespace deduvave
