/*
 * Checks how the device manager writes its setup to XML and restores it, using two fake cards and
 * virtual MIDI ports. Some cases change the manager's state and inspect the XML it produces. The
 * others parse a record, pass it to initialise, and then check which device opened, which ports
 * are on and what would be saved next. One port backend can be handed to a second manager, which
 * stands for the next program start with the same ports attached. Audio and MIDI are checked
 * separately because a failed audio restore must leave the MIDI choices intact.
 */
#include "FakeAudioDevices.h"

namespace deduvave::test
{
namespace
{

// Returns null when the text is not XML, the empty string included, and the tests pass that null
// on to initialise as a missing record.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return juce::parseXML (text);
}

// Keeps the stored order, so comparing against a list checks the order of the attributes as well
// as their presence.
juce::StringArray attributeNames (const juce::XmlElement& xml)
{
    juce::StringArray names;

    for (int i = 0; i < xml.getNumAttributes(); ++i)
        names.add (xml.getAttributeName (i));

    return names;
}

// Lists the name of each matching child in document order. A child without a name adds an empty
// string, so nameless entries show up in a comparison.
juce::StringArray childNames (const juce::XmlElement& xml, const char* tag)
{
    juce::StringArray names;

    for (auto* child : xml.getChildWithTagNameIterator (tag))
        names.add (child->getStringAttribute ("name"));

    return names;
}

// Card A comes first and is the one the tests expect as the default device. Its three inputs leave
// room for a channel set with a gap in it.
std::vector<FakeDeviceOptions> twoCards()
{
    auto a = fakeDevice ("Card A");
    a.inputChannelNames = { "In 1", "In 2", "In 3" };
    auto b = fakeDevice ("Card B");
    return { a, b };
}

TEST (DeviceSetupRecord, WrittenAttributesFollowTheDeviceState)
{
    TestDeviceManager dm (twoCards());
    dm.midiPorts->createInput ("Keys");
    dm.midiPorts->createOutput ("Synth");

    // No device open: the three names and the MIDI children only.
    dm.setMidiInputEnabled ("Keys", true);
    dm.setMidiOutputEnabled ("Synth", true);
    // Switching a MIDI port is enough to make a record exist, even with no audio device open.
    auto xml = dm.createStateXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DEVICESETUP");
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "deviceType", "audioOutputDeviceName", "audioInputDeviceName" }));
    EXPECT_EQ (childNames (*xml, "MIDIINPUT"), juce::StringArray ({ "Keys" }));
    EXPECT_EQ (childNames (*xml, "MIDIOUTPUT"), juce::StringArray ({ "Synth" }));

    // Default block size and channels: the rate only, with one decimal place.
    DeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Card A";
    setup.inputDeviceName = "Card A";
    setup.sampleRate = 44100;
    ASSERT_EQ (dm.setAudioDeviceSetup (setup, true), "");
    xml = dm.createStateXml();
    // The exact list also proves that the block size and channel attributes are left out while
    // they have their default values.
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "deviceType", "audioOutputDeviceName", "audioInputDeviceName", "audioDeviceRate" }));
    EXPECT_EQ (xml->getStringAttribute ("audioDeviceRate"), "44100.0");
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), "Card A");
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "Fake");

    // Another block size and explicit channel sets, as base-2 digits, highest channel first.
    setup = dm.getAudioDeviceSetup();
    // Starting from the current setup keeps the device names and rate, so the edits below are the
    // sole differences.
    setup.bufferSize = 512;
    setup.useDefaultInputChannels = false;
    // Bits 0 and 2 select the first and third inputs and are written as "101". The output value
    // below has bit 1 alone, the second channel, and is written as "10".
    setup.inputChannels = juce::BigInteger (0b101);
    setup.useDefaultOutputChannels = false;
    setup.outputChannels = juce::BigInteger (0b10);
    ASSERT_EQ (dm.setAudioDeviceSetup (setup, true), "");
    xml = dm.createStateXml();
    EXPECT_EQ (xml->getStringAttribute ("audioDeviceBufferSize"), "512");
    EXPECT_EQ (xml->getStringAttribute ("audioDeviceInChans"), "101");
    EXPECT_EQ (xml->getStringAttribute ("audioDeviceOutChans"), "10");

    setup = dm.getAudioDeviceSetup();
    // The default flag is still off here, so an empty set is an explicit choice. It is written as
    // "0", whereas leaving the attribute out would mean the default channels.
    setup.inputChannels.clear();
    ASSERT_EQ (dm.setAudioDeviceSetup (setup, true), "");
    EXPECT_EQ (dm.createStateXml()->getStringAttribute ("audioDeviceInChans"), "0");
}

