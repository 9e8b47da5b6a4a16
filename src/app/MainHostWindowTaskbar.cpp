#include "app/MainHostWindowTaskbar.h"
#include "app/DisplayCheck.h"

namespace deduvave
{

MainHostWindow::TaskbarComponent::TaskbarComponent (MainHostWindow& w)
    : window (w)
{
    // Sized and marked before it asks to dock: a window without a size docks one pixel wide,
    // and XEmbed hosts look for the window's embedding info when it arrives.
    setSize (iconSize, iconSize);
    addToDesktop (0);
    DisplayCheck::prepareTrayIconWindow (getWindowHandle(), iconSize);
    const auto icon = createIconImage (64);
    setIconImage (icon, icon);
    setIconTooltip (MainHostWindow::getApplicationName());
}

MainHostWindow::TaskbarComponent::~TaskbarComponent()
{
    stopTimer();
}

juce::Image MainHostWindow::TaskbarComponent::createIconImage (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto s = (float) size;
    const auto block = s * 0.3f;

    g.setColour (juce::Colour (0xff22c1d6));
    g.fillRoundedRectangle (s * 0.08f, s * 0.1f, block, block, s * 0.06f);
    g.fillRoundedRectangle (s * 0.62f, s * 0.6f, block, block, s * 0.06f);
    g.setColour (juce::Colours::white);
    juce::Path wire;
    wire.startNewSubPath (s * 0.23f, s * 0.4f);
    wire.cubicTo (s * 0.23f, s * 0.75f, s * 0.77f, s * 0.25f, s * 0.77f, s * 0.6f);
    g.strokePath (wire, juce::PathStrokeType (s * 0.07f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

void MainHostWindow::TaskbarComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        startTimer (50);   // the menu opens outside the mouse event
        return;
    }

    showMainWindow (true);
}

void MainHostWindow::TaskbarComponent::showMainWindow (bool shouldBeVisible)
{
    if (shouldBeVisible)
    {
        window.setMinimised (false);
        window.setVisible (true);
        window.toFront (true);
    }
    else
    {
        window.setMinimised (true);
        window.setVisible (false);
    }
}

void MainHostWindow::TaskbarComponent::timerCallback()
{
    stopTimer();

    // A pop-up menu closes itself at once while the program is not in front, and a click on
    // a status icon does not bring it there.
    if (auto* peer = getPeer())
        peer->grabFocus();

    juce::PopupMenu menu;
    menu.addItem (showItem, "Show");
    menu.addItem (hideItem, "Hide");
    menu.addItem (minimiseItem, "Minimize");
    menu.addItem (quitItem, "Quit");
    menu.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (menuInvocationCallback, this));
}

void MainHostWindow::TaskbarComponent::menuInvocationCallback (int result, TaskbarComponent* component)
{
    if (component == nullptr)
        return;

    switch (result)
    {
        case showItem:     component->showMainWindow (true); break;
        case hideItem:     component->showMainWindow (false); break;
        case minimiseItem: component->window.setMinimised (true); break;
        case quitItem:     component->window.requestQuit(); break;
        default: break;
    }
}

} // namespace deduvave
