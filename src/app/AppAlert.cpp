#include "app/AppAlert.h"

namespace deduvave::AppAlert
{

juce::AlertWindow* show (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                         const std::vector<Button>& buttons, juce::Component* owner, std::function<void (int)> callback)
{
    auto* box = new juce::AlertWindow (title, message, icon, owner);
    box->setDescription (message);

    for (auto& b : buttons)
        box->addButton (b.text, b.result, b.key);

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
    // Centred on the owner as the user sees it, frame and all, and kept inside the screen it is
    // on (a little off its edges when there is room): the owner may reach past the screen's edge.
    constexpr int margin = 12;
    auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto ownerArea = owner != nullptr && owner->isShowing() ? owner->getScreenBounds() : juce::Rectangle<int>();
    const auto* display = ownerArea.isEmpty() ? displays.getPrimaryDisplay() : displays.getDisplayForRect (ownerArea);
    if (display == nullptr)
        return;

    const auto* peer = window.getPeer();
    juce::BorderSize<int> frame;
    if (peer != nullptr)
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;
    auto outer = frame.addedTo (window.getScreenBounds());
    outer.setCentre (ownerArea.isEmpty() ? display->userArea.getCentre() : ownerArea.getCentre());
    const auto& area = display->userArea;
    const auto room = juce::jmax (0, juce::jmin (margin, (area.getHeight() - outer.getHeight()) / 2, (area.getWidth() - outer.getWidth()) / 2));
    outer = outer.constrainedWithin (area.reduced (room));
    window.setBounds (frame.subtractedFrom (outer));
}

juce::AlertWindow* showMessage (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                                juce::Component* owner)
{
    return show (title, message, icon, { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) } }, owner, nullptr);
}

} // namespace deduvave::AppAlert
