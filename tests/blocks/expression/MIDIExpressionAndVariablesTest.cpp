/*
 * Checks the MIDI Expression block and the two variable blocks by sending events into a FamilyRig,
 * rendering, and comparing the recorded outputs byte by byte. A MIDI Expression turns each trigger
 * into eight messages whose data bytes come from its two texts, and it sends nothing while either
 * text is broken. The variable blocks share no wire: the writers put values into the rig's globals
 * and the readers pick them up in a later pass or the same one. Recordings pile up until they are
 * cleared, so some expected lists also contain the events of earlier passes.
 */
#include "support/FamilyRig.h"
#include "blocks/expression/AltPress.h"

#include "blocks/expression/MIDIExpression.h"
#include "blocks/expression/VariableBlocks.h"
#include "scripting/expression/GVariables.h"

namespace deduvave::test
{
namespace
{

// Takes the first message of each port. A silent port adds an empty entry, so that the index in
// the result stays the port number.
std::vector<std::vector<juce::uint8>> firstOfEachOutput (const FamilyRig& rig)
{
    std::vector<std::vector<juce::uint8>> out;
    for (int port = 0; port < MIDIExpression::numOutputs; ++port)
    {
        const auto events = rig.midiOut (port);
        out.push_back (events.empty() ? std::vector<juce::uint8>() : events.front().bytes);
    }
    return out;
}

TEST (MIDIExpressionBlock, MakesEightKindsFromTwoExpressions)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        using Bytes = std::vector<std::vector<juce::uint8>>;
        struct Case { const char* first; const char* second; std::vector<juce::uint8> trigger; Bytes expected; };
        // The first seven outputs replace the upper half of the status byte and keep the channel:
        // 0x9F gives 0x8F, 0xBF and so on. The eighth keeps the trigger's own kind, so 0xC3 stays
        // 0xC3 with one data byte. For 0xF8, which carries no channel or data, the lower half
        // comes out as 1 and the data as 0. Results are cut to eight bits, not limited to 127: 200
        // becomes 0xC8 and -1 becomes 0xFF.
        const Case cases[] {
            { "x", "y", { 0x90, 60, 100 }, { { 0x90, 60, 100 }, { 0x80, 60, 100 }, { 0xB0, 60, 100 }, { 0xC0, 60 }, { 0xD0, 60 }, { 0xA0, 60, 100 }, { 0xE0, 60, 100 }, { 0x90, 60, 100 } } },
            { "x+12", "y", { 0x90, 60, 100 }, { { 0x90, 72, 100 }, { 0x80, 72, 100 }, { 0xB0, 72, 100 }, { 0xC0, 72 }, { 0xD0, 72 }, { 0xA0, 72, 100 }, { 0xE0, 72, 100 }, { 0x90, 72, 100 } } },
            { "x", "y", { 0x9F, 1, 2 }, { { 0x9F, 1, 2 }, { 0x8F, 1, 2 }, { 0xBF, 1, 2 }, { 0xCF, 1 }, { 0xDF, 1 }, { 0xAF, 1, 2 }, { 0xEF, 1, 2 }, { 0x9F, 1, 2 } } },
            { "x", "y", { 0xF8 }, { { 0x91, 0, 0 }, { 0x81, 0, 0 }, { 0xB1, 0, 0 }, { 0xC1, 0 }, { 0xD1, 0 }, { 0xA1, 0, 0 }, { 0xE1, 0, 0 }, { 0xF1, 0 } } },
            { "200", "-1", { 0xC3, 5 }, { { 0x93, 0xC8, 0xFF }, { 0x83, 0xC8, 0xFF }, { 0xB3, 0xC8, 0xFF }, { 0xC3, 0xC8 }, { 0xD3, 0xC8 }, { 0xA3, 0xC8, 0xFF }, { 0xE3, 0xC8, 0xFF }, { 0xC3, 0xC8 } } },
        };
        for (const auto& c : cases)
        {
            // The texts are set from within the constructor, so the callback uses the rig it is
            // handed, not the variable still being built.
            FamilyRig rig ("MIDI Expression", s, [&] (FamilyRig& r)
                           {
                               auto& b = *dynamic_cast<MIDIExpression*> (r.block);
                               EXPECT_TRUE (b.setText (0, c.first).ok && b.setText (1, c.second).ok);
                           });
            rig.sendMidi (0, c.trigger, 10);
            rig.render (20);
            EXPECT_EQ (firstOfEachOutput (rig), c.expected) << c.first << " / " << c.second;
            // Output times are rounded down to the pass. With passes of 8 samples, a trigger at 10
            // would answer at 8.
            EXPECT_EQ (rig.midiOut (0).front().time, (double) rig.passStart (10)) << "at the start of the trigger's pass";
        }
    });
}

