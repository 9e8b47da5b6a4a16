/*
 * Shows a device manager's input level and holds the manager's level getter only while some part
 * of the meter can be seen. Moves, visibility and peer changes lead to followShowing(), which
 * starts fast ticking, or stops it and lets the getter go. A tick runs update(), which checks the
 * screen again, reads the level and repaints when it has changed enough.
 */
#include "devices/SimpleDeviceManagerInputLevelMeter.h"

namespace deduvave
{

SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (DeviceManager& m)
    : SettlingTimer ({ 50, 400, 10 }), manager (m)
{
    followShowing();
}

SimpleDeviceManagerInputLevelMeter::~SimpleDeviceManagerInputLevelMeter()
{
    stopTicking();
    levelGetter = nullptr;
}

bool SimpleDeviceManagerInputLevelMeter::isOnScreen() const
{
    if (! isShowing())
        return false;

    // A parent's bounds clip what it holds: walk up to the window, keeping what is left.
    auto area = getLocalBounds();
    const juce::Component* c = this;

    for (auto* parent = getParentComponent(); parent != nullptr; c = parent, parent = parent->getParentComponent())
    {
        area = parent->getLocalArea (c, area).getIntersection (parent->getLocalBounds());
        if (area.isEmpty())
            return false;
    }

    return ! area.getIntersection (c->getLocalBounds()).isEmpty();
}

void SimpleDeviceManagerInputLevelMeter::followShowing()
{
    if (isOnScreen())
    {
        if (levelGetter == nullptr)
            levelGetter = manager.getInputLevelGetter();

        if (! isTicking())
            tickFast();
    }
    else
    {
        stopTicking();
        levelGetter = nullptr;
        level = 0.0f;
    }
}

bool SimpleDeviceManagerInputLevelMeter::update()
{
    if (! isOnScreen() || levelGetter == nullptr)
    {
        // Taking a window off the screen tells its children nothing: the tick finds out.
        followShowing();
        return false;
    }

    const auto newLevel = (float) levelGetter->getCurrentLevel();

    // Steps of up to 0.005 are ignored but measured against the last shown level, so a slow drift
    // still shows once it adds up.
    if (std::abs (level - newLevel) <= 0.005f)
        return false;

    level = newLevel;
    repaint();
    return true;
}

void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // The cube root lifts quiet levels: 0.125 is drawn as 0.5.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), (float) std::pow (level, 1.0 / 3.0));
}

} // namespace deduvave
