#include "app/DeviceRestore.h"
#include "devices/DeviceManager.h"

#include <gtest/gtest.h>

using namespace deduvave;

TEST (DeviceRestore, OpensADeviceWithoutStoredSetupOrWhenTheStoredDeviceIsGone)
{
    {
        DeviceManager manager;
        juce::PropertySet settings;
        EXPECT_EQ (restoreAudioDevice (manager, &settings), "");
        EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);
        manager.closeAudioDevice();
    }
    {
        DeviceManager manager;
        juce::PropertySet settings;
        auto stored = juce::parseXML ("<DEVICESETUP deviceType=\"NoSuchType\" audioOutputDeviceName=\"Gone Card\"/>");
        settings.setValue ("audioDeviceState", stored.get());
        restoreAudioDevice (manager, &settings);
        EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);   // the default device instead
        manager.closeAudioDevice();
    }
    {
        DeviceManager manager;
        juce::PropertySet settings;
        settings.setValue ("audioDeviceState", juce::parseXML ("<SOMETHINGELSE/>").get());
        restoreAudioDevice (manager, &settings);
        EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);
        manager.closeAudioDevice();
    }
    {
        DeviceManager manager;
        restoreAudioDevice (manager, nullptr);
        EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);
        manager.closeAudioDevice();
    }
}