TEST (DeviceSetupRecord, RestoreReadsTheStoredSetup)
{
    TestDeviceManager dm (twoCards());
    // The lower-case tag is accepted, and the block size is read from the leading digits, so "128
    // samples" gives 128.
    auto record = parse (R"(<devicesetup deviceType="Fake" audioOutputDeviceName="Card B" audioInputDeviceName="Card A"
                                audioDeviceRate="96000.0" audioDeviceBufferSize="128 samples" audioDeviceInChans="1"/>)");

    EXPECT_EQ (dm.initialise (256, 256, record.get(), true), "");
    auto setup = dm.getAudioDeviceSetup();
    EXPECT_EQ (setup.outputDeviceName, "Card B");
    EXPECT_EQ (setup.inputDeviceName, "Card A");
    EXPECT_EQ (setup.sampleRate, 96000.0);
    EXPECT_EQ (setup.bufferSize, 128);
    EXPECT_FALSE (setup.useDefaultInputChannels);
    EXPECT_EQ (setup.inputChannels, juce::BigInteger (1));
    // The count follows the stored channel set: "1" has one bit set, which replaces the 256 inputs
    // asked for in initialise.
    EXPECT_EQ (dm.getNumInputChannelsNeeded(), 1);
    EXPECT_TRUE (setup.useDefaultOutputChannels);
    // The value 3 is the mask of channels 0 and 1.
    EXPECT_EQ (setup.outputChannels, juce::BigInteger (3)) << "default outputs: as many as the device has";
}

TEST (DeviceSetupRecord, LegacyNameCaseRulesAndUnreadAttributes)
{
    TestDeviceManager dm (twoCards());
    // The older audioDeviceName attribute names both directions and wins over
    // audioOutputDeviceName. Device names match regardless of case, but attribute names do not.
    auto record = parse (R"(<DeviceSetup deviceType="Fake" audioDeviceName="card b" audioOutputDeviceName="Card A"
                                AudioDeviceRate="96000.0"/>)");

    EXPECT_EQ (dm.initialise (2, 2, record.get(), true), "");
    EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "Card B");
    EXPECT_EQ (dm.getAudioDeviceSetup().inputDeviceName, "Card B");
    EXPECT_EQ (dm.getAudioDeviceSetup().sampleRate, 44100.0) << "an attribute name differing in case is not read";

    // The record written from now on names the device as the type lists it.
    EXPECT_EQ (dm.createStateXml()->getStringAttribute ("audioOutputDeviceName"), "Card B");
}

// The empty text parses to null and the other one to an element with a foreign tag; both count as
// having no record.
TEST (DeviceSetupRecord, NoRecordOrAnotherTagOpensTheDefaultDeviceAndNoMidi)
{
    for (auto* text : { "", "<FILTERGRAPH/>" })
    {
        TestDeviceManager dm (twoCards());
        dm.midiPorts->createInput ("Keys");
        auto record = parse (text);

        EXPECT_EQ (dm.initialise (0, 256, record.get(), true), "");
        ASSERT_NE (dm.getCurrentAudioDevice(), nullptr) << text;
        EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "Card A");
        EXPECT_TRUE (dm.getEnabledMidiInputs().isEmpty());
        // A default start chooses nothing explicitly, so there is nothing to save and the state is
        // null.
        EXPECT_EQ (dm.createStateXml(), nullptr);
    }
}

