#pragma once

#include "scripting/lua/LuaLink.h"

namespace deduvave
{

/** The area the script paints itself (gui_paint) and that hands it the mouse, the keys (after a
    click gives it the focus), the focus and its size (gui_ functions of the script). The link
    knows it as the script's `gui_component` while it exists. Message thread. */
class CustomGuiPanel final : public juce::Component,
                             private juce::KeyListener
{
public:
    explicit CustomGuiPanel (LuaLink& link);
    ~CustomGuiPanel() override;

    void paint (juce::Graphics& g) override                      { link.paint (g); }
    void resized() override                                      { link.callVoid ("gui_resized"); }
    void mouseMove (const juce::MouseEvent& e) override          { link.mouseOverride ("gui_mouseMove", e); }
    void mouseEnter (const juce::MouseEvent& e) override         { link.mouseOverride ("gui_mouseEnter", e); }
    void mouseExit (const juce::MouseEvent& e) override          { link.mouseOverride ("gui_mouseExit", e); }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override          { link.mouseOverride ("gui_mouseDrag", e); }
    void mouseUp (const juce::MouseEvent& e) override            { link.mouseOverride ("gui_mouseUp", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override   { link.mouseOverride ("gui_mouseDoubleClick", e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override { link.mouseWheelMove (e, w); }
    void modifierKeysChanged (const juce::ModifierKeys& m) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override        { return link.keyPressed (key, origin); }
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override              { return link.keyStateChanged (isKeyDown, origin); }

    LuaLink& link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomGuiPanel)
};

} // namespace deduvave