TEST (MIDIExpressionBlock, CountsWrapsAndFallsSilentOnBrokenTexts)
{
    forEachSetup (RunSetup::atCallbackSize (512), [] (const RunSetup& s)   // all triggers of one pass land at its start
    {
        FamilyRig rig ("MIDI Expression", s);
        auto& b = rig.blockAs<MIDIExpression>();
        // The variable a starts at 0 and lives on between triggers, so three notes count 1, 2, 3.
        // The second text is still the default y and passes on 1, 2, 3 from the notes.
        ASSERT_TRUE (b.setText (0, "a := a + 1").ok);
        rig.sendMidi (0, { 0x90, 1, 1 }, 10);
        rig.sendMidi (0, { 0x90, 2, 2 }, 200);
        rig.sendMidi (0, { 0x90, 3, 3 }, 400);
        rig.render (512);
        const auto out = rig.midiOut (0);
        ASSERT_EQ (out.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ (out[k].time, 0.0);
            EXPECT_EQ (out[k].bytes, (std::vector<juce::uint8> { 0x90, (juce::uint8) (k + 1), (juce::uint8) (k + 1) }));
        }

        rig.clearRecorded();
        // The new text goes on from the old value of a: changing a text does not reset its
        // variables.
        ASSERT_TRUE (b.setText (0, "a := a + 253").ok);   // 3 + 253 = 256 wraps to 0
        // Times count from the start of the run, so 520 falls in the second pass of 512 samples
        // and 1030 in the third.
        rig.sendMidi (0, { 0x90, 1, 1 }, 520);
        rig.render (512);
        EXPECT_EQ (rig.midiOut (1).front().bytes, (std::vector<juce::uint8> { 0x80, 0, 1 }));

        rig.clearRecorded();
        // One broken text is enough to silence the block, although the first still compiles. The
        // error is kept under the index of the text it belongs to.
        EXPECT_FALSE (b.setText (1, "y+").ok);
        EXPECT_FALSE (b.isReady());
        EXPECT_TRUE (b.getError (1).startsWith ("Line 1")) << b.getError (1);
        rig.sendMidi (0, { 0x90, 1, 1 }, 1030);
        rig.render (512);
        EXPECT_TRUE (rig.outputsUsed().empty()) << "nothing passes while a text is broken";
        EXPECT_TRUE (b.setText (1, "y+1").ok);
        EXPECT_TRUE (b.isReady());
    });
}

TEST (MIDIExpressionBlock, RestoresBothTextsAndStaysSilentOnABrokenOne)
{
    FamilyRig rig;
    struct Case { const char* name; juce::String xml; const char* first; const char* second; bool ready; };
    // A missing attribute leaves that text at its default, x or y. A state with another block's
    // tag is ignored as a whole, so both defaults stay even though its attributes have the right
    // names.
    const Case cases[] {
        { "both", "<PLUGINSETTINGSMIDIExpression data1Expression=\"x+1\" data2Expression=\"y*2\"/>", "x+1", "y*2", true },
        { "broken second", "<PLUGINSETTINGSMIDIExpression data1Expression=\"x\" data2Expression=\"y+\"/>", "x", "y+", false },
        { "one missing", "<PLUGINSETTINGSMIDIExpression data2Expression=\"7\"/>", "x", "7", true },
        { "foreign tag", "<PLUGINSETTINGSScript data1Expression=\"1\" data2Expression=\"2\"/>", "x", "y", true },
    };
    for (const auto& c : cases)
    {
        auto& b = rig.make<MIDIExpression> ("MIDI Expression");
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (c.xml), blob);
        b.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (b.getText (0), c.first) << c.name;
        EXPECT_EQ (b.getText (1), c.second) << c.name;
        EXPECT_EQ (b.isReady(), c.ready) << c.name;

        // Saving must keep a broken text as well: "y+" has to reach the copy, or the user's work
        // would be lost on the next save.
        juce::MemoryBlock saved;
        b.getStateInformation (saved);
        auto& copy = rig.make<MIDIExpression> ("MIDI Expression");
        copy.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (copy.getText (1), b.getText (1)) << c.name;
    }
}

