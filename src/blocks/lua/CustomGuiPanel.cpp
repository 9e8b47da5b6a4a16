#include "blocks/lua/CustomGuiPanel.h"

namespace deduvave
{

CustomGuiPanel::CustomGuiPanel (LuaLink& l) : link (l)
{
    setOpaque (true);
    // A click gives it the keys, so a script can take them (gui_keyPressed).
    setWantsKeyboardFocus (true);
    addKeyListener (this);
    link.setGuiComponent (this);
}

CustomGuiPanel::~CustomGuiPanel()
{
    removeKeyListener (this);
    link.setGuiComponent (nullptr);
}

void CustomGuiPanel::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    link.mouseOverride ("gui_mouseDown", e);
}

void CustomGuiPanel::modifierKeysChanged (const juce::ModifierKeys& m)
{
    link.callVoid ("gui_modifierKeysChanged", m.getRawFlags());
}

void CustomGuiPanel::focusGained (FocusChangeType cause)
{
    link.callVoid ("gui_focusGained", (double) cause);
}

void CustomGuiPanel::focusLost (FocusChangeType cause)
{
    link.callVoid ("gui_focusLost", (double) cause);
}

} // namespace deduvave