TEST (DeviceSetupRecord, PresentPortsFollowTheRecordAndAbsentOnesAreRemembered)
{
    TestDeviceManager dm (twoCards());
    dm.midiPorts->createInput ("P1");
    dm.midiPorts->createInput ("P2");
    dm.midiPorts->createOutput ("O1");
    // P1 is on before the record is read. The record does not name it, so restoring has to switch
    // it off.
    dm.setMidiInputEnabled ("P1", true, false);

    // P2 is attached, while P3 and Gone are not. The lower-case tag on P3 is read like the others.
    auto record = parse (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Card A" audioInputDeviceName="">
                              <MIDIINPUT name="P2"/><midiinput name="P3"/><MIDIOUTPUT name="Gone"/>
                            </DEVICESETUP>)");
    dm.initialise (0, 256, record.get(), true);

    // The enabled lists hold attached ports only; the absent P3 and Gone appear in the saved state
    // instead.
    EXPECT_EQ (dm.getEnabledMidiInputs(), juce::StringArray ({ "P2" }));
    EXPECT_TRUE (dm.getEnabledMidiOutputs().isEmpty());

    auto xml = dm.createStateXml();
    EXPECT_EQ (childNames (*xml, "MIDIINPUT"), juce::StringArray ({ "P2", "P3" }));
    EXPECT_EQ (childNames (*xml, "MIDIOUTPUT"), juce::StringArray ({ "Gone" }));

    // P3 appears later and is enabled at the next start.
    dm.midiPorts->createInput ("P3");
    // Shares the first manager's ports, so this acts as the next start with P3 now attached.
    TestDeviceManager later (twoCards(), dm.midiPorts);
    later.initialise (0, 256, xml.get(), true);
    EXPECT_EQ (later.getEnabledMidiInputs(), juce::StringArray ({ "P2", "P3" }));
    // Gone is still absent and survives a second round of restoring and saving.
    EXPECT_EQ (childNames (*later.createStateXml(), "MIDIOUTPUT"), juce::StringArray ({ "Gone" }));

    // Disabling a present port forgets it.
    later.setMidiInputEnabled ("P3", false);
    // P3 was merely remembered while absent, but now that it is attached, switching it off removes
    // it from the record.
    EXPECT_EQ (childNames (*later.createStateXml(), "MIDIINPUT"), juce::StringArray ({ "P2" }));
}

TEST (DeviceSetupRecord, APortStoredInAnotherCaseIsEnabledNotDropped)
{
    TestDeviceManager dm (twoCards());
    dm.midiPorts->createInput ("Keys");
    // The stored name differs from the port's in case and by a trailing space, yet still matches.
    // What gets saved afterwards is the port's own spelling, so the entry is not kept twice.
    auto record = parse (R"(<DEVICESETUP deviceType="Fake"><MIDIINPUT name="keys "/></DEVICESETUP>)");

    dm.initialise (0, 256, record.get(), true);
    EXPECT_EQ (dm.getEnabledMidiInputs(), juce::StringArray ({ "Keys" }));
    EXPECT_EQ (childNames (*dm.createStateXml(), "MIDIINPUT"), juce::StringArray ({ "Keys" }));
}

TEST (DeviceSetupRecord, AnAbsentAudioDeviceFallsBackToTheDefaultAndKeepsTheMidiSetting)
{
    TestDeviceManager dm (twoCards());
    dm.midiPorts->createInput ("Keys");
    auto record = parse (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Vanished" audioInputDeviceName="">
                              <MIDIINPUT name="Keys"/></DEVICESETUP>)");

    // The error reports the stored device even though the fallback then opens Card A, so a
    // non-empty result does not mean that no device is running.
    EXPECT_EQ (dm.initialise (0, 256, record.get(), true), "No such device: Vanished");
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "Card A");
    EXPECT_TRUE (dm.isMidiInputEnabled ("Keys"));

    // Rebuilt by the MIDI steps (empty names), not by the default device.
    auto xml = dm.createStateXml();
    // Saving Card A here would turn a fallback into a stored choice.
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), "");
    EXPECT_EQ (childNames (*xml, "MIDIINPUT"), juce::StringArray ({ "Keys" }));

    // The same record is used again, now with the fallback flag off: the error is identical but no
    // device is opened.
    TestDeviceManager noFallback (twoCards(), dm.midiPorts);
    EXPECT_EQ (noFallback.initialise (0, 256, record.get(), false), "No such device: Vanished");
    EXPECT_EQ (noFallback.getCurrentAudioDevice(), nullptr);
}

