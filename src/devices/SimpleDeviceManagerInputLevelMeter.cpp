#include "devices/SimpleDeviceManagerInputLevelMeter.h"

namespace deduvave
{

SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (DeviceManager& m)
    : manager (m), levelGetter (m.getInputLevelGetter())
{
    followShowing();
}

SimpleDeviceManagerInputLevelMeter::~SimpleDeviceManagerInputLevelMeter()
{
    stopTimer();
    levelGetter = nullptr;
}

void SimpleDeviceManagerInputLevelMeter::followShowing()
{
    if (isShowing())
    {
        if (! isTimerRunning())
            startTimer (50);
    }
    else
    {
        stopTimer();
        level = 0.0f;
    }
}

void SimpleDeviceManagerInputLevelMeter::update()
{
    if (isShowing())
    {
        const auto newLevel = (float) levelGetter->getCurrentLevel();

        if (std::abs (level - newLevel) > 0.005f)
        {
            level = newLevel;
            repaint();
        }
    }
    else
    {
        // Taking a window off the screen tells its children nothing: the tick finds out.
        followShowing();
    }
}

void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), (float) std::pow (level, 1.0 / 3.0));
}

} // namespace deduvave
