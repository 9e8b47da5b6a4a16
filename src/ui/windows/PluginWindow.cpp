#include "ui/windows/PluginWindow.h"
#include "ui/windows/PluginWindows.h"

namespace deduvave
{

PluginWindow::PluginWindow (PluginWindows& o, GraphNode::Ptr n, PluginGUIType t)
    : DocumentWindow (n->getProcessor()->getName(),
                      juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      titleBarButtons, false),
      owner (o), node (std::move (n)), type (t)
{
}

PluginWindow::~PluginWindow()
{
    // An editor still shown here goes before the node (and so its processor) can.
    if (auto* editor = getContentComponent())
    {
        clearContentComponent();
        delete editor;
    }
}

juce::AudioProcessorEditor* PluginWindow::getFixedSizeEditor() const
{
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent());
    return editor != nullptr && ! editor->isResizable() ? editor : nullptr;
}

int PluginWindow::getMinimumWidth()
{
    return juce::jmin (getWidthShowingTitle(), maxWidthForTitle);
}

juce::BorderSize<int> PluginWindow::getContentComponentBorder()
{
    auto border = DocumentWindow::getContentComponentBorder();
    if (auto* editor = getFixedSizeEditor())
    {
        const auto spare = juce::jmax (0, getMinimumWidth() - editor->getWidth() - border.getLeftAndRight());
        border.setLeft (border.getLeft() + spare / 2);
        border.setRight (border.getRight() + spare - spare / 2);
    }
    return border;
}

void PluginWindow::resized()
{
    // An editor of fixed size keeps it: the window takes its size back rather than squeeze
    // or stretch it (some plug-ins answer a forced size by growing, without end). Any window
    // stays wide enough to show its title.
    const auto border = getContentComponentBorder();
    auto w = juce::jmax (getWidth(), getMinimumWidth());
    auto h = getHeight();
    if (auto* editor = getFixedSizeEditor())
    {
        w = editor->getWidth() + border.getLeftAndRight();
        h = editor->getHeight() + border.getTopAndBottom();
    }

    if (getWidth() != w || getHeight() != h)
    {
        setSize (w, h);
        return;
    }

    DocumentWindow::resized();
    node->setProperty (getLastWProp (type), getWidth(), false);
    node->setProperty (getLastHProp (type), getHeight(), false);
}

void PluginWindow::moved()
{
    DocumentWindow::moved();
    node->setProperty (getLastXProp (type), getX(), false);
    node->setProperty (getLastYProp (type), getY(), false);
}

void PluginWindow::closeButtonPressed()
{
    if (auto* editor = getContentComponent())
    {
        clearContentComponent();
        delete editor;
    }

    closeButDontDelete();
}

void PluginWindow::alwaysOnTopButtonPressed()
{
    // The change makes a new native window on X11: the editor (a plug-in's embedded native
    // view among them) steps out meanwhile and comes back into the new one.
    auto* editor = getContentComponent();
    clearContentComponent();
    DocumentWindow::alwaysOnTopButtonPressed();

    if (editor != nullptr)
        setContentNonOwned (editor, true);

    node->setProperty (getAlwaysOnTopProp (type), isAlwaysOnTop(), false);
}

void PluginWindow::attachButtonPressed()
{
    sendActionMessage ("attach_" + juce::String (node->nodeID.uid));
}

void PluginWindow::closeButDontDelete()
{
    node->setProperty (getOpenProp (type), false, false);

    auto* editor = getContentComponent();
    clearContentComponent();
    owner.windowClosing (*this, editor);
}

} // namespace deduvave
