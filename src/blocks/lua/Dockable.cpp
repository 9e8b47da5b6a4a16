/*
 * Moves one borrowed component between this pane and a window of its own, toggled by command
 * message 1, which the window's close button posts back here. Whether the window exists is the one
 * record of which side holds the content, and painting and layout go by it.
 */
#include "blocks/lua/Dockable.h"

namespace deduvave
{

Dockable::Dockable (const juce::String& paneName, juce::Component& paneContent, std::function<Placement()> where)
    : content (paneContent), name (paneName), placement (std::move (where))
{
    addAndMakeVisible (content);
}

Dockable::~Dockable()
{
    // The window only borrows the content, so it lets go of it before it is destroyed.
    if (window != nullptr)
        window->clearContentComponent();
    window.reset();
}

void Dockable::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    if (isPoppedOut())
    {
        g.setColour (juce::Colours::grey);
        g.drawText (name + " window popped out !", g.getClipBounds(), juce::Justification::centred, false);
    }
}

void Dockable::resized()
{
    if (! isPoppedOut())
        content.setBounds (getLocalBounds());
}

void Dockable::handleCommandMessage (int id)
{
    if (id != 1)
        return;

    if (isPoppedOut())
    {
        window->clearContentComponent();
        window.reset();
        addAndMakeVisible (content);
        content.setBounds (getLocalBounds());
    }
    else
    {
        const auto where = placement != nullptr ? placement() : Placement();
        // The window takes its size from the content below, so a content smaller than 100 by 60,
        // or never laid out, gets 480 by 360 first.
        if (content.getWidth() < 100 || content.getHeight() < 60)
            content.setSize (480, 360);
        window = std::make_unique<DockablePopout> (name, findColour (juce::ResizableWindow::backgroundColourId), *this, where.onTop);
        window->setContentNonOwned (&content, true);
        window->setTopLeftPosition (where.position);
        window->setVisible (true);
    }
    resized();
    repaint();
}

} // namespace deduvave
