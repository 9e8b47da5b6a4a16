// Saving and restoring the timing blocks: parameters, the custom text, the buffer's mode; from
// state the blocks wrote and from project files written by hand; damaged state.
#include "blocks/timing/MIDIBuffer.h"
#include "blocks/timing/MIDISendMessage.h"
#include "blocks/timing/TimingRig.h"
#include "document/DocumentFixture.h"

namespace deduvave::test
{
namespace
{

// Moves state between blocks as bytes and checks what the receiving block then holds or does. Most
// tests make loose blocks through the factory, without a graph, and compare their normalised
// parameter values before and after setStateInformation. Where behaviour matters, the saved bytes
// go into a block wired in a TimingRig, which is then triggered and its output recorded. The last
// test takes the other way in: project text is opened by a document, and the blocks are looked up
// in its graph by uuid. The type names in this list drive the parameter round trip.
const char* const timingTypes[] { "MIDI Program", "MIDI Send Message", "MIDI (N)RPN", "MIDI Clock", "MIDI Transport",
                                  "MIDI Delay", "MIDI Buffer", "MIDI Random Generator", "Time Display", "MIDI Player", "MIDI Keyboard", "MIDI SysEx Operator" };

// Gives the caller ownership of a block that is in no graph and has not been prepared here. The
// result is null when the factory makes nothing for the name.
std::unique_ptr<InternalPlugin> make (const juce::String& type)
{
    InternalPluginFormat format { nullptr };
    auto instance = format.createInstance (type, {}, 48000.0, 512);
    return std::unique_ptr<InternalPlugin> (dynamic_cast<InternalPlugin*> (instance.release()));
}

// Values are in parameter order, so two lists compare meaningfully only between blocks of the same
// type.
std::vector<float> normalisedValues (juce::AudioProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameters())
        v.push_back (parameter->getValue());
    return v;
}

TEST (TimingBlockState, EveryTypeRoundTripsItsParameters)
{
    for (auto* type : timingTypes)
    {
        SCOPED_TRACE (type);
        auto saved = make (type);
        ASSERT_NE (saved, nullptr);
        // Advances only for parameters whose default is at most 0.5, giving them 0.71, 0.72 and so
        // on up to 0.75 before starting again. Neighbours thus tend to differ, and values restored
        // to the wrong parameter show up.
        int i = 0;
        for (auto* parameter : saved->getParameters())
        {
            // Going to the plain value and back snaps the target to a value the parameter can
            // hold: a switch given 0.71 becomes 1. Without this the exact float comparison below
            // could fail on rounding alone.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            // A value away from the default, rounded to the parameter's own steps.
            const float target = ranged->convertTo0to1 (ranged->convertFrom0to1 (parameter->getDefaultValue() > 0.5f ? 0.13f : 0.71f + 0.01f * (float) (i++ % 5)));
            parameter->setValueNotifyingHost (target);
        }
        juce::MemoryBlock state;
        saved->getStateInformation (state);

        // A fresh block starts from its defaults, so a parameter missing from the state would keep
        // its default and differ from the saved one.
        auto restored = make (type);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (normalisedValues (*restored), normalisedValues (*saved));
    }
}

TEST (TimingBlockState, CustomTextAndModeComeBackAndARestoredBlockBehavesAsTheSavedOne)
{
    // Only these bytes leave the inner scope; the blocks that wrote them are destroyed at its end.
    juce::MemoryBlock sender, buffer;
    {
        auto s = make ("MIDI Send Message");
        // Normalised 1 is the top of the range, plain value 15, at which the block sends its
        // custom text.
        findParameter (*s, "Status")->setValueNotifyingHost (1.0f);
        dynamic_cast<MIDISendMessage&> (*s).setCustomText ("F0 43 10 4C F7");
        s->getStateInformation (sender);
        auto xml = BlockStateFormat::parse (sender.getData(), (int) sender.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDISendMessage");
        EXPECT_EQ (xml->getStringAttribute ("customMessage"), "F0 43 10 4C F7");

        auto b = make ("MIDI Buffer");
        // The mode is a property of the block, not a parameter, so the parameter round trip does
        // not cover it.
        b->setProperty ("Mode", 3);
        b->getStateInformation (buffer);
    }

    TimingRig rig ("MIDI Send Message");
    rig.block->setStateInformation (sender.getData(), (int) sender.getSize());
    // Any output must come from the restored text: the trigger is a single clock byte, and the
    // whole message leaves at its sample, 9.
    rig.send (0, { 0xf8 }, 9);
    rig.run();
    EXPECT_EQ (rig.out (0), (std::vector<Event> { event (9, { 0xf0, 0x43, 0x10, 0x4c, 0xf7 }) }));

    // A state without "customMessage" keeps the current text.
    juce::MemoryBlock bare;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("PLUGINSETTINGSMIDISendMessage"), bare);
    rig.block->setStateInformation (bare.getData(), (int) bare.getSize());
    EXPECT_EQ (rig.as<MIDISendMessage>().getCustomText(), "F0 43 10 4C F7");

    // In the restored mode the note arriving at sample 2 is held until the clock byte on the
    // second input. That comes at 700, inside the second block of 512 samples (512 to 1023), hence
    // two callbacks.
    TimingRig queued ("MIDI Buffer");
    queued.block->setStateInformation (buffer.getData(), (int) buffer.getSize());
    queued.send (0, { 0x90, 1, 1 }, 2);
    queued.send (1, { 0xf8 }, 700);
    queued.run (2);
    EXPECT_EQ (queued.out (0), (std::vector<Event> { event (700, { 0x90, 1, 1 }) }));
}

TEST (TimingBlockState, DamagedStateLeavesTheBlockAsItWas)
{
    // Cut-off, wrongly tagged and non-XML state restores nothing; numbers out of range are
    // held to the parameters' ranges.
    struct Case { const char* text; bool unchanged; };
    const Case damaged[] { { "not xml at all", true }, { "<OTHERTAG BPM=\"0.9\"/>", true },
                           { "<PLUGINSETTINGSMIDIClock BPM=\"7.5\" subdivision=\"-3\"/>", false } };
    for (auto& c : damaged)
    {
        const juce::String text (c.text);
        SCOPED_TRACE (text);
        auto clock = make ("MIDI Clock");
        const auto before = normalisedValues (*clock);
        juce::MemoryBlock raw (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // The plain text goes in first, without the binary header that copyXmlToBinary puts before
        // the XML.
        clock->setStateInformation (raw.getData(), (int) raw.getSize());
        // Text that is not XML has only the raw attempt; the others are also given as a proper
        // blob and then as half of one.
        if (auto xml = juce::parseXML (text))
        {
            juce::MemoryBlock blob;
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);
            clock->setStateInformation (blob.getData(), (int) blob.getSize());
            // For the out-of-range case the half blob follows a whole one, so the final check also
            // shows that the cut state did not undo the values already restored.
            blob.setSize (blob.getSize() / 2);   // cut off
            clock->setStateInformation (blob.getData(), (int) blob.getSize());
        }
        for (auto* p : clock->getParameters())
            EXPECT_TRUE (p->getValue() >= 0.0f && p->getValue() <= 1.0f);
        // BPM 7.5 is far above the normalised range and must end at exactly 1, read here as the
        // first parameter.
        if (c.unchanged)
            EXPECT_EQ (normalisedValues (*clock), before);
        else
            EXPECT_EQ (normalisedValues (*clock)[0], 1.0f);
    }
}

// A project written by hand in the documented format: blocks by type name, each state the
// block's XML as the program stores it.
TEST (TimingBlockState, AHandWrittenProjectRestoresTheBlocks)
{
    // The uid also makes the uuid, "t1" for 1, by which the blocks are found after loading.
    const auto filter = [] (int uid, const juce::String& type, const juce::String& category, const juce::String& stateXml)
    {
        return DocumentFixture::blockFilter (uid, "t" + juce::String (uid), type, category, stateXml);
    };

    DocumentFixture f;
    auto& doc = *f.doc;
    // Parameter attributes hold normalised values, so Status 1 means 15 and BPM 0.1282051 means
    // about 60. The buffer's mode sits in a PROPERTIES child instead, and the transport has an
    // empty state but must still load.
    const auto text = "<FILTERGRAPH>"
        + filter (1, "MIDI Send Message", "MIDI Generator",
                  "<PLUGINSETTINGSMIDISendMessage Status=\"1\" Channel=\"0\" Data1=\"0\" Data2=\"0\" SendOnLoad=\"1\" customMessage=\"F0 7E 7F 06 01 F7\"/>")
        + filter (2, "MIDI Clock", "MIDI Generator", "<PLUGINSETTINGSMIDIClock BPM=\"0.1282051\" masterClock=\"0\"/>")
        + filter (3, "MIDI Buffer", "MIDI Transformer", "<PLUGINSETTINGSMIDIBuffer><PROPERTIES Mode=\"4\"/></PLUGINSETTINGSMIDIBuffer>")
        + filter (4, "MIDI Delay", "MIDI Transformer", "<PLUGINSETTINGSMIDIDelay delay=\"2.5\"/>")   // out of range
        + filter (5, "MIDI Transport", "MIDI Generator", "")
        + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (doc, f.writeFile ("timing.ndg", text)).wasOk()) << doc.getLastLoadProblems().joinIntoString ("\n");

