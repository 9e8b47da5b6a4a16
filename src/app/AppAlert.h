#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace deduvave
{

/** The application's own messages: an alert window, modal without blocking, that deletes
    itself when answered. Its message is also its accessible description (screen readers,
    and the tests, read it there). Message thread. */
namespace AppAlert
{
    struct Button
    {
        juce::String text;
        int result;
        juce::KeyPress key;
    };

    /** Shows the alert centred on the owner (none: the screen); the callback (may be empty)
        gets the chosen button's result, 0 for Escape or a close. Returns the window. */
    juce::AlertWindow* show (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                             const std::vector<Button>& buttons, juce::Component* owner,
                             std::function<void (int)> callback);

    /** Centres a top-level window on the owner (none: the screen), wholly inside the screen the
        owner is on. */
    void placeOnScreen (juce::Component& window, juce::Component* owner);

    /** One "OK" button, nothing on closing. */
    juce::AlertWindow* showMessage (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                                    juce::Component* owner);
}

} // namespace deduvave
