#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The window a popped-out pane (or the whole script window) lives in while out. It does not
    own what it shows; its close button posts command 1 to its owner, which takes the content
    back. Both pop-outs are this class. */
class DockablePopout final : public juce::DocumentWindow
{
public:
    DockablePopout (const juce::String& title, juce::Colour background, juce::Component& windowOwner, bool onTop)
        : juce::DocumentWindow (title, background, juce::DocumentWindow::allButtons, false), owner (&windowOwner)
    {
        // Native title bar first: the window then goes on the desktop once, not twice.
        setUsingNativeTitleBar (true);
        setResizable (true, false);
        addToDesktop (getDesktopWindowStyleFlags());
        if (onTop)
            setAlwaysOnTop (true);
    }

    void closeButtonPressed() override
    {
        if (owner != nullptr)
            owner->postCommandMessage (1);
    }

private:
    juce::Component::SafePointer<juce::Component> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockablePopout)
};

} // namespace deduvave
