#include "blocks/lua/CustomGuiPanel.h"

#include "engine/threads/HandOverPoll.h"

namespace deduvave
{

CustomGuiPanel::CustomGuiPanel (LuaLink& l) : link (l)
{
    setOpaque (true);
    // A click gives it the keys, so a script can take them (gui_keyPressed).
    setWantsKeyboardFocus (true);
    addKeyListener (this);
    link.setGuiComponent (this);
    // The repaints the script asks for from the audio thread come on the window's frames (or the
    // poll's own timer while no window is on the desktop), only while a panel shows them.
    HandOverPoll::addClient (&ScriptRepaints::pickUpAll);
    HandOverPoll::retain();
}

CustomGuiPanel::~CustomGuiPanel()
{
    removeKeyListener (this);
    link.setGuiComponent (nullptr);
    HandOverPoll::release();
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