TEST (VariableBlocks, WriteAndReadTheGlobalsAcrossBlocks)
{
    forEachSetup (RunSetup::atCallbackSize (64), [] (const RunSetup& s)   // a global is read once per pass
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 2);
        auto& sink = g.add<SinkBlock> (0, 0, 2);
        auto& write = g.make<WriteVariable> ("Write Variable");
        auto& vectorWrite = g.make<WriteVariable> ("Write Variable");
        auto& read = g.make<ReadVariable> ("Read Variable");
        auto& readElement = g.make<ReadVariable> ("Read Variable");
        write.setProperty ("Variable", "gb", true);
        vectorWrite.setProperty ("Variable", "gvectors[2][10]", true);
        read.setProperty ("Variable", "gb", true);
        readElement.setProperty ("Variable", "gvectors[2][1024]", true);
        // No wire joins a writer to a reader, so the graph does not fix which of them runs first.
        g.wire (source, g.value (0), write, g.value (0));
        g.wire (source, g.value (1), vectorWrite, g.value (0));
        g.wire (read, g.value (0), sink, g.value (0));
        g.wire (readElement, g.value (0), sink, g.value (1));
        g.prepare();

        auto& globals = g.format.getGlobalVariables();
        g.run (1, 64);   // the readers send once for the chosen variable and once for the wire
        EXPECT_EQ (valuesOf (FamilyRig::valuesOf (sink, 0)), (std::vector<double> { 0, 0 }));
        // All three values fall in the pass from 64 to 127. The writer applies them in order, so
        // gb ends at 5 and the reader never sees the 3.
        source.scheduleValue (0, 3, 69);
        source.scheduleValue (0, 3, 70);
        source.scheduleValue (0, 5, 71);
        source.scheduleValue (1, 7, 69);
        g.run (1, 64);
        EXPECT_EQ (globals.getVariableValue ("gb"), 5.0);
        EXPECT_EQ (globals.getVariableValue ("gvectors[2][10]"), 7.0);
        // The shown value is brought up to date by this call, so it has to come before the
        // property and the label are read.
        write.flushShownValue();
        EXPECT_EQ ((double) write.getProperty ("Value"), 5.0);
        EXPECT_EQ (write.getCustomActions().labelHook(), "gb <- 5");

        // The reader sees gb change once, in this pass or the next (whichever block runs first);
        // the element beyond the vector reads 0.
        g.run (1, 64);
        // The two zeros are from the first pass, as the sink was not cleared. The three writes add
        // a single 5.
        EXPECT_EQ (valuesOf (FamilyRig::valuesOf (sink, 0)), (std::vector<double> { 0, 0, 5 }));
        EXPECT_EQ (valuesOf (FamilyRig::valuesOf (sink, 1)), (std::vector<double> { 0, 0 }));
        EXPECT_EQ (read.getCustomActions().labelHook(), "gb -> 5");

        // Alt-click sends again; unwiring the writer writes 0 at once.
        altPress (read);
        // The press is answered in the next pass, when gb is already 0, so it sends 0 and not 5.
        // The change from 5 to 0 sends the second 0.
        g.unwire (source, g.value (0), write, g.value (0));
        EXPECT_EQ (globals.getVariableValue ("gb"), 0.0);
        g.run (1, 64);
        EXPECT_EQ (valuesOf (FamilyRig::valuesOf (sink, 0)), (std::vector<double> { 0, 0, 5, 0, 0 }));

        // A writer that was given no variable shows a placeholder, unlike one whose name could not
        // be found.
        auto& fresh = g.make<WriteVariable> ("Write Variable");
        EXPECT_EQ (fresh.getCustomActions().labelHook(), "N/A");
    });
}

} // namespace
} // namespace deduvave::test
