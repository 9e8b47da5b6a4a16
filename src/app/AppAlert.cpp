/*
 * Builds heap-allocated alert windows that answer through a callback instead of blocking. Both
 * message functions end in show, which adds the buttons before the window turns modal and centres
 * it afterwards.
 */
#include "app/AppAlert.h"

#include "look/ScreenPlacement.h"

namespace deduvave::AppAlert
{

juce::AlertWindow* show (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                         const std::vector<Button>& buttons, juce::Component* owner, std::function<void (int)> callback)
{
    auto* box = new juce::AlertWindow (title, message, icon, owner);
    box->setDescription (message);

    for (auto& b : buttons)
        box->addButton (b.text, b.result, b.key);

    // The last true makes JUCE delete the window on dismissal, so the pointer returned below must
    // not be used after that.
    box->enterModalState (true, juce::ModalCallbackFunction::create ([callback] (int result)
    {
        if (callback != nullptr)
            callback (result);
    }), true);

    placeOnScreen (*box, owner);
    return box;
}

void placeOnScreen (juce::Component& window, juce::Component* owner)
{
    ScreenPlacement::centre (window, owner);
}

juce::AlertWindow* showMessage (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                                juce::Component* owner)
{
    return show (title, message, icon, { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) } }, owner, nullptr);
}

} // namespace deduvave::AppAlert