    // Dereferences the node it finds, so the uuid must exist in the graph.
    auto blockOf = [&] (const char* uuid) { return dynamic_cast<InternalPlugin*> (doc.getGraph().getNodeForUuid (uuid, false, false, {})->getProcessor()); };
    ASSERT_EQ (doc.getGraph().getNumNodes(), 5);

    auto* sender = dynamic_cast<MIDISendMessage*> (blockOf ("t1"));
    ASSERT_NE (sender, nullptr);
    EXPECT_EQ (sender->status->get(), 15);
    EXPECT_EQ (sender->getCustomText(), "F0 7E 7F 06 01 F7");
    EXPECT_TRUE (findParameter (*sender, "SendOnLoad")->getValue() > 0.5f);

    auto* clock = blockOf ("t2");
    EXPECT_NEAR (findParameter (*clock, "BPM")->convertFrom0to1 (findParameter (*clock, "BPM")->getValue()), 60.0, 0.01);
    EXPECT_LT (findParameter (*clock, "masterClock")->getValue(), 0.5f);

    EXPECT_EQ ((int) blockOf ("t3")->getProperty ("Mode"), 4);
    EXPECT_EQ (findParameter (*blockOf ("t4"), "delay")->getValue(), 1.0f);   // clamped to 2000 ms
}

} // namespace
} // namespace deduvave::test