TEST (DeviceSetupRecord, ADeviceThatWillNotOpenFallsBackWithTheDefaultChannelSets)
{
    auto picky = fakeDevice ("Picky");
    // The one rate this card offers is also one it refuses, so it is listed as a device but cannot
    // be opened.
    picky.sampleRates = { 96000.0 };
    picky.refusedRates = { 96000.0 };
    auto optionsList = twoCards();
    // Added last, so Card A remains the default.
    optionsList.push_back (picky);
    TestDeviceManager dm (optionsList);
    auto record = parse (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Picky" audioDeviceOutChans="1"/>)");

    EXPECT_EQ (dm.initialise (0, 256, record.get(), true), "Rate refused: 96000");
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "Card A");
    // The record's single output channel belonged to the device that failed. The fallback goes
    // back to the 256 outputs asked for, and Card A opens its two, mask 3.
    EXPECT_EQ (dm.getNumOutputChannelsNeeded(), 256);
    EXPECT_EQ (dm.getAudioDeviceSetup().outputChannels, juce::BigInteger (3));
}

TEST (DeviceSetupRecord, BrokenRecordsNeverCrashAndKeepTheMidiSetting)
{
    struct Case { const char* record; bool devicePlays; };

    // The rows cover an unknown type with a rate that is no number and a negative block size,
    // values far out of range, channel digits that are not base 2, an overlong channel set, and
    // ports without a name. The code below adds ports by text replacement, so a row has to end in
    // "/>" or in the closing tag.
    const Case cases[] = {
        { R"(<DEVICESETUP deviceType="Nope" audioOutputDeviceName="Card B" audioDeviceRate="fast" audioDeviceBufferSize="-64"/>)", true },
        { R"(<DEVICESETUP audioOutputDeviceName="Card A" audioDeviceRate="1e308" audioDeviceBufferSize="99999999999"/>)", true },
        { R"(<DEVICESETUP audioOutputDeviceName="Card A" audioDeviceOutChans="banana" audioDeviceInChans="2"/>)", true },
        { R"(<DEVICESETUP audioOutputDeviceName="Card A" audioDeviceOutChans="11111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"/>)", true },
        // Both devices "none" (or a type that had none when chosen): the default device runs.
        { R"(<DEVICESETUP deviceType="" audioOutputDeviceName="" audioInputDeviceName=""><MIDIINPUT/><MIDIOUTPUT name=""/><MIDIINPUT name="Later"/></DEVICESETUP>)", true },
    };

    for (auto& c : cases)
    {
        TestDeviceManager dm (twoCards());
        dm.midiPorts->createInput ("Keys");
        auto text = juce::String (c.record);
        // Puts Keys and Later inside the element. The last row has children that themselves end in
        // "/>", and replace changes every occurrence, so there the closing tag is the one to
        // rewrite. That row then lists Later twice.
        text = text.endsWith ("</DEVICESETUP>") ? text.replace ("</DEVICESETUP>", "<MIDIINPUT name=\"Keys\"/><MIDIINPUT name=\"Later\"/></DEVICESETUP>")
                                                : text.replace ("/>", "><MIDIINPUT name=\"Keys\"/><MIDIINPUT name=\"Later\"/></DEVICESETUP>");
        auto record = parse (text);
        ASSERT_NE (record, nullptr) << c.record;

        dm.initialise (0, 256, record.get(), true);
        // The null check comes first so that a missing device fails the expectation rather than
        // crashing the run.
        EXPECT_EQ (dm.getCurrentAudioDevice() != nullptr && dm.getCurrentAudioDevice()->isPlaying(), c.devicePlays) << c.record;
        EXPECT_TRUE (dm.isMidiInputEnabled ("Keys")) << c.record;
        // Presence is enough at this point, because repeated or nameless entries may still be in
        // the state until it is rebuilt.
        EXPECT_TRUE (childNames (*dm.createStateXml(), "MIDIINPUT").contains ("Later")) << c.record;

        // Rebuilt from now on: nameless or repeated entries are not carried along.
        dm.setMidiOutputEnabled ("Nowhere", false);
        // Switching off a port that does not exist still rebuilds the state. The last row, which
        // held a nameless input and Later twice, comes out as Keys and Later once each.
        EXPECT_EQ (childNames (*dm.createStateXml(), "MIDIINPUT"), juce::StringArray ({ "Keys", "Later" })) << c.record;
        // The nameless output from the last row is gone, and Nowhere has not been added.
        EXPECT_TRUE (childNames (*dm.createStateXml(), "MIDIOUTPUT").isEmpty()) << c.record;
    }
}

} // namespace
} // namespace deduvave::test
