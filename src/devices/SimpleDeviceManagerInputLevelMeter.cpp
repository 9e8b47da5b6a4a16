#include "devices/SimpleDeviceManagerInputLevelMeter.h"

namespace deduvave
{

SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (DeviceManager& m)
    : manager (m), levelGetter (m.getInputLevelGetter())
{
    startTimer (50);
}

SimpleDeviceManagerInputLevelMeter::~SimpleDeviceManagerInputLevelMeter()
{
    stopTimer();
    levelGetter = nullptr;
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
        level = 0.0f;
    }
}

void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), (float) std::pow (level, 1.0 / 3.0));
}

} // namespace deduvave
