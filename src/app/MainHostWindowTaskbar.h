#pragma once

#include "app/MainHostWindow.h"

namespace deduvave
{

/** The main window's icon in the desktop's status area (only where a tray host runs): a
    click shows the window; a right click opens "Show", "Hide", "Minimize", "Quit".
    Message thread. */
class MainHostWindow::TaskbarComponent : public juce::SystemTrayIconComponent,
                                         private juce::Timer
{
public:
    explicit TaskbarComponent (MainHostWindow& window);
    ~TaskbarComponent() override;

    void mouseDown (const juce::MouseEvent& e) override;
    /** Shows (un-minimised, in front) or minimises and hides the main window. Not the
        component's own visibility: the icon's window shows itself through that when it docks. */
    void showMainWindow (bool shouldBeVisible);

    /** The icon's side before the status area sizes it. */
    static constexpr int iconSize = 24;

    enum MenuItems { showItem = 1, hideItem = 2, minimiseItem = 3, quitItem = 4 };
    static void menuInvocationCallback (int result, TaskbarComponent* component);

    /** The icon, drawn here: a small patch of wired blocks. */
    static juce::Image createIconImage (int size);

private:
    void timerCallback() override;

    MainHostWindow& window;
};

} // namespace deduvave
