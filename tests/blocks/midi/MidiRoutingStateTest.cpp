/*
 * Checks that routing blocks come back from a saved project with the settings, signal kinds and
 * links written in it. Small helpers assemble the project text from FILTER and CONNECTION
 * elements, packing each block's state as encoded binary. The text is opened through a
 * DocumentFixture, and the expectations then read the resulting graph: parameters first, then
 * pins, wires and node properties. Nodes are looked up by the uids written in the text, so the two
 * must stay in step.
 */
#include "support/FamilyRig.h"
#include "document/DocumentFixture.h"

#include "blocks/macro/Macro.h"
#include "blocks/midi/MidiSwitch.h"
#include "engine/graph/TeleportLinks.h"

namespace deduvave::test
{
namespace
{

// The tag is used as an XML element name, where a space or ">" is not allowed, so just letters and
// digits are left.
TEST (MidiRoutingState, TheSwitchStateTagDropsThePunctuation)
{
    Switch1_2 block;
    EXPECT_EQ (block.getStateTag(), "PLUGINSETTINGSSwitch12");
}

//==============================================================================
juce::String stateText (const juce::String& xml)
{
    juce::MemoryBlock block;
    // The text must be well-formed XML, because the parse result is dereferenced at once. JUCE's
    // toBase64Encoding writes its own format with the size in front, so standard Base64 would not
    // do here.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block.toBase64Encoding();
}

// The attributes are pasted in as they are, so the caller supplies the quotes and any escaping.
// Without stateXml there is no STATE element at all.
juce::String filter (int uid, const char* type, const juce::String& attributes, const juce::String& stateXml = {})
{
    return "<FILTER uid=\"" + juce::String (uid) + "\" " + attributes + ">"
         + "<PLUGIN name=\"" + type + "\" descriptiveName=\"" + type + "\" format=\"Internal\" category=\"\""
           " manufacturer=\"Deduvave\" version=\"1.5.3\" file=\"" + type + "\" uid=\"0\" isInstrument=\"0\"/>"
         + (stateXml.isNotEmpty() ? "<STATE>" + stateText (stateXml) + "</STATE>" : juce::String())
         + "</FILTER>";
}

juce::String wire (int src, int srcChannel, int dst, int dstChannel, bool hidden = false)
{
    return "<CONNECTION srcFilter=\"" + juce::String (src) + "\" srcChannel=\"" + juce::String (srcChannel)
         + "\" dstFilter=\"" + juce::String (dst) + "\" dstChannel=\"" + juce::String (dstChannel) + "\""
         + (hidden ? " hidden=\"1\"" : "") + "/>";
}

/** A project written by hand: a gate on program change 5 feeding a value-kind Send, which a
    hidden wire joins to its Receive; a macro holding a port; a patchbay with one crosspoint. */
TEST (MidiRoutingState, AHandWrittenProjectBringsBackSettingsKindsLinksAndMacroMembers)
{
    const auto project = "<FILTERGRAPH>"
        + filter (1, "Gate", "displayName=\"PC gate\"",
                  "<PLUGINSETTINGSGate Status=\"0.6666667\" Channel=\"0.2\" Data1Min=\"0.039370079\" Data1Max=\"0.039370079\"/>")
        + filter (2, "Send", "displayName=\"Ctl\"", "<PLUGINSETTINGSSend><PROPERTIES SignalType=\"8192\"/></PLUGINSETTINGSSend>")
        + filter (3, "Receive", "displayName=\"Ctl\"", "<PLUGINSETTINGSReceive><PROPERTIES SignalType=\"8192\"/></PLUGINSETTINGSReceive>")
        + filter (4, "Macro", "panelX=\"10\" panelY=\"20\" panelWidth=\"300\" panelHeight=\"200\"")
        + filter (5, "Macro Input (MIDI)", "parentMacro=\"4\" displayName=\"In 1\"")
        + filter (6, "MIDI Patchbay 4x4", "", "<PLUGINSETTINGSMIDIPatchbay4x4 I1O1=\"0\" I1O4=\"1\"/>")
        + filter (7, "Switch 2->1", "", "<pluginsettingsswitch21 StatusB=\"1\"/>")   // tags compare without case
        + wire (2, 8192, 3, 8192, true)
        + "</FILTERGRAPH>";

    DocumentFixture f;
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("routing.ndg", project)).wasOk());
    auto& graph = f.doc->getGraph();
    ASSERT_EQ (graph.getNumNodes(), 7);
    const auto block = [&] (juce::uint32 uid) { return graph.getNodeForId (NodeID (uid))->getInternalPlugin(); };

    // Gives the value in the parameter's own units, not the stored 0 to 1 value. An unknown id
    // gives -1, which none of the expectations below accept.
    const auto parameter = [] (InternalPlugin* b, const juce::String& id)
    {
        for (auto* p : b->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged->getParameterID() == id)
                return ranged->convertFrom0to1 (ranged->getValue());
        return -1.0f;
    };
    EXPECT_EQ (parameter (block (1), "Status"), 12.0f);
    EXPECT_EQ (parameter (block (1), "Channel"), 4.0f);
    // The file holds normalised values: 0.039370079 is 5 / 127, which reads back as 5.
    EXPECT_EQ (parameter (block (1), "Data1Min"), 5.0f);
    EXPECT_EQ (parameter (block (6), "I1O1"), 0.0f);
    EXPECT_EQ (parameter (block (6), "I1O4"), 1.0f);
    EXPECT_EQ (parameter (block (6), "I2O2"), 1.0f) << "absent crosspoints keep their defaults";
    EXPECT_EQ (parameter (block (7), "StatusB"), 14.0f);

    // The saved SignalType must have replaced the MIDI input with a value input on both ends.
    for (juce::uint32 uid : { 2u, 3u })
    {
        EXPECT_EQ (block (uid)->getNumValueIns(), 1);
        EXPECT_EQ (block (uid)->getNumMidiIns(), 0);
    }

    const auto wires = graph.getConnections();
    ASSERT_EQ (wires.size(), 1u);
    EXPECT_TRUE (wires[0].hidden);
    // Both blocks are named "Ctl" and have the same kind, so one link is called for, and it is
    // counted although its wire was already loaded.
    EXPECT_EQ (TeleportLinks::update (graph), 1) << "the saved link is the link the blocks call for";

    EXPECT_EQ ((int) graph.getNodeForId (NodeID (5))->getProperty ("parentMacro"), 4);
    EXPECT_EQ ((int) graph.getNodeForId (NodeID (4))->getProperty ("panelWidth"), 300);
}

} // namespace
} // namespace deduvave::test
