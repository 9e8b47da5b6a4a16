#include "app/DeviceNoticeBar.h"

namespace deduvave
{

DeviceNoticeBar::DeviceNoticeBar (DeviceManager& d) : devices (d)
{
    setName ("deviceNotice");
    setInterceptsMouseClicks (false, false);
    devices.addChangeListener (this);
    update();
}

DeviceNoticeBar::~DeviceNoticeBar()
{
    devices.removeChangeListener (this);
}

void DeviceNoticeBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    update();
}

void DeviceNoticeBar::update()
{
    const auto& notice = devices.getFallbackNotice();

    if (notice == text)
        return;

    text = notice;
    setTitle (text);   // what a screen reader reads
    setVisible (text.isNotEmpty());
    repaint();

    if (auto* parent = getParentComponent())
        parent->resized();
}

void DeviceNoticeBar::paint (juce::Graphics& g)
{
    // Amber, as a warning, whatever the theme: the music goes on, but not where it was meant to.
    const auto background = juce::Colour (0xffe8b339);
    g.fillAll (background);
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRect (getLocalBounds().removeFromBottom (1));

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ((float) getHeight() * 0.58f));
    g.drawFittedText (text, getLocalBounds().reduced (8, 0), juce::Justification::centredLeft, 1, 0.7f);
}

} // namespace deduvave
