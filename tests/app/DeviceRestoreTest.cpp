/*
 * Restores a fresh DeviceManager from the XML kept under "audioDeviceState" and checks what is
 * open afterwards. The audio cases vary only the record, from none to unusable, and expect a
 * current device each time. The MIDI case compares a stored port list with ports it creates in the
 * shared virtual backend, and removes them at the end.
 */
#include "app/DeviceRestore.h"
#include "devices/DeviceManager.h"
#include "devices/VirtualMidiBackend.h"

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
        // Well-formed XML under the right key but with a foreign root tag: it must not keep a
        // device from opening.
        settings.setValue ("audioDeviceState", juce::parseXML ("<SOMETHINGELSE/>").get());
        restoreAudioDevice (manager, &settings);
        EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);
        manager.closeAudioDevice();
    }
    {
        DeviceManager manager;
        // The settings pointer may be null, which still has to end with an open device.
        restoreAudioDevice (manager, nullptr);
        EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);
        manager.closeAudioDevice();
    }
}

TEST (DeviceRestore, TheStoredMidiPortsOpenAndAnAbsentOneStaysRemembered)
{
    auto backend = deduvave::VirtualMidiBackend::getShared();
    // The backend is shared, so a fresh six-character suffix keeps these names apart from ports
    // made elsewhere.
    const auto present = "Restore Keys " + juce::Uuid().toString().substring (0, 6);
    const auto other = "Restore Other " + juce::Uuid().toString().substring (0, 6);
    const auto absent = "Restore Gone " + juce::Uuid().toString().substring (0, 6);
    ASSERT_TRUE (backend->createInput (present));
    ASSERT_TRUE (backend->createInput (other));

    {
        DeviceManager manager;
        // Enabled before the restore, otherwise the check that it ends up closed would pass
        // trivially.
        manager.setMidiInputEnabled (other, true, false);
        juce::PropertySet settings;
        auto stored = juce::parseXML ("<DEVICESETUP><MIDIINPUT name=\"" + present + "\"/><MIDIINPUT name=\"" + absent + "\"/></DEVICESETUP>");
        settings.setValue ("audioDeviceState", stored.get());
        restoreAudioDevice (manager, &settings);

        EXPECT_TRUE (manager.getEnabledMidiInputs().contains (present));
        EXPECT_FALSE (manager.getEnabledMidiInputs().contains (other)) << "a port the settings do not name is closed";
        auto state = manager.createStateXml();
        ASSERT_NE (state, nullptr);
        // The name has to survive into the saved state, or the next save would drop a keyboard
        // that was merely unplugged.
        EXPECT_TRUE (state->toString().contains (absent)) << "the absent port stays remembered";
        manager.closeAudioDevice();
    }

    // Removed only after the manager's scope has ended, so no manager of this test still uses the
    // ports.
    backend->removeInput (present);
    backend->removeInput (other);
}
