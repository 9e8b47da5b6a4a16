#include "devices/DeviceSetupRecord.h"

#include <optional>

namespace deduvave
{

namespace
{
    bool sameDeviceName (const juce::String& a, const juce::String& b)
    {
        return a.trim().equalsIgnoreCase (b.trim());
    }

    bool isPresent (const juce::StringArray& present, const juce::String& name)
    {
        return std::any_of (present.begin(), present.end(), [&] (auto& p) { return sameDeviceName (p, name); });
    }

    void addMidiChildren (juce::XmlElement& xml, const char* tag, const juce::StringArray& enabled,
                          const juce::StringArray& remembered, const juce::StringArray& present)
    {
        for (auto& name : enabled)
            xml.createNewChildElement (tag)->setAttribute ("name", name);

        for (auto& name : remembered)
            if (! isPresent (present, name))
                xml.createNewChildElement (tag)->setAttribute ("name", name);
    }

    /** The port names of the children with that tag. A child without a name names no port, and a
        name given twice is one port: neither is carried into the records written later. */
    juce::StringArray childNames (const juce::XmlElement& xml, const char* tag)
    {
        juce::StringArray names;

        for (auto* child : xml.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                if (const auto name = child->getStringAttribute ("name"); name.isNotEmpty())
                    names.addIfNotAlreadyThere (name);

        return names;
    }

    /** Whether a present port is one the record names. An exact name wins; a remembered name that
        no present port has exactly still finds the port that matches it ignoring case and spaces,
        since the record keeps such a name only while it counts as absent, which it no longer does. */
    bool isNamedIn (const juce::String& portName, const juce::StringArray& remembered, const juce::StringArray& present)
    {
        if (remembered.contains (portName))
            return true;

        for (auto& name : remembered)
            if (! present.contains (name) && sameDeviceName (name, portName))
                return true;

        return false;
    }

    /** A stored channel set, or nothing when the text is not made of base-2 digits. */
    std::optional<juce::BigInteger> parseChannels (const juce::String& stored)
    {
        const auto text = stored.trim();

        if (text.isEmpty() || ! text.containsOnly ("01"))
            return std::nullopt;

        juce::BigInteger channels;
        channels.parseString (text, 2);

        if (channels.getHighestBit() >= DeviceSetupRecord::maxStoredChannels)
            channels.setRange (DeviceSetupRecord::maxStoredChannels,
                               channels.getHighestBit() + 1 - DeviceSetupRecord::maxStoredChannels, false);
        return channels;
    }
}

std::unique_ptr<juce::XmlElement> DeviceSetupRecord::create (const DeviceManager& manager)
{
    const auto& setup = manager.currentSetup;
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");

    xml->setAttribute ("deviceType", manager.currentDeviceType);
    xml->setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
    xml->setAttribute ("audioInputDeviceName", setup.inputDeviceName);

    if (auto* device = manager.currentAudioDevice.get(); device != nullptr && device->isOpen())
    {
        xml->setAttribute ("audioDeviceRate", device->getCurrentSampleRate());

        if (device->getDefaultBufferSize() != device->getCurrentBufferSizeSamples())
            xml->setAttribute ("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());

        if (! setup.useDefaultInputChannels)
            xml->setAttribute ("audioDeviceInChans", setup.inputChannels.toString (2, 1));

        if (! setup.useDefaultOutputChannels)
            xml->setAttribute ("audioDeviceOutChans", setup.outputChannels.toString (2, 1));
    }

    const auto presentIns = manager.midiInsFromXml.isEmpty() ? juce::StringArray() : manager.getMidiInputDeviceNames();
    addMidiChildren (*xml, "MIDIINPUT", manager.getEnabledMidiInputs(), manager.midiInsFromXml, presentIns);

    const auto presentOuts = manager.midiOutsFromXml.isEmpty() ? juce::StringArray() : manager.getMidiOutputDeviceNames();
    addMidiChildren (*xml, "MIDIOUTPUT", manager.getEnabledMidiOutputs(), manager.midiOutsFromXml, presentOuts);

    return xml;
}

juce::String DeviceSetupRecord::restore (DeviceManager& manager, const juce::XmlElement* record,
                                         int numInputChannelsNeeded, int numOutputChannelsNeeded,
                                         bool selectDefaultDeviceOnFailure)
{
    const juce::ScopedValueSetter<bool> restoring (manager.restoringRecord, true);
    manager.scanDevicesIfNeeded();
    manager.setNumChannelsNeeded (numInputChannelsNeeded, numOutputChannelsNeeded);

    if (record == nullptr || ! record->getTagName().equalsIgnoreCase ("DEVICESETUP"))
        return manager.initialiseDefault();

    manager.lastExplicitSettings = std::make_unique<juce::XmlElement> (*record);

    DeviceManager::AudioDeviceSetup setup;
    const auto sharedName = record->getStringAttribute ("audioDeviceName");

    if (sharedName.isNotEmpty())
    {
        setup.inputDeviceName = sharedName;
        setup.outputDeviceName = sharedName;
    }
    else
    {
        setup.inputDeviceName = record->getStringAttribute ("audioInputDeviceName");
        setup.outputDeviceName = record->getStringAttribute ("audioOutputDeviceName");
    }

    manager.currentDeviceType = record->getStringAttribute ("deviceType");
    manager.scanDevicesIfNeeded();

    const auto& types = manager.availableDeviceTypes;
    const auto typeExists = std::any_of (types.begin(), types.end(),
                                         [&] (auto* t) { return t->getTypeName() == manager.currentDeviceType; });

    if (! typeExists && ! types.isEmpty())
    {
        auto* chosen = types.getFirst();

        for (auto* type : types)
        {
            if ((setup.inputDeviceName.isNotEmpty() && DeviceManager::deviceListContains (type, true, setup.inputDeviceName))
                 || (setup.outputDeviceName.isNotEmpty() && DeviceManager::deviceListContains (type, false, setup.outputDeviceName)))
            {
                chosen = type;
                break;
            }
        }

        manager.currentDeviceType = chosen->getTypeName();
    }

    setup.bufferSize = record->hasAttribute ("audioDeviceBufferSize")
                           ? record->getStringAttribute ("audioDeviceBufferSize").getIntValue() : 0;
    setup.sampleRate = record->hasAttribute ("audioDeviceRate")
                           ? record->getStringAttribute ("audioDeviceRate").getDoubleValue() : 0.0;

    if (! std::isfinite (setup.sampleRate))
        setup.sampleRate = 0;

    // A missing set reads as "11" with the default flag; an unreadable one is treated as missing.
    const auto inputs = parseChannels (record->getStringAttribute ("audioDeviceInChans"));
    const auto outputs = parseChannels (record->getStringAttribute ("audioDeviceOutChans"));
    setup.inputChannels = inputs.value_or (juce::BigInteger (3));
    setup.outputChannels = outputs.value_or (juce::BigInteger (3));
    setup.useDefaultInputChannels = ! inputs.has_value();
    setup.useDefaultOutputChannels = ! outputs.has_value();

    const DeviceManager::ChosenDevice chosen { manager.currentDeviceType, setup };
    auto error = manager.setAudioDeviceSetup (setup, true);

    // A record without device names (a type chosen while it had no device: JACK without its
    // server, ALSA without a card) opens nothing and says nothing: it falls back as a missing
    // device does, so the graph runs and the type's device opens once it is there.
    if (error.isEmpty() && manager.currentAudioDevice == nullptr)
        error = noDeviceStoredText;

    manager.midiInsFromXml = childNames (*record, "MIDIINPUT");
    const auto presentIns = manager.getMidiInputDeviceNames();

    for (auto& name : presentIns)
        manager.setMidiInputEnabled (name, isNamedIn (name, manager.midiInsFromXml, presentIns), true);

    manager.midiOutsFromXml = childNames (*record, "MIDIOUTPUT");
    const auto presentOuts = manager.getMidiOutputDeviceNames();

    for (auto& name : presentOuts)
        manager.setMidiOutputEnabled (name, isNamedIn (name, manager.midiOutsFromXml, presentOuts), true);

    if (error.isNotEmpty() && selectDefaultDeviceOnFailure)
    {
        // The failed setup may have changed the wanted counts (explicit channel sets): the default
        // device opens with the counts asked for.
        manager.scanDevicesIfNeeded();
        manager.setNumChannelsNeeded (numInputChannelsNeeded, numOutputChannelsNeeded);
        manager.initialiseDefault();

        // The user learns which device runs instead, and why.
        manager.fallBack (chosen, error, false, true);
    }

    return error;
}

} // namespace deduvave
